// Native methods of com.quillmar.gnupg.GnuPGSignature.
#include "com_quillmar_gnupg_GnuPGSignature.h"

#include "gpgmeutils.h"
#include "jni_guards.h"

// A signature handle borrows its entry from the key's list; 0 (the end of a walk) reads as
// false, a null String and 0.
namespace {

gpgme_key_sig_t entry(jlong sig) { return handle_to<gpgme_key_sig_t>(sig); }

jboolean flag(unsigned int bit) { return bit ? JNI_TRUE : JNI_FALSE; }

}  // namespace

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetRevoked(JNIEnv*, jobject,
                                                                                 jlong sig) {
    return entry(sig) ? flag(entry(sig)->revoked) : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExpired(JNIEnv*, jobject,
                                                                                 jlong sig) {
    return entry(sig) ? flag(entry(sig)->expired) : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetInvalid(JNIEnv*, jobject,
                                                                                 jlong sig) {
    return entry(sig) ? flag(entry(sig)->invalid) : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExportable(JNIEnv*,
                                                                                    jobject,
                                                                                    jlong sig) {
    return entry(sig) ? flag(entry(sig)->exportable) : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetKeyID(JNIEnv* env, jobject,
                                                                              jlong sig) {
    return member_string(env, entry(sig), &_gpgme_key_sig::keyid);
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetUserID(JNIEnv* env,
                                                                               jobject,
                                                                               jlong sig) {
    return member_string(env, entry(sig), &_gpgme_key_sig::uid);
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetName(JNIEnv* env, jobject,
                                                                             jlong sig) {
    return member_string(env, entry(sig), &_gpgme_key_sig::name);
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetEmail(JNIEnv* env, jobject,
                                                                              jlong sig) {
    return member_string(env, entry(sig), &_gpgme_key_sig::email);
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetComment(JNIEnv* env,
                                                                                jobject,
                                                                                jlong sig) {
    return member_string(env, entry(sig), &_gpgme_key_sig::comment);
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetNextSignature(JNIEnv*,
                                                                                    jobject,
                                                                                    jlong sig) {
    return entry(sig) ? _jlongFromPtr(entry(sig)->next) : 0;
}
