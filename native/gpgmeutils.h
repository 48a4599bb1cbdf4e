// Shared pieces of the bridge: handle conversions, the error-to-exception rule, field setters
// and the recipient copy. Every source of the library includes this header.
#ifndef GPGMEBRIDGE_GPGMEUTILS_H
#define GPGMEBRIDGE_GPGMEUTILS_H

#include <jni.h>
#include <gpgme.h>

#include <cstdint>

// Names the library exports beside the generated Java_* functions; everything else is hidden.
#define GPGMEBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

// Handles travel through uintptr_t so that a 32-bit address is zero-extended, never
// sign-extended, and a 32-bit build takes only the low 32 bits of a handle.
static inline jlong _jlongFromPtr(const void* p) {
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(p));
}

static inline void* _ptrFromJLong(jlong l) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(l));
}

// Typed form of _ptrFromJLong for the GPGME object kinds.
template <typename T>
static inline T handle_to(jlong l) {
    return static_cast<T>(_ptrFromJLong(l));
}

GPGMEBRIDGE_EXPORT jboolean UTILS_onErrorThrowException(JNIEnv* env, gpgme_error_t err);
GPGMEBRIDGE_EXPORT jboolean UTILS_setStringMember(JNIEnv* env, jobject self, jclass selfclass,
                                                  const char* fieldname, const char* fieldvalue);
GPGMEBRIDGE_EXPORT jboolean UTILS_setIntMember(JNIEnv* env, jobject self, jclass selfclass,
                                               const char* fieldname, int fieldvalue);
GPGMEBRIDGE_EXPORT void UTILS_setBooleanMember(JNIEnv* env, jobject self, jclass selfclass,
                                               const char* fieldname, unsigned int fieldvalue);
GPGMEBRIDGE_EXPORT int UTILS_copyRecipientsFromJvm(JNIEnv* env, jlongArray recipients,
                                                   gpgme_key_t keys[]);

// The virtual machine, captured by the first successful gpgmeNew.
GPGMEBRIDGE_EXPORT JavaVM* _jvm;

// Runs gpgme_check_version once per process, which GPGME demands before gpgme_new works.
// Safe under concurrent first use.
void gpgmebridge_init_gpgme();

// Raises a Java exception of the given class unless one is pending already.
void throw_java(JNIEnv* env, const char* class_name, const char* message);

// Raises NullPointerException naming the parameter when value is null; reports whether it did.
bool throw_if_null(JNIEnv* env, const void* value, const char* parameter);

// A new Java string of a GPGME text (UTF-8; ill-formed bytes become U+FFFD), or null for a
// null text.
jstring new_string_or_null(JNIEnv* env, const char* text);

// A text member of a GPGME list entry as a Java string; null for a null entry or text.
template <typename Entry>
jstring member_string(JNIEnv* env, const Entry* entry, char* Entry::*text) {
    return entry ? new_string_or_null(env, entry->*text) : nullptr;
}

#endif
