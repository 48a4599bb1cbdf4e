// Native methods of com.quillmar.gnupg.GnuPGGenkeyResult: views on a generation result that
// its context still holds.
#include "com_quillmar_gnupg_GnuPGGenkeyResult.h"

#include "gpgmeutils.h"
#include "jni_guards.h"

// A new string each call; null for a result without a fingerprint.
JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetFpr(JNIEnv* env, jobject,
                                                                               jlong result) {
    const char* fpr = handle_to<gpgme_genkey_result_t>(result)->fpr;
    return fpr ? env->NewStringUTF(fpr) : nullptr;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetPrimary(JNIEnv*, jobject,
                                                                                    jlong result) {
    return handle_to<gpgme_genkey_result_t>(result)->primary ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetSub(JNIEnv*, jobject,
                                                                                jlong result) {
    return handle_to<gpgme_genkey_result_t>(result)->sub ? JNI_TRUE : JNI_FALSE;
}
