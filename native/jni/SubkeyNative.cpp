// Native method of com.quillmar.gnupg.SubkeyNative: a subkey made in one attempt, the caller
// having said whether the primary key has a passphrase.
#include "com_quillmar_gnupg_SubkeyNative.h"

#include "support/jni_guards.h"
#include "support/native_edge.h"
#include "engine/key_operation.h"

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_SubkeyNative_create(JNIEnv* env, jclass, jobject answers,
                                                                      jlong context, jlong key,
                                                                      jstring algorithm, jlong expires,
                                                                      jint flags) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null(env, ctx, "context") || throw_if_null_key(env, k)) return nullptr;
    UtfChars algo(env, algorithm);
    if (algo.failed()) return nullptr;
    // Without GPGME_CREATE_NOPASSWD the agent asks, in loopback mode, for the primary key's
    // passphrase and protects the subkey with it; for a key without one it would ask for a new
    // passphrase instead, which is why the caller states the key's protection in the flags.
    if (!run_key_operation(env, answers, ctx, completion::genkey, subkey_about(algo.get()), [&] {
            return gpgme_op_createsubkey_start(ctx, k, algo.get(), 0, static_cast<unsigned long>(expires),
                                               static_cast<unsigned int>(flags));
        }))
        return nullptr;
    return created_fingerprint(env, ctx);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
