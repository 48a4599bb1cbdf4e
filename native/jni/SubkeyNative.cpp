// Native method of com.quillmar.gnupg.SubkeyNative: a subkey made in one attempt, the caller
// having said whether the primary key has a passphrase.
#include "com_quillmar_gnupg_SubkeyNative.h"

#include "engine/key_creation.h"
#include "engine/passphrase_callback.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_SubkeyNative_create(JNIEnv* env, jclass, jobject answers,
                                                                      jlong context, jlong key,
                                                                      jstring algorithm, jlong expires,
                                                                      jint flags) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null(env, ctx, "context") || throw_if_null_key(env, k)) return nullptr;
    UtfChars algo(env, algorithm);
    if (algo.failed()) return nullptr;
    PassphraseHook hook(ctx, answers);
    const NewKey made{algo.get(), static_cast<unsigned long>(expires), static_cast<unsigned int>(flags)};
    return created_fingerprint(env, create_subkey(ctx, k, made));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
