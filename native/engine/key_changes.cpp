/*
 * Each function starts one GPGME key operation through run_operation and returns its outcome. The
 * user ID and expiry changes also attach a text saying what they worked on, while the passphrase
 * change and the removal return the outcome as it came.
 */
#include "engine/key_changes.h"

#include "engine/key_operation.h"

#include <string>

OperationOutcome change_user_id(gpgme_ctx_t ctx, gpgme_key_t key, UserIdChange change, const char* user_id) {
    OperationOutcome outcome = run_operation(ctx, completion::none, [&]() -> gpgme_error_t {
        switch (change) {
            case UserIdChange::add:
                return gpgme_op_adduid_start(ctx, key, user_id, 0);
            case UserIdChange::revoke:
                return gpgme_op_revuid_start(ctx, key, user_id, 0);
            case UserIdChange::make_primary:
                return gpgme_op_set_uid_flag_start(ctx, key, user_id, "primary", nullptr);
        }
        // A number outside the enumerators, such as 7, matches no case and ends here, so no GPGME
        // operation is started for it.
        return GPG_ERR_INV_VALUE;
    });
    // user_id must not be null, whatever the change: it is appended to a std::string.
    return described(std::move(outcome), std::string("user ID \"") + user_id + "\"");
}

OperationOutcome set_expiry(gpgme_ctx_t ctx, gpgme_key_t key, unsigned long expires, const char* subkeys) {
    OperationOutcome outcome = run_operation(
        ctx, completion::none, [&] { return gpgme_op_setexpire_start(ctx, key, expires, subkeys, 0); });
    // The text tells only whether a subkey list was given, not which subkeys it names.
    return described(std::move(outcome), subkeys ? "expiry of subkeys" : "expiry of the key");
}

OperationOutcome change_passphrase(gpgme_ctx_t ctx, gpgme_key_t key) {
    return run_operation(ctx, completion::none, [&] { return gpgme_op_passwd_start(ctx, key, 0); });
}

OperationOutcome delete_key(gpgme_ctx_t ctx, gpgme_key_t key, bool allow_secret) {
    return run_operation(ctx, completion::none, [&] {
        return allow_secret ? gpgme_op_delete_ext_start(ctx, key, GPGME_DELETE_ALLOW_SECRET | GPGME_DELETE_FORCE)
                            : gpgme_op_delete_start(ctx, key, 0);
    });
}
