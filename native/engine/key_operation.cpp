/*
 * Puts context into the failures of key operations and fetches a created key's fingerprint from
 * the context.
 */
#include "engine/key_operation.h"

// The outcome is a copy, so the caller's reason stays unchanged. About "A" with reason "B" gives
// "A; B", and with no reason just "A".
bool raise_about(JNIEnv* env, OperationOutcome outcome, const std::string& about) {
    if (outcome.err != 0 && !about.empty())
        outcome.reason = about + (outcome.reason.empty() ? "" : "; " + outcome.reason);
    return raise_outcome(env, outcome);
}

jstring created_fingerprint(JNIEnv* env, gpgme_ctx_t ctx) {
    gpgme_genkey_result_t result = gpgme_op_genkey_result(ctx);
    if (result == nullptr || result->fpr == nullptr) {
        UTILS_onErrorThrowException(env, GPG_ERR_NO_DATA);
        return nullptr;
    }
    return new_string_or_null(env, result->fpr);
}

std::string subkey_about(const char* algorithm) {
    return std::string("creating a subkey with algorithm \"") + (algorithm ? algorithm : "default") + "\"";
}
