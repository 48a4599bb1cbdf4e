/*
 * Runs one signing on a GPGME context. run_signing checks and converts the JNI arguments and
 * raises a failed outcome as a Java exception; sign_data puts the call's signers and extras on the
 * context and runs the engine between them. Both are set through scope objects, so every return
 * puts the context's own back.
 */
#include "engine/sign_operation.h"

#include "engine/passphrase_callback.h"
#include "engine/signers_scope.h"

namespace {
// Whether GPGME's signature mode is one the bridge makes: normal, detached or clear text.
bool is_signature_mode(jint mode) {
    return mode == GPGME_SIG_MODE_NORMAL || mode == GPGME_SIG_MODE_DETACH || mode == GPGME_SIG_MODE_CLEAR;
}
}  // namespace

OperationOutcome sign_data(gpgme_ctx_t ctx, const KeyHandles& signers, gpgme_sig_mode_t mode,
                           const SignatureExtras& extras, RefusedKeys naming, gpgme_data_t in, gpgme_data_t out) {
    SignersScope scope(ctx, signers);
    // Some keys may already have been added here; the destructor of scope still restores the saved
    // signers.
    if (scope.error()) return {scope.error(), "", ""};
    CallSigning signing(ctx, extras);
    if (signing.error()) return {signing.error(), "", ""};
    OperationOutcome outcome =
        run_operation(ctx, completion::sign, [&] { return gpgme_op_sign_start(ctx, in, out, mode); });
    // Has to run before scope ends, since the user IDs are taken from the signers then on the
    // context.
    if (outcome.err) name_refused_signers(naming, ctx, outcome);
    return outcome;
}

bool run_signing(JNIEnv* env, jobject answers, jlong context, jlongArray signers, jint mode,
                 const SignatureExtras& extras, jlong plain, jlong signature) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(signature);
    if (throw_if_null(env, {{ctx, "context"}, {in, "plain"}, {out, "signature"}})) return false;
    if (!is_signature_mode(mode)) return !UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
    KeyHandles keys(env, signers);
    if (!keys.ok()) return false;
    PassphraseHook hook(ctx, answers);
    if (!rewind_buffers(env, {in, out})) return false;
    return !raise_outcome(env, sign_data(ctx, keys, static_cast<gpgme_sig_mode_t>(mode), extras,
                                         RefusedKeys::with_user_ids, in, out));
}
