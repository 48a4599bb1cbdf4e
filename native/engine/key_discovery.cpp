#include "engine/key_discovery.h"

#include "engine/key_transfer.h"

KeyOriginScope::KeyOriginScope(gpgme_ctx_t ctx, const char* origin) : ctx_(ctx) {
    const char* previous = gpgme_get_ctx_flag(ctx, "key-origin");
    previous_ = previous && *previous ? previous : "unknown";
    error_ = gpgme_set_ctx_flag(ctx, "key-origin", origin);
}

KeyOriginScope::~KeyOriginScope() { gpgme_set_ctx_flag(ctx_, "key-origin", previous_.c_str()); }

namespace {

// GPGME reports success for a keyserver operation that dirmngr could not carry out (a server
// that is down, a key that is not there to send); gpg's FAILURE line says what went wrong.
OperationOutcome failed_on_failure(OperationOutcome outcome) {
    if (outcome.err == 0) outcome.err = outcome.failure;
    return outcome;
}

}  // namespace

OperationOutcome receive_keys(gpgme_ctx_t ctx, const char* fingerprints[]) {
    OperationOutcome outcome = failed_on_failure(run_synchronous_operation(
        ctx, completion::none, [&] { return gpgme_op_receive_keys(ctx, fingerprints); }));
    // A server without the key answers with no data: that key was not found.
    if (gpg_err_code(outcome.err) == GPG_ERR_NO_DATA) outcome.err = gpg_error(GPG_ERR_NOT_FOUND);
    return outcome;
}

OperationOutcome send_keys(gpgme_ctx_t ctx, const char* patterns[]) {
    return failed_on_failure(export_keys(ctx, patterns, GPGME_EXPORT_MODE_EXTERN, nullptr));
}

FoundKeys search_keys(gpgme_ctx_t ctx, const char* patterns[], bool locate) {
    FoundKeys found;
    KeylistModeScope mode(ctx, locate ? GPGME_KEYLIST_MODE_LOCATE : GPGME_KEYLIST_MODE_EXTERN);
    if (mode.error()) {
        found.outcome.err = mode.error();
        return found;
    }
    found.outcome = failed_on_failure(
        run_key_listing(ctx, [&] { return gpgme_op_keylist_ext_start(ctx, patterns, 0, 0); }, found.keys));
    // gpg fails a search that matched nothing: that is an empty answer.
    if (gpg_err_code(found.outcome.err) == GPG_ERR_NOT_FOUND) found.outcome.err = 0;
    if (found.outcome.err != 0) return found;
    gpgme_keylist_result_t r = gpgme_op_keylist_result(ctx);
    found.truncated = r != nullptr && r->truncated;
    return found;
}
