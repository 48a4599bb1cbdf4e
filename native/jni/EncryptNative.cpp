// Native method of com.quillmar.gnupg.EncryptNative: encryption with GPGME's flags chosen by the
// caller (validity required or not, hidden recipients, no compression, symmetric), alone or with
// a signature. A recipient that the engine refuses is named in the exception's reason.
#include "com_quillmar_gnupg_EncryptNative.h"

#include "engine/encrypt_flags.h"
#include "engine/key_handles.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "engine/operation_loop.h"
#include "engine/passphrase_callback.h"
#include "support/native_edge.h"

#include <string>

namespace {

// The engine's account of the recipients it refused, e.g. "recipient 0123...: Unusable public key".
std::string refused_recipients(gpgme_ctx_t ctx) {
    gpgme_encrypt_result_t result = gpgme_op_encrypt_result(ctx);
    std::string text;
    for (gpgme_invalid_key_t key = result ? result->invalid_recipients : nullptr; key; key = key->next) {
        char description[256];
        gpgme_strerror_r(key->reason, description, sizeof description);
        text += (text.empty() ? "" : "; ") + std::string("recipient ") + (key->fpr ? key->fpr : "?") +
                " refused: " + description;
    }
    return text;
}

}  // namespace

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_EncryptNative_encrypt(JNIEnv* env, jclass, jobject answers,
                                                                   jlong context, jlongArray recipients,
                                                                   jint flags, jboolean sign, jlong plain,
                                                                   jlong cipher) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(cipher);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, in, "plain") || throw_if_null(env, out, "cipher"))
        return;
    if ((flags & ~kAllowedEncryptFlags) != 0) {
        UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
        return;
    }
    KeyHandles keys(env, recipients);
    if (!keys.ok() || keys.refuse_null(env, "recipient")) return;
    // No recipients at all is GPGME's symmetric encryption.
    gpgme_key_t* list = keys.empty() ? nullptr : keys.list();
    if (list == nullptr && (flags & GPGME_ENCRYPT_SYMMETRIC) == 0) {
        throw_java(env, "java/lang/IllegalArgumentException", "encryption needs recipients or a passphrase");
        return;
    }
    if (!rewind_buffers(env, {in, out})) return;
    PassphraseHook hook(ctx, answers);
    const auto how = static_cast<gpgme_encrypt_flags_t>(flags);
    OperationOutcome outcome = run_operation(ctx, completion::encrypt, [&] {
        return sign ? gpgme_op_encrypt_sign_start(ctx, list, how, in, out)
                    : gpgme_op_encrypt_start(ctx, list, how, in, out);
    });
    if (outcome.err != 0) {
        const std::string refused = refused_recipients(ctx);
        if (!refused.empty()) outcome.reason = refused + (outcome.reason.empty() ? "" : "; " + outcome.reason);
    }
    raise_outcome(env, outcome);
} catch (...) {
    raise_escaped(env);
}
