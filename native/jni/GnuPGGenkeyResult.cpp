// Native methods of com.quillmar.gnupg.GnuPGGenkeyResult: views on a generation result that
// its context still holds.
#include "com_quillmar_gnupg_GnuPGGenkeyResult.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

namespace {
// A 0 handle, like the key and signature views, reads as an empty result instead of crashing.
const _gpgme_op_genkey_result* view(jlong result) { return handle_to<gpgme_genkey_result_t>(result); }
}  // namespace

// A new string each call; null for a result without a fingerprint.
JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetFpr(JNIEnv* env, jobject,
                                                                               jlong result) try {
    return member_string(env, view(result), &_gpgme_op_genkey_result::fpr);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetPrimary(JNIEnv* env, jobject,
                                                                                    jlong result) try {
    return member_flag(view(result), [](const auto& r) { return r.primary; });
} catch (...) {
    raise_escaped(env);
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetSub(JNIEnv* env, jobject,
                                                                                jlong result) try {
    return member_flag(view(result), [](const auto& r) { return r.sub; });
} catch (...) {
    raise_escaped(env);
    return JNI_FALSE;
}
