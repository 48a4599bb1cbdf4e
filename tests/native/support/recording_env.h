// A JNIEnv for tests that replace single JNI functions, to count calls or to simulate failures
// of the virtual machine. HotSpot finds the calling thread from the JNIEnv's address, so the
// functions of the real table cannot be called with this env: every entry listed in
// RecordingEnv's constructor forwards to the real env instead; the others stay null.
#ifndef GPGMEBRIDGE_RECORDING_ENV_H
#define GPGMEBRIDGE_RECORDING_ENV_H

#include <jni.h>

namespace recording_detail {
inline JNIEnv* real_env = nullptr;

template <auto Member>
struct Forward;

template <typename R, typename... A, R(JNICALL* JNINativeInterface_::*Member)(JNIEnv*, A...)>
struct Forward<Member> {
    static R JNICALL call(JNIEnv*, A... args) { return (real_env->functions->*Member)(real_env, args...); }
};
}  // namespace recording_detail

class RecordingEnv {
public:
    explicit RecordingEnv(JNIEnv* real) {
        recording_detail::real_env = real;
        forward<&JNINativeInterface_::ExceptionCheck>();
        forward<&JNINativeInterface_::ExceptionOccurred>();
        forward<&JNINativeInterface_::ExceptionClear>();
        forward<&JNINativeInterface_::FindClass>();
        forward<&JNINativeInterface_::ThrowNew>();
        forward<&JNINativeInterface_::Throw>();
        forward<&JNINativeInterface_::IsInstanceOf>();
        forward<&JNINativeInterface_::DeleteLocalRef>();
        forward<&JNINativeInterface_::GetObjectClass>();
        forward<&JNINativeInterface_::GetFieldID>();
        forward<&JNINativeInterface_::GetMethodID>();
        forward<&JNINativeInterface_::SetObjectField>();
        forward<&JNINativeInterface_::SetIntField>();
        forward<&JNINativeInterface_::NewStringUTF>();
        forward<&JNINativeInterface_::GetStringUTFChars>();
        forward<&JNINativeInterface_::ReleaseStringUTFChars>();
        forward<&JNINativeInterface_::GetStringUTFLength>();
        forward<&JNINativeInterface_::GetStringLength>();
        forward<&JNINativeInterface_::GetStringUTFRegion>();
        forward<&JNINativeInterface_::GetStringRegion>();
        forward<&JNINativeInterface_::NewString>();
        forward<&JNINativeInterface_::GetCharArrayRegion>();
        forward<&JNINativeInterface_::SetCharArrayRegion>();
        forward<&JNINativeInterface_::GetArrayLength>();
        forward<&JNINativeInterface_::NewByteArray>();
        forward<&JNINativeInterface_::SetByteArrayRegion>();
        forward<&JNINativeInterface_::GetByteArrayElements>();
        forward<&JNINativeInterface_::ReleaseByteArrayElements>();
        forward<&JNINativeInterface_::GetLongArrayElements>();
        forward<&JNINativeInterface_::ReleaseLongArrayElements>();
        forward<&JNINativeInterface_::GetJavaVM>();
        // The C++ CallXxxMethod wrappers go through these va_list forms.
        forward<&JNINativeInterface_::CallVoidMethodV>();
        forward<&JNINativeInterface_::CallIntMethodV>();
        forward<&JNINativeInterface_::NewObjectV>();
        forward<&JNINativeInterface_::NewObjectArray>();
        forward<&JNINativeInterface_::SetObjectArrayElement>();
        env_.functions = &table_;
    }
    JNIEnv* env() { return &env_; }
    JNINativeInterface_& table() { return table_; }

    // Calls the real function behind a replaced entry.
    static JNIEnv* real() { return recording_detail::real_env; }

private:
    template <auto Member>
    void forward() {
        table_.*Member = &recording_detail::Forward<Member>::call;
    }

    JNINativeInterface_ table_{};
    JNIEnv env_{};
};

// Counts the string conversions a native makes and gives back, on a RecordingEnv.
struct StringCounts {
    static inline int got = 0;
    static void install(RecordingEnv& rec) {
        got = 0;
        rec.table().GetStringRegion = get;
    }
    static void JNICALL get(JNIEnv*, jstring s, jsize start, jsize len, jchar* buf) {
        ++got;
        RecordingEnv::real()->GetStringRegion(s, start, len, buf);
    }
};

// Failures of the virtual machine as HotSpot reports them, for replaced functions to return:
// null with an OutOfMemoryError "simulated" pending.
namespace simulated {
// Which call from now on fails: fail_now() is true at the n-th call after this is set to n.
inline int calls_until_failure = 0;

inline void out_of_memory() {
    JNIEnv* env = RecordingEnv::real();
    jclass oom = env->FindClass("java/lang/OutOfMemoryError");
    env->ThrowNew(oom, "simulated");
    env->DeleteLocalRef(oom);
}

inline bool fail_now() {
    if (--calls_until_failure != 0) return false;
    out_of_memory();
    return true;
}
}  // namespace simulated

#endif
