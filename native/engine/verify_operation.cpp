/*
 * Runs a verification or decryption, copies GPGME's results off the context and lets the signature
 * policy decide the final outcome. An engine failure returns before anything is copied or judged.
 */
#include "engine/verify_operation.h"

namespace {

// Copies first: the look-up runs another operation on ctx, which replaces the result being copied.
VerificationCopy verification_of(gpgme_ctx_t ctx, const OperationOutcome& outcome, const Verifying& how) {
    VerificationCopy verification = copy_verification(ctx);
    if (how.look_up_signers) look_up_signers(ctx, verification, outcome.signers);
    return verification;
}

}  // namespace

VerifiedData verify_data(gpgme_ctx_t ctx, gpgme_data_t signature, gpgme_data_t signed_text, gpgme_data_t out,
                         const Verifying& how) {
    VerifiedData done;
    done.outcome = run_operation(ctx, completion::none,
                                 [&] { return gpgme_op_verify_start(ctx, signature, signed_text, out); });
    if (done.outcome.err) return done;
    done.verification = verification_of(ctx, done.outcome, how);
    // Replaces the whole outcome, including the signers that verification_of has just read, so
    // this has to come last.
    done.outcome = judge_signatures(how.policy, done.verification);
    return done;
}

DecryptedData decrypt_data(gpgme_ctx_t ctx, gpgme_data_t in, gpgme_data_t out, const Verifying* verifying) {
    DecryptedData done;
    done.outcome = run_operation(ctx, completion::decrypt, [&] {
        return verifying ? gpgme_op_decrypt_verify_start(ctx, in, out) : gpgme_op_decrypt_start(ctx, in, out);
    });
    if (done.outcome.err) return done;
    // The decryption first: the look-up of the signers is an operation of its own on ctx.
    done.decryption = copy_decryption(ctx);
    attribute_hidden_recipients(done.decryption, done.outcome.recipients);
    if (!verifying) return done;
    done.verification = verification_of(ctx, done.outcome, *verifying);
    // By now the engine has written out and both copies are filled, so a refusal returns them
    // beside the error.
    done.outcome = judge_signatures(verifying->policy, done.verification);
    return done;
}
