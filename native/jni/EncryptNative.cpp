// Native method of com.quillmar.gnupg.EncryptNative: encryption with GPGME's flags chosen by the
// caller (validity required or not, hidden recipients, no compression, symmetric), alone or with
// a signature. A recipient or signer that the engine refuses is named, with its user ID, in the
// exception's reason.
#include "com_quillmar_gnupg_EncryptNative.h"

#include "engine/encrypt_flags.h"
#include "engine/encrypt_operation.h"
#include "engine/passphrase_callback.h"
#include "support/gpgmeutils.h"
#include "support/native_edge.h"

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_EncryptNative_encrypt(JNIEnv* env, jclass, jobject answers,
                                                                   jlong context, jlongArray recipients,
                                                                   jint flags, jboolean sign, jlong plain,
                                                                   jlong cipher) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(cipher);
    if (throw_if_null(env, {{ctx, "context"}, {in, "plain"}, {out, "cipher"}}) || refuse_flags(env, flags)) return;
    KeyHandles keys(env, recipients);
    if (!keys.ok() || refuse_recipients(env, flags, keys) || !rewind_buffers(env, {in, out})) return;
    PassphraseHook hook(ctx, answers);
    const Encryption how{
        keys, static_cast<gpgme_encrypt_flags_t>(flags), sign != JNI_FALSE, {}, RefusedKeys::with_user_ids};
    raise_outcome(env, encrypt_data(ctx, how, in, out));
} catch (...) {
    raise_escaped(env);
}
