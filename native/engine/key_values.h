// GPGME's key records copied into KeyInfo, UserId, Subkey and KeySignature values, so that
// nothing in Java points into GPGME.
#ifndef GPGMEBRIDGE_KEY_VALUES_H
#define GPGMEBRIDGE_KEY_VALUES_H

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"

#include <vector>

// The value classes and constructors, looked up once per call.
struct KeyValueClasses {
    JavaConstructor key, uid, subkey, sig;

    // False with the lookup error pending.
    bool load(JNIEnv* env);
};

// The whole key as a KeyInfo; null with an exception pending when the virtual machine fails.
jobject key_value(JNIEnv* env, const KeyValueClasses& classes, gpgme_key_t key);

// The keys as a KeyInfo[], each key given back to GPGME as soon as its copy is made; null with
// an exception pending when the virtual machine fails.
jobjectArray key_values(JNIEnv* env, const KeyValueClasses& classes, std::vector<KeyPtr>& keys);

#endif
