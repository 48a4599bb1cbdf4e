#include "support/gpgmeutils.h"
#include "support/java_text.h"
#include "support/jni_guards.h"

#include <cstdio>
#include <cstring>

JavaVM* _jvm = nullptr;

namespace {
constexpr const char* kExceptionClass = "com/quillmar/gnupg/GnuPGException";
constexpr size_t kMessageSize = 1024;
}  // namespace

void gpgmebridge_init_gpgme() {
    // A function-local static is initialised exactly once, also under concurrent first calls.
    static const bool initialised = (gpgme_check_version(nullptr), true);
    (void)initialised;
}

jboolean UTILS_onErrorThrowException(JNIEnv* env, gpgme_error_t err) {
    if (err == 0) return JNI_FALSE;
    // A pending exception (a Java callback threw inside the operation) is what the caller should
    // see; FindClass and ThrowNew are not allowed on top of it anyway.
    if (env->ExceptionCheck()) return JNI_TRUE;

    jclass cls = env->FindClass(kExceptionClass);
    // The failed lookup has left its own error pending, so the caller still has to stop.
    if (cls == nullptr) return JNI_TRUE;

    char message[kMessageSize];
    // The number is the whole error value, source bits included. A bare GPG_ERR_INV_VALUE, 55,
    // gives the prefix "55: " of 4 characters and leaves 1020 bytes for the description.
    int prefix = std::snprintf(message, sizeof message, "%u: ", static_cast<unsigned>(err));
    if (prefix < 0) prefix = 0;
    gpgme_strerror_r(err, message + prefix, sizeof message - static_cast<size_t>(prefix));
    // A description too long for the buffer is cut, and this keeps the cut text terminated.
    message[sizeof message - 1] = '\0';

    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
    return JNI_TRUE;
}

jboolean UTILS_setStringMember(JNIEnv* env, jobject self, jclass selfclass, const char* fieldname,
                               const char* fieldvalue) {
    if (env->ExceptionCheck()) return JNI_FALSE;  // an earlier setter failed: no lookup may follow
    jfieldID field = env->GetFieldID(selfclass, fieldname, "Ljava/lang/String;");
    // The field is looked up before the value is tested, so a missing field is reported even when
    // there is nothing to write.
    if (field == nullptr) return JNI_FALSE;
    if (fieldvalue == nullptr) return JNI_FALSE;
    jstring value = new_string_or_null(env, fieldvalue);
    if (value == nullptr) return JNI_FALSE;
    env->SetObjectField(self, field, value);
    return JNI_TRUE;
}

jboolean UTILS_setIntMember(JNIEnv* env, jobject self, jclass selfclass, const char* fieldname,
                            int fieldvalue) {
    if (env->ExceptionCheck()) return JNI_FALSE;
    jfieldID field = env->GetFieldID(selfclass, fieldname, "I");
    if (field == nullptr) return JNI_FALSE;
    // Zero leaves the field as it was, so JNI_FALSE here is no sign of an error; only a pending
    // exception is.
    if (fieldvalue == 0) return JNI_FALSE;
    env->SetIntField(self, field, fieldvalue);
    return JNI_TRUE;
}

void UTILS_setBooleanMember(JNIEnv* env, jobject self, jclass selfclass, const char* fieldname,
                            unsigned int fieldvalue) {
    if (env->ExceptionCheck()) return;
    // Only the low eight bits count: 1 sets the field, 0x100 does not.
    const jboolean value = static_cast<jboolean>(fieldvalue & 0xFFu);
    jfieldID field = env->GetFieldID(selfclass, fieldname, "Z");
    if (field != nullptr && value != 0) env->SetBooleanField(self, field, value);
}

// For a null or empty array the result is 0 and keys is untouched, without even a terminator.
// Otherwise keys needs room for one more than the array's length: two handles fill keys[0] and
// keys[1], and keys[2] becomes null. The keys are borrowed, with no reference added.
int UTILS_copyRecipientsFromJvm(JNIEnv* env, jlongArray recipients, gpgme_key_t keys[]) {
    const jsize len = recipients ? env->GetArrayLength(recipients) : 0;
    if (len <= 0) return len;

    LongArrayElements handles(env, recipients);
    if (handles.get() == nullptr) return -1;
    for (jsize i = 0; i < len; ++i) keys[i] = handle_to<gpgme_key_t>(handles.get()[i]);
    keys[len] = nullptr;
    return len;
}

void throw_java(JNIEnv* env, const char* class_name, const char* message) {
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass(class_name);
    if (cls == nullptr) return;
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
}

bool throw_if_null(JNIEnv* env, const void* value, const char* parameter) {
    if (value != nullptr) return false;
    char message[128];
    std::snprintf(message, sizeof message, "%s must not be null", parameter);
    throw_java(env, "java/lang/NullPointerException", message);
    // True reports the null value even when an earlier exception was kept instead of this one.
    return true;
}

bool throw_if_null(JNIEnv* env, std::initializer_list<Needed> needed) {
    for (const Needed& n : needed)
        if (throw_if_null(env, n.value, n.parameter)) return true;
    return false;
}

bool throw_if_null_key(JNIEnv* env, gpgme_key_t key) {
    if (key != nullptr) return false;
    UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
    return true;
}

bool rewind_buffers(JNIEnv* env, std::initializer_list<gpgme_data_t> buffers, NullBuffer null) {
    // With skip, a null buffer is passed over and the rest are still rewound; with refuse, it goes
    // to GPGME and its error ends the loop.
    for (gpgme_data_t data : buffers)
        if ((data || null == NullBuffer::refuse) && UTILS_onErrorThrowException(env, gpgme_data_rewind(data)))
            return false;
    return true;
}

jstring new_string_or_null(JNIEnv* env, const char* text) {
    return text ? java_string_from_utf8(env, text, std::strlen(text)) : nullptr;
}
