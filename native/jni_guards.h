// Scoped owners for what the bridge borrows from the virtual machine and from GPGME, so that
// every path out of a native method gives it back.
#ifndef GPGMEBRIDGE_JNI_GUARDS_H
#define GPGMEBRIDGE_JNI_GUARDS_H

#include <jni.h>
#include <gpgme.h>

#include "java_text.h"  // UtfChars, the text of a Java string for GPGME

#include <memory>

// A local reference deleted when the scope ends, for loops that would otherwise pile them up.
template <typename T>
class LocalRef {
public:
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    ~LocalRef() {
        if (ref_) env_->DeleteLocalRef(ref_);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;

    T get() const { return ref_; }

private:
    JNIEnv* env_;
    T ref_;
};

// The elements of a Java primitive array, released with mode 0 (copy back, then free).
template <typename Array, typename Elem, Elem* (JNIEnv::*Get)(Array, jboolean*),
          void (JNIEnv::*Release)(Array, Elem*, jint)>
class ArrayElements {
public:
    ArrayElements(JNIEnv* env, Array array)
        : env_(env), array_(array), elems_(array ? (env->*Get)(array, nullptr) : nullptr) {}
    ~ArrayElements() {
        if (elems_) (env_->*Release)(array_, elems_, 0);
    }
    ArrayElements(const ArrayElements&) = delete;
    ArrayElements& operator=(const ArrayElements&) = delete;

    Elem* get() const { return elems_; }

private:
    JNIEnv* env_;
    Array array_;
    Elem* elems_;
};

using ByteArrayElements = ArrayElements<jbyteArray, jbyte, &JNIEnv::GetByteArrayElements,
                                        &JNIEnv::ReleaseByteArrayElements>;
using LongArrayElements = ArrayElements<jlongArray, jlong, &JNIEnv::GetLongArrayElements,
                                        &JNIEnv::ReleaseLongArrayElements>;

// GPGME objects that a native makes for itself.
struct DataReleaser {
    void operator()(gpgme_data_t dh) const { gpgme_data_release(dh); }
};
using DataPtr = std::unique_ptr<gpgme_data, DataReleaser>;

struct KeyReleaser {
    void operator()(gpgme_key_t key) const { gpgme_key_unref(key); }
};
using KeyPtr = std::unique_ptr<_gpgme_key, KeyReleaser>;

#endif
