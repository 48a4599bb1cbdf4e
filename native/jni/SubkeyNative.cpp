// Native method of com.quillmar.gnupg.SubkeyNative: a subkey made in one attempt, the caller
// having said whether the primary key has a passphrase.
#include "com_quillmar_gnupg_SubkeyNative.h"

#include "engine/key_creation.h"
#include "engine/key_call.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_SubkeyNative_create(JNIEnv* env, jclass, jobject answers,
                                                                      jlong context, jlong key,
                                                                      jstring algorithm, jlong expires,
                                                                      jint flags) try {
    KeyCall call(env, answers, context, key, NullContext::refused);
    if (!call.ok()) return nullptr;
    UtfChars algo(env, algorithm);
    if (algo.failed()) return nullptr;
    const NewKey made{algo.get(), static_cast<unsigned long>(expires), static_cast<unsigned int>(flags)};
    return created_fingerprint(env, create_subkey(call.ctx(), call.key(), made));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
