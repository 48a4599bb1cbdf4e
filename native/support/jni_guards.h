// Scoped owners for what the bridge borrows from the virtual machine and from GPGME, so that
// every path out of a native method gives it back.
#ifndef GPGMEBRIDGE_JNI_GUARDS_H
#define GPGMEBRIDGE_JNI_GUARDS_H

#include <jni.h>
#include <gpgme.h>

#include "support/gpgmeutils.h"
#include "support/java_text.h"  // UtfChars, the text of a Java string for GPGME

#include <memory>
#include <string>
#include <vector>

// A local reference deleted when the scope ends, for loops that would otherwise pile them up.
// release() hands it on (to the caller, as a native's result) instead.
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
    T release() {
        T ref = ref_;
        ref_ = nullptr;
        return ref;
    }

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

// A class and one of its constructors, looked up by name on every call (nothing is cached).
struct JavaConstructor {
    jclass cls = nullptr;
    jmethodID init = nullptr;

    // False with the virtual machine's lookup error pending.
    bool find(JNIEnv* env, const char* class_name, const char* signature) {
        cls = env->FindClass(class_name);
        init = cls ? env->GetMethodID(cls, "<init>", signature) : nullptr;
        return init != nullptr;
    }
    // Null with an exception pending (no memory, or the constructor threw).
    template <typename... Args>
    jobject make(JNIEnv* env, Args... args) const {
        return env->NewObject(cls, init, args...);
    }
};

// A frame of local references: everything made inside it is freed when it ends, except the one
// object handed out through pop(). For conversions that make many references per element.
class JniLocalFrame {
public:
    JniLocalFrame(JNIEnv* env, jint capacity) : env_(env), pushed_(env->PushLocalFrame(capacity) == 0) {}
    ~JniLocalFrame() {
        if (pushed_) env_->PopLocalFrame(nullptr);
    }
    JniLocalFrame(const JniLocalFrame&) = delete;
    JniLocalFrame& operator=(const JniLocalFrame&) = delete;

    // False when the virtual machine had no room (an OutOfMemoryError is then pending).
    bool ok() const { return pushed_; }
    // Ends the frame and returns result as a reference of the enclosing frame.
    jobject pop(jobject result) {
        pushed_ = false;
        return env_->PopLocalFrame(result);
    }

private:
    JNIEnv* env_;
    bool pushed_;
};

// The texts of a Java String[] as GPGME's NULL-terminated pattern array, copied so that no
// reference to the array's elements stays open. A null or empty array gives patterns() null.
class UtfCharsArray {
public:
    UtfCharsArray(JNIEnv* env, jobjectArray array) {
        const jsize len = array ? env->GetArrayLength(array) : 0;
        texts_.reserve(static_cast<size_t>(len));
        for (jsize i = 0; i < len; ++i) {
            LocalRef<jstring> element(env, static_cast<jstring>(env->GetObjectArrayElement(array, i)));
            if (!element.get()) {
                failed_ = true;
                throw_java(env, "java/lang/NullPointerException", "pattern must not be null");
                return;
            }
            UtfChars chars(env, element.get());
            if (chars.failed()) {
                failed_ = true;
                return;
            }
            texts_.emplace_back(chars.get());
        }
        for (const std::string& t : texts_) pointers_.push_back(t.c_str());
        pointers_.push_back(nullptr);
    }
    UtfCharsArray(const UtfCharsArray&) = delete;
    UtfCharsArray& operator=(const UtfCharsArray&) = delete;

    // False when an element was null (NullPointerException pending) or the virtual machine failed.
    bool ok() const { return !failed_; }
    const char** patterns() { return texts_.empty() ? nullptr : pointers_.data(); }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
    bool failed_ = false;
};

// A text that GPGME allocated for the caller, freed with gpgme_free.
struct GpgmeFreer {
    void operator()(char* text) const { gpgme_free(text); }
};
using GpgmeText = std::unique_ptr<char, GpgmeFreer>;

// Sets a context's key-listing mode for one scope and puts the previous mode back.
class KeylistModeScope {
public:
    KeylistModeScope(gpgme_ctx_t ctx, gpgme_keylist_mode_t mode)
        : ctx_(ctx), previous_(ctx ? gpgme_get_keylist_mode(ctx) : 0) {
        if (ctx_) error_ = gpgme_set_keylist_mode(ctx_, mode);
    }
    ~KeylistModeScope() {
        if (ctx_) gpgme_set_keylist_mode(ctx_, previous_);
    }
    KeylistModeScope(const KeylistModeScope&) = delete;
    KeylistModeScope& operator=(const KeylistModeScope&) = delete;

    gpgme_error_t error() const { return error_; }

private:
    gpgme_ctx_t ctx_;
    gpgme_keylist_mode_t previous_;
    gpgme_error_t error_ = 0;
};

#endif
