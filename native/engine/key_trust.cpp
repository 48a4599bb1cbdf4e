/*
 * Runs each trust change as one blocking operation; failed certifications and revocations also
 * name what was attempted, a failed TOFU change does not.
 */
#include "engine/key_trust.h"

#include "engine/key_operation.h"
#include "engine/signers_scope.h"

OperationOutcome certify_key(gpgme_ctx_t ctx, gpgme_key_t key, const KeyHandles& signers, const char* user_ids,
                             unsigned long expires, unsigned int flags) {
    // Has to stay alive until run_operation returns, because the context's own signers come back
    // when it ends.
    SignersScope scope(ctx, signers);
    if (scope.error()) return {scope.error(), {}, {}};
    OperationOutcome outcome = run_operation(
        ctx, completion::none, [&] { return gpgme_op_keysign_start(ctx, key, user_ids, expires, flags); });
    return described(std::move(outcome), "certification");
}

OperationOutcome revoke_certification(gpgme_ctx_t ctx, gpgme_key_t key, gpgme_key_t signer, const char* user_ids) {
    OperationOutcome outcome = run_operation(ctx, completion::none, [&] {
        // Fixed here, while certify_key leaves the choice to its caller; without it GPGME would
        // take a newline-separated list as one user ID.
        return gpgme_op_revsig_start(ctx, key, signer, user_ids, GPGME_REVSIG_LFSEP);
    });
    return described(std::move(outcome), "revocation of a certification");
}

OperationOutcome set_tofu_policy(gpgme_ctx_t ctx, gpgme_key_t key, gpgme_tofu_policy_t policy) {
    return run_operation(ctx, completion::none, [&] { return gpgme_op_tofu_policy_start(ctx, key, policy); });
}
