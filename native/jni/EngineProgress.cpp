// Native methods of com.quillmar.gnupg.EngineProgress: hands gpg's progress reports (its
// PROGRESS status lines, which GPGME parses) to a ProgressListener while one operation runs.
// GPGME calls the callback on the thread that runs the operation, from within the operation's
// native method; the hook outlives the single native call that installs it, so it holds the
// listener by a global reference until it is removed.
#include "com_quillmar_gnupg_EngineProgress.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"
#include "support/upcall_env.h"
#include "engine/operation_loop.h"

#include <new>

namespace {

struct ProgressHook {
    JavaVM* vm = nullptr;
    gpgme_ctx_t ctx = nullptr;
    jobject listener = nullptr;  // global reference
    jmethodID report = nullptr;  // ProgressListener.progress(String, char, long, long)
};

// A listener's exception stays pending and ends the operation: GPGME's progress callback
// cannot fail, so the operation is cancelled, and its native throws the pending exception.
void progress_cb(void* opaque, const char* what, int type, int current, int total) {
    auto* hook = static_cast<ProgressHook*>(opaque);
    JNIEnv* env = thread_env(hook->vm);
    if (env == nullptr) return;
    CallerCode in_listener;
    if (operation_should_end()) return;
    LocalRef<jstring> text(env, new_string_or_null(env, what));
    if (!env->ExceptionCheck())
        env->CallVoidMethod(hook->listener, hook->report, text.get(), static_cast<jchar>(type & 0xFF),
                            static_cast<jlong>(current), static_cast<jlong>(total));
    if (env->ExceptionCheck() && !cancel_operation(hook->ctx)) gpgme_cancel_async(hook->ctx);
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_EngineProgress_install(JNIEnv* env, jclass, jlong context,
                                                                       jobject listener) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, listener, "listener")) return 0;
    LocalRef<jclass> cls(env, env->FindClass("com/quillmar/gnupg/ProgressListener"));
    jmethodID report = cls.get() ? env->GetMethodID(cls.get(), "progress", "(Ljava/lang/String;CJJ)V") : nullptr;
    if (report == nullptr) return 0;
    auto* hook = new (std::nothrow) ProgressHook;
    jobject held = hook ? env->NewGlobalRef(listener) : nullptr;
    if (held == nullptr) {
        delete hook;
        throw_java(env, "java/lang/OutOfMemoryError", "progress hook");
        return 0;
    }
    env->GetJavaVM(&hook->vm);
    hook->ctx = ctx;
    hook->listener = held;
    hook->report = report;
    gpgme_set_progress_cb(ctx, gpgme_edge<progress_cb>, hook);
    return _jlongFromPtr(hook);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_EngineProgress_remove(JNIEnv* env, jclass, jlong context,
                                                                     jlong handle) try {
    auto* hook = handle_to<ProgressHook*>(handle);
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (ctx != nullptr) gpgme_set_progress_cb(ctx, nullptr, nullptr);
    if (hook == nullptr) return;
    env->DeleteGlobalRef(hook->listener);
    delete hook;
} catch (...) {
    raise_escaped(env);
}
