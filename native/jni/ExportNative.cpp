// Native method of com.quillmar.gnupg.ExportNative: export with GPGME's mode word and several
// patterns; a secret export asks the context's passphrase provider.
#include "com_quillmar_gnupg_ExportNative.h"

#include "engine/key_transfer.h"
#include "engine/passphrase_callback.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_ExportNative_exportKeys(JNIEnv* env, jclass, jobject self,
                                                                       jlong context, jobjectArray patterns,
                                                                       jint mode, jlong keydata) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t data = handle_to<gpgme_data_t>(keydata);
    if (throw_if_null(env, {{ctx, "context"}, {data, "keydata"}})) return;
    // Only the modes a key block comes out of: extern and raw modes want other arguments.
    constexpr jint kAllowed = GPGME_EXPORT_MODE_MINIMAL | GPGME_EXPORT_MODE_SECRET;
    if ((mode & ~kAllowed) != 0) {
        UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
        return;
    }
    UtfCharsArray texts(env, patterns);
    if (!texts.ok()) return;
    PassphraseHook hook(ctx, self);
    raise_outcome(env, export_keys(ctx, texts.patterns(), static_cast<gpgme_export_mode_t>(mode), data));
} catch (...) {
    raise_escaped(env);
}
