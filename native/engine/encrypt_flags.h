// The GPGME encryption flags that the bridge's encryption natives accept from Java, and the
// check of a call's flags and recipients.
#ifndef GPGMEBRIDGE_ENCRYPT_FLAGS_H
#define GPGMEBRIDGE_ENCRYPT_FLAGS_H

#include "engine/key_handles.h"

#include <gpgme.h>
#include <jni.h>

inline constexpr jint kAllowedEncryptFlags = GPGME_ENCRYPT_ALWAYS_TRUST | GPGME_ENCRYPT_NO_COMPRESS |
                                             GPGME_ENCRYPT_SYMMETRIC | GPGME_ENCRYPT_THROW_KEYIDS;

// True for a flag the bridge does not pass on, with a GnuPGException of GPG_ERR_INV_VALUE raised.
inline bool refuse_flags(JNIEnv* env, jint flags) {
    return (flags & ~kAllowedEncryptFlags) != 0 && UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
}

// True when the recipients that have been read (ok()) make no encryption with these flags, with
// the exception raised: a null recipient (NullPointerException), or none without the symmetric
// flag (IllegalArgumentException).
inline bool refuse_recipients(JNIEnv* env, jint flags, const KeyHandles& keys) {
    if (keys.refuse_null(env, "recipient")) return true;
    if (keys.empty() && (flags & GPGME_ENCRYPT_SYMMETRIC) == 0) {
        throw_java(env, "java/lang/IllegalArgumentException", "encryption needs recipients or a passphrase");
        return true;
    }
    return false;
}

#endif
