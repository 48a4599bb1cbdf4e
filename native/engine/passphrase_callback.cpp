// The passphrase callback: asks the running operation's GnuPGContext for a passphrase and
// writes it to the engine.
#include "engine/passphrase_callback.h"

#include "engine/engine_line.h"
#include "support/java_text.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"
#include "engine/operation_loop.h"
#include "support/secret_buffer.h"
#include "support/upcall_env.h"

namespace {
constexpr const char* kPassphraseMethod = "passphraseCallback";
constexpr const char* kPassphraseSignature = "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;";
// The library's own context answers with a char[], so that a passphrase needs no String; the
// array is made for the one answer and wiped here once read.
constexpr const char* kCharsMethod = "passphraseChars";
constexpr const char* kCharsSignature = "(Ljava/lang/String;Ljava/lang/String;)[C";

// Overwrites the array's elements with zeros.
void wipe(JNIEnv* env, jcharArray array, size_t length) {
    WipedArray<jchar> zeros(length);
    if (zeros.get() != nullptr) env->SetCharArrayRegion(array, 0, static_cast<jsize>(length), zeros.get());
}

}  // namespace

gpgme_error_t passphrase_cb(void* hook, const char* uid_hint, const char* passphrase_info,
                            int /*prev_was_bad*/, int fd) {
    if (hook == nullptr) return GPG_ERR_GENERAL;
    // An exception from an earlier request of this operation is what the Java caller should
    // see; no other JNI call is allowed on top of it.
    JNIEnv* env = thread_env(_jvm);
    if (env == nullptr) return GPG_ERR_GENERAL;

    // GPGME may ask several times in one operation, so the callback's references go when it
    // returns rather than piling up in the native method's frame.
    jobject self = static_cast<jobject>(hook);
    LocalRef<jclass> cls(env, env->GetObjectClass(self));
    if (cls.get() == nullptr) return GPG_ERR_GENERAL;
    jmethodID chars_method = env->GetMethodID(cls.get(), kCharsMethod, kCharsSignature);
    if (chars_method == nullptr) env->ExceptionClear();  // a class of its own: the String method
    jmethodID method = chars_method ? nullptr : env->GetMethodID(cls.get(), kPassphraseMethod, kPassphraseSignature);
    if (chars_method == nullptr && method == nullptr) return GPG_ERR_GENERAL;

    // A null text is a null string; a string the virtual machine could not make leaves its error.
    LocalRef<jstring> hint(env, new_string_or_null(env, uid_hint));
    if (env->ExceptionCheck()) return GPG_ERR_GENERAL;
    LocalRef<jstring> info(env, new_string_or_null(env, passphrase_info));
    if (env->ExceptionCheck()) return GPG_ERR_GENERAL;

    JavaUnits passphrase;
    {  // the provider runs the caller's code: a cancel meanwhile ends the engine at once
        CallerCode in_provider;
        if (operation_should_end()) return GPG_ERR_CANCELED;
        if (chars_method != nullptr) {
            LocalRef<jcharArray> answer(
                env, static_cast<jcharArray>(env->CallObjectMethod(self, chars_method, hint.get(), info.get())));
            if (env->ExceptionCheck() || answer.get() == nullptr) return GPG_ERR_CANCELED;
            const bool copied = passphrase.copy(env, answer.get());
            if (copied) wipe(env, answer.get(), passphrase.size());
            if (!copied || env->ExceptionCheck()) return GPG_ERR_GENERAL;
        } else {
            LocalRef<jstring> answer(env, static_cast<jstring>(env->CallObjectMethod(
                                              self, method, hint.get(), info.get(), jint{0})));
            if (env->ExceptionCheck() || answer.get() == nullptr) return GPG_ERR_CANCELED;
            if (!passphrase.copy(env, answer.get())) return GPG_ERR_GENERAL;
        }
    }
    // The engine reads the passphrase up to the first line break: the rest would be taken as
    // the answer to its next question, or, for a NUL, cut the passphrase short.
    if (passphrase.contains_any({'\n', '\r', 0})) {
        throw_java(env, "java/lang/IllegalArgumentException",
                   "a passphrase must not contain a line feed, carriage return or NUL character");
        return GPG_ERR_CANCELED;
    }

    // Cancelled or out of time while the provider was answering: the engine gets no passphrase.
    if (operation_should_end()) return GPG_ERR_CANCELED;

    Utf8Bytes line;
    if (!line.encode(env, passphrase, 1)) return GPG_ERR_GENERAL;
    line.data()[line.size()] = '\n';
    return write_fully(fd, line.data(), line.size() + 1) ? GPG_ERR_NO_ERROR : GPG_ERR_GENERAL;
}

PassphraseHook::PassphraseHook(gpgme_ctx_t ctx, jobject self)
    : ctx_(ctx), mode_(ctx ? gpgme_get_pinentry_mode(ctx) : GPGME_PINENTRY_MODE_DEFAULT) {
    if (ctx_ == nullptr) return;
    gpgme_set_passphrase_cb(ctx_, gpgme_edge<passphrase_cb>, self);
    gpgme_set_pinentry_mode(ctx_, GPGME_PINENTRY_MODE_LOOPBACK);
}

PassphraseHook::~PassphraseHook() {
    if (ctx_ == nullptr) return;
    gpgme_set_passphrase_cb(ctx_, nullptr, nullptr);
    gpgme_set_pinentry_mode(ctx_, mode_);
}
