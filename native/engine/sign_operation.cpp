/*
 * Runs one signing as a chain of checks and scope objects, each of which must succeed before the
 * engine starts. The signers, notations and sender are set on the context for the call, and the
 * scopes' destructors put the old ones back on every return path.
 */
#include "engine/sign_operation.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "engine/operation_loop.h"
#include "engine/passphrase_callback.h"
#include "engine/refused_keys.h"
#include "engine/signers_scope.h"

bool run_signing(JNIEnv* env, jobject answers, jlong context, jlongArray signers, jint mode,
                 const std::vector<NotationText>& notations, const char* sender, jlong plain, jlong signature) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(signature);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, in, "plain") ||
        throw_if_null(env, out, "signature"))
        return false;
    // Checked before the context is changed, and before the cast to GPGME's enum below.
    if (mode != GPGME_SIG_MODE_NORMAL && mode != GPGME_SIG_MODE_DETACH && mode != GPGME_SIG_MODE_CLEAR) {
        UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
        return false;
    }
    KeyHandles keys(env, signers);
    if (!keys.ok()) return false;
    SignersScope scope(ctx, keys.keys());
    if (UTILS_onErrorThrowException(env, scope.error())) return false;
    CallSigning signing(ctx, notations, sender);
    if (UTILS_onErrorThrowException(env, signing.error())) return false;
    PassphraseHook hook(ctx, answers);
    if (!rewind_buffers(env, {in, out})) return false;
    OperationOutcome outcome = run_operation(ctx, completion::sign, [&] {
        return gpgme_op_sign_start(ctx, in, out, static_cast<gpgme_sig_mode_t>(mode));
    });
    // Must run while scope is alive: the user IDs come from the signers then set on the context.
    if (outcome.err) name_refused_signers(ctx, outcome);
    return !raise_outcome(env, outcome);
}
