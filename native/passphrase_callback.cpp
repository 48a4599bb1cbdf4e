// The passphrase callback: asks the running operation's GnuPGContext for a passphrase and
// writes it to the engine.
#include "passphrase_callback.h"

#include "engine_line.h"
#include "jni_guards.h"
#include "secret_buffer.h"


namespace {
constexpr const char* kPassphraseMethod = "passphraseCallback";
constexpr const char* kPassphraseSignature = "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;";

// A Java string of a GPGME text; a null text is a null string. False when the virtual machine
// could not make one.
bool java_text(JNIEnv* env, const char* text, jstring* out) {
    *out = text ? env->NewStringUTF(text) : nullptr;
    return text == nullptr || *out != nullptr;
}

}  // namespace

gpgme_error_t passphrase_cb(void* hook, const char* uid_hint, const char* passphrase_info,
                            int /*prev_was_bad*/, int fd) {
    if (hook == nullptr || _jvm == nullptr) return GPG_ERR_GENERAL;
    JNIEnv* env = nullptr;
    if (_jvm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || env == nullptr)
        return GPG_ERR_GENERAL;
    // An exception from an earlier request of this operation is what the Java caller should
    // see; no other JNI call is allowed on top of it.
    if (env->ExceptionCheck()) return GPG_ERR_GENERAL;

    // GPGME may ask several times in one operation, so the callback's references go when it
    // returns rather than piling up in the native method's frame.
    jobject self = static_cast<jobject>(hook);
    LocalRef<jclass> cls(env, env->GetObjectClass(self));
    if (cls.get() == nullptr) return GPG_ERR_GENERAL;
    jmethodID method = env->GetMethodID(cls.get(), kPassphraseMethod, kPassphraseSignature);
    if (method == nullptr) return GPG_ERR_GENERAL;

    jstring made = nullptr;
    const bool hint_ok = java_text(env, uid_hint, &made);
    LocalRef<jstring> hint(env, made);
    if (!hint_ok) return GPG_ERR_GENERAL;
    const bool info_ok = java_text(env, passphrase_info, &made);
    LocalRef<jstring> info(env, made);
    if (!info_ok) return GPG_ERR_GENERAL;

    LocalRef<jstring> answer(env, static_cast<jstring>(env->CallObjectMethod(
                                      self, method, hint.get(), info.get(), jint{0})));
    if (env->ExceptionCheck() || answer.get() == nullptr) return GPG_ERR_CANCELED;

    const jsize length = env->GetStringUTFLength(answer.get());
    if (length < 0) return GPG_ERR_GENERAL;
    const size_t n = static_cast<size_t>(length);
    SecretBuffer line(n + 1);
    if (line.get() == nullptr) return GPG_ERR_GENERAL;
    env->GetStringUTFRegion(answer.get(), 0, env->GetStringLength(answer.get()), line.get());
    if (env->ExceptionCheck()) return GPG_ERR_GENERAL;
    line.get()[n] = '\n';
    return write_fully(fd, line.get(), n + 1) ? GPG_ERR_NO_ERROR : GPG_ERR_GENERAL;
}

PassphraseHook::PassphraseHook(gpgme_ctx_t ctx, jobject self)
    : ctx_(ctx), mode_(ctx ? gpgme_get_pinentry_mode(ctx) : GPGME_PINENTRY_MODE_DEFAULT) {
    if (ctx_ == nullptr) return;
    gpgme_set_passphrase_cb(ctx_, passphrase_cb, self);
    gpgme_set_pinentry_mode(ctx_, GPGME_PINENTRY_MODE_LOOPBACK);
}

PassphraseHook::~PassphraseHook() {
    if (ctx_ == nullptr) return;
    gpgme_set_passphrase_cb(ctx_, nullptr, nullptr);
    gpgme_set_pinentry_mode(ctx_, mode_);
}
