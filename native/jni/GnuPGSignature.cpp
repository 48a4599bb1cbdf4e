// Native methods of com.quillmar.gnupg.GnuPGSignature.
#include "com_quillmar_gnupg_GnuPGSignature.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

// A signature handle borrows its entry from the key's list; 0 (the end of a walk) reads as
// false, a null String and 0.
namespace {

// Only a cast: no reference is taken, so the key that owns the list must stay referenced for as
// long as its signature handles are in use.
gpgme_key_sig_t entry(jlong sig) { return handle_to<gpgme_key_sig_t>(sig); }

}  // namespace

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetRevoked(JNIEnv* env, jobject,
                                                                                 jlong sig) try {
    // The flags are one-bit fields in GPGME's struct, and C++ has no pointer to a bit-field
    // member. That is why a lambda reads them, while the strings below are named by member
    // pointer.
    return member_flag(entry(sig), [](const auto& s) { return s.revoked; });
} catch (...) {
    raise_escaped(env);
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExpired(JNIEnv* env, jobject,
                                                                                 jlong sig) try {
    // GPGME sets this flag during the listing, so it tells the state at that time and does not
    // change while the key is held.
    return member_flag(entry(sig), [](const auto& s) { return s.expired; });
} catch (...) {
    raise_escaped(env);
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetInvalid(JNIEnv* env, jobject,
                                                                                 jlong sig) try {
    // Also as of the listing; a signature that GPGME could not count as valid is told apart here
    // from one that merely expired.
    return member_flag(entry(sig), [](const auto& s) { return s.invalid; });
} catch (...) {
    raise_escaped(env);
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExportable(JNIEnv* env,
                                                                                    jobject,
                                                                                    jlong sig) try {
    // False marks a local signature, which gpg leaves out of a normal export. A 0 handle reads as
    // false too, so a caller must check for the end of the walk before relying on the answer.
    return member_flag(entry(sig), [](const auto& s) { return s.exportable; });
} catch (...) {
    raise_escaped(env);
    return JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetKeyID(JNIEnv* env, jobject,
                                                                              jlong sig) try {
    // This names the key that made the signature, not the key that carries it.
    return member_string(env, entry(sig), &_gpgme_key_sig::keyid);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetUserID(JNIEnv* env,
                                                                               jobject,
                                                                               jlong sig) try {
    // The signer's user ID as a whole; the name, email and comment below are GPGME's split of this
    // same text.
    return member_string(env, entry(sig), &_gpgme_key_sig::uid);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetName(JNIEnv* env, jobject,
                                                                             jlong sig) try {
    // Belongs to the signer, unlike the method of the same name on the key, which reads the key's
    // own user ID.
    return member_string(env, entry(sig), &_gpgme_key_sig::name);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetEmail(JNIEnv* env, jobject,
                                                                              jlong sig) try {
    return member_string(env, entry(sig), &_gpgme_key_sig::email);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetComment(JNIEnv* env,
                                                                                jobject,
                                                                                jlong sig) try {
    return member_string(env, entry(sig), &_gpgme_key_sig::comment);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

// Steps along the list whose first entry comes from the key's gpgmeGetSignature. It covers the
// signatures of that one user ID and does not go on to the next.
JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetNextSignature(JNIEnv* env,
                                                                                    jobject,
                                                                                    jlong sig) try {
    // With two signatures the walk gives the first, the second and then 0. Calling it again with 0
    // gives 0, so a step past the end does no harm.
    return entry(sig) ? _jlongFromPtr(entry(sig)->next) : 0;
} catch (...) {
    raise_escaped(env);
    return 0;
}
