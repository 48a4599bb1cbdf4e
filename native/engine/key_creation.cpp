/*
 * Creates keys and subkeys through run_operation. For create_key and the two subkey functions, the
 * outcome is first worded with the algorithm, then with_fingerprint adds the new key's
 * fingerprint, and created_fingerprint turns the pair into a Java string or an exception.
 * generate_key stops at the plain outcome.
 */
#include "engine/key_creation.h"

#include "engine/key_operation.h"

namespace {

// A null algorithm is worded as "default", since a null pointer cannot be appended to a string.
std::string algorithm_text(const char* algorithm) {
    return std::string("algorithm \"") + (algorithm ? algorithm : "default") + "\"";
}

// The outcome of a creation with the fingerprint of what it made copied out of GPGME's result.
CreatedKey with_fingerprint(gpgme_ctx_t ctx, OperationOutcome outcome) {
    CreatedKey created{std::move(outcome), {}};
    if (created.outcome.err != 0) return created;
    // The result belongs to the context, and a later operation there may replace it, so the
    // fingerprint is copied into the returned value at once.
    gpgme_genkey_result_t result = gpgme_op_genkey_result(ctx);
    if (result == nullptr || result->fpr == nullptr)
        created.outcome = {GPG_ERR_NO_DATA, {}, {}};
    else
        created.fingerprint = result->fpr;
    return created;
}

// extra_flags are added to the caller's flags for this attempt alone; made stays unchanged and can
// be used for a second one.
OperationOutcome subkey_attempt(gpgme_ctx_t ctx, gpgme_key_t key, const NewKey& made, unsigned int extra_flags) {
    return run_operation(ctx, completion::genkey, [&] {
        return gpgme_op_createsubkey_start(ctx, key, made.algorithm, 0, made.expires, made.flags | extra_flags);
    });
}

CreatedKey subkey_created(gpgme_ctx_t ctx, const NewKey& made, OperationOutcome outcome) {
    return with_fingerprint(ctx,
                            described(std::move(outcome), "creating a subkey with " + algorithm_text(made.algorithm)));
}

}  // namespace

OperationOutcome generate_key(gpgme_ctx_t ctx, const char* parameters) {
    return run_operation(ctx, completion::genkey,
                         [&] { return gpgme_op_genkey_start(ctx, parameters, nullptr, nullptr); });
}

CreatedKey create_key(gpgme_ctx_t ctx, const char* user_id, const NewKey& made) {
    OperationOutcome outcome = run_operation(ctx, completion::genkey, [&] {
        return gpgme_op_createkey_start(ctx, user_id, made.algorithm, 0, made.expires, nullptr, made.flags);
    });
    return with_fingerprint(ctx,
                            described(std::move(outcome), "creating a key with " + algorithm_text(made.algorithm)));
}

CreatedKey create_subkey(gpgme_ctx_t ctx, gpgme_key_t key, const NewKey& made) {
    return subkey_created(ctx, made, subkey_attempt(ctx, key, made, 0));
}

CreatedKey create_subkey_protected_like_key(gpgme_ctx_t ctx, gpgme_key_t key, const NewKey& made) {
    OperationOutcome outcome = subkey_attempt(ctx, key, made, GPGME_CREATE_NOPASSWD);
    // Only the general error leads to a second attempt; any other failure is final. The second
    // outcome replaces the first, so the caller sees just the last one, worded once below. If
    // made.flags already holds GPGME_CREATE_NOPASSWD, both attempts carry it.
    if (gpg_err_code(outcome.err) == GPG_ERR_GENERAL) outcome = subkey_attempt(ctx, key, made, 0);
    return subkey_created(ctx, made, std::move(outcome));
}

jstring created_fingerprint(JNIEnv* env, const CreatedKey& created) {
    if (raise_outcome(env, created.outcome)) return nullptr;
    return new_string_or_null(env, created.fingerprint.c_str());
}
