// The GPGME encryption flags that the bridge's encryption natives accept from Java.
#ifndef GPGMEBRIDGE_ENCRYPT_FLAGS_H
#define GPGMEBRIDGE_ENCRYPT_FLAGS_H

#include <gpgme.h>
#include <jni.h>

inline constexpr jint kAllowedEncryptFlags = GPGME_ENCRYPT_ALWAYS_TRUST | GPGME_ENCRYPT_NO_COMPRESS |
                                             GPGME_ENCRYPT_SYMMETRIC | GPGME_ENCRYPT_THROW_KEYIDS;

#endif
