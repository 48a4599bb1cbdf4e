// Native methods of com.quillmar.gnupg.GnuPGKey.
#include "com_quillmar_gnupg_GnuPGKey.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

namespace {

// The key's primary user ID and primary key. A 0 handle, or a key without user IDs or
// subkeys, gives null, which the accessors turn into a null String or 0.
gpgme_user_id_t first_uid(jlong key) {
    // The user ID points into the key, so it is usable only while a reference to that key is held.
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    // GPGME keeps user IDs as a linked list and takes its head as the primary one, so no search is
    // needed.
    return k ? k->uids : nullptr;
}

gpgme_subkey_t primary_key(jlong key) {
    // Borrowed in the same way as in first_uid: nothing here takes a reference.
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    // GPGME puts the primary key at the head of the subkey list, so the key ID and fingerprint
    // read through here never belong to a later subkey.
    return k ? k->subkeys : nullptr;
}

}  // namespace

// Looks up one key and gives Java a reference of its own as the handle. Java has to give it back
// through gpgmeKeyUnref, once for each successful call; a 0 comes with an exception pending.
JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(JNIEnv* env, jobject,
                                                                    jlong context,
                                                                    jstring fingerprint) try {
    // UtfChars takes a null string without failing, so without this check a null pointer would go
    // to GPGME as the fingerprint.
    if (throw_if_null(env, fingerprint, "fingerprint")) return 0;
    gpgme_key_t found = nullptr;
    gpgme_error_t err;
    {
        UtfChars fpr(env, fingerprint);
        if (fpr.failed()) return 0;
        // secret 0: the public key, in the context's key-listing mode.
        err = gpgme_get_key(handle_to<gpgme_ctx_t>(context), fpr.get(), &found, 0);
    }
    KeyPtr key(found);  // dropped again when the lookup is reported as failed
    if (UTILS_onErrorThrowException(env, err)) return 0;
    // Releasing moves the reference to the Java side; otherwise KeyPtr would drop it on return and
    // the handle would dangle.
    return _jlongFromPtr(key.release());
} catch (...) {
    // A C++ exception must not unwind into the JVM, so it ends here and the return value is only a
    // filler.
    raise_escaped(env);
    return 0;
}

// Drops one reference; GPGME ignores a null key, so a 0 handle does nothing. The result is 0 on
// both paths. Signature handles borrowed from the key must not be used once its last reference is
// gone.
JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(JNIEnv* env, jobject,
                                                                      jlong key) try {
    gpgme_key_unref(handle_to<gpgme_key_t>(key));
    return 0;
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetName(JNIEnv* env, jobject,
                                                                       jlong key) try {
    // GPGME has already split the user ID: for "Test (demo)" the name is "Test" and the comment is
    // "demo".
    return member_string(env, first_uid(key), &_gpgme_user_id::name);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetEmail(JNIEnv* env, jobject,
                                                                        jlong key) try {
    return member_string(env, first_uid(key), &_gpgme_user_id::email);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKeyID(JNIEnv* env, jobject,
                                                                        jlong key) try {
    // For a version 4 key this is the last 16 hex digits of the fingerprint.
    return member_string(env, primary_key(key), &_gpgme_subkey::keyid);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetFingerprint(JNIEnv* env,
                                                                              jobject,
                                                                              jlong key) try {
    return member_string(env, primary_key(key), &_gpgme_subkey::fpr);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetComment(JNIEnv* env, jobject,
                                                                          jlong key) try {
    return member_string(env, first_uid(key), &_gpgme_user_id::comment);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetUserID(JNIEnv* env, jobject,
                                                                         jlong key) try {
    // The whole user ID text, from which name, comment and email were split.
    return member_string(env, first_uid(key), &_gpgme_user_id::uid);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

// The first key signature on the primary user ID, borrowed from the key.
JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetSignature(JNIEnv* env, jobject,
                                                                          jlong key) try {
    // The user ID is checked here because its list head is read directly, not through
    // member_string.
    gpgme_user_id_t uid = first_uid(key);
    // GPGME fills this list only for a key fetched in a listing mode with signatures. Otherwise
    // the head is null and the handle 0, just as for a user ID that nobody signed.
    return uid ? _jlongFromPtr(uid->signatures) : 0;
} catch (...) {
    raise_escaped(env);
    return 0;
}
