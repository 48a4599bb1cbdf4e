// Native methods of com.quillmar.gnupg.GnuPGSignature.
#include "com_quillmar_gnupg_GnuPGSignature.h"

#include "gpgmeutils.h"
#include "jni_guards.h"

// A signature handle borrows its entry from the key's list; 0 (the end of a walk) reads as
// false, a null String and 0.
namespace {

// Reads single fields of a key signature out of GPGME's linked list for Java, which passes the
// entry's address as a jlong. Each native method turns that number back into a pointer here, then
// reads a flag, copies out a string or steps to the next entry. The cast cannot tell a stale
// handle from a live one, and nothing here takes a reference, so the key that owns the list must
// stay referenced for as long as Java uses its signature handles.
gpgme_key_sig_t entry(jlong sig) { return handle_to<gpgme_key_sig_t>(sig); }

}  // namespace

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetRevoked(JNIEnv*, jobject,
                                                                                 jlong sig) {
    // GPGME declares these flags as one-bit fields, and C++ cannot form a pointer to a bit-field,
    // so a lambda reads the flag where the string getters pass a member pointer.
    return member_flag(entry(sig), [](const auto& s) { return s.revoked; });
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExpired(JNIEnv*, jobject,
                                                                                 jlong sig) {
    return member_flag(entry(sig), [](const auto& s) { return s.expired; });
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetInvalid(JNIEnv*, jobject,
                                                                                 jlong sig) {
    return member_flag(entry(sig), [](const auto& s) { return s.invalid; });
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExportable(JNIEnv*,
                                                                                    jobject,
                                                                                    jlong sig) {
    // False for a local signature, one made to stay in the signer's own keyring, but also for
    // handle 0.
    return member_flag(entry(sig), [](const auto& s) { return s.exportable; });
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetKeyID(JNIEnv* env, jobject,
                                                                              jlong sig) {
    // This is the ID of the key that made the signature, not of the key that carries it.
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
    // The test keeps handle 0 from being dereferenced. With two entries A and B, A gives B's
    // address, B gives 0 because its next is null, and 0 gives 0 again.
    return entry(sig) ? _jlongFromPtr(entry(sig)->next) : 0;
}
