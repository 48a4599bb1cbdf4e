// The JNIEnv for a call into the virtual machine from a GPGME callback.
#ifndef GPGMEBRIDGE_UPCALL_ENV_H
#define GPGMEBRIDGE_UPCALL_ENV_H

#include <jni.h>

#include <cerrno>

// GPGME calls the bridge's callbacks on the thread that runs the operation, which is a Java
// thread. The JNIEnv of that thread; null when the thread is not attached or an exception is
// pending (no JNI call but a few is allowed then, and the operation has to end with the
// exception).
inline JNIEnv* thread_env(JavaVM* vm) {
    JNIEnv* env = nullptr;
    if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK ||
        env->ExceptionCheck())
        return nullptr;
    return env;
}

// thread_env for a data callback, whose failure GPGME reads from errno: EIO when there is none.
inline JNIEnv* upcall_env(JavaVM* vm) {
    JNIEnv* env = thread_env(vm);
    if (env == nullptr) errno = EIO;
    return env;
}

#endif
