// Native methods of com.quillmar.gnupg.GnuPGData.
#include "com_quillmar_gnupg_GnuPGData.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

#include <cerrno>
#include <cstdio>

namespace {

// Both transfers move at most this many bytes per chunk.
constexpr jint kChunkSize = 1024;

void diagnose(const char* line) { std::fputs(line, stderr); }

// The method of a stream object, looked up on the object's class. Null after the diagnostic line
// "<kind> stream NULL! abort." for a null stream, or "<method> method NULL! abort." for a class
// without the method, whose lookup error is then pending.
jmethodID stream_method(JNIEnv* env, jobject stream, const char* kind, const char* name, const char* signature) {
    LocalRef<jclass> cls(env, stream ? env->GetObjectClass(stream) : nullptr);
    jmethodID method = cls.get() ? env->GetMethodID(cls.get(), name, signature) : nullptr;
    if (cls.get() == nullptr)
        std::fprintf(stderr, "%s stream NULL! abort.\n", kind);
    else if (method == nullptr)
        std::fprintf(stderr, "%s method NULL! abort.\n", name);
    return method;
}

// Puts the buffer back to its start. The seek's own reason is not passed on: a failed rewind is
// a plain general error.
gpgme_error_t rewind_error(gpgme_data_t dh) {
    return gpgme_data_seek(dh, 0, SEEK_SET) < 0 ? GPG_ERR_GENERAL : 0;
}

// Why a read or an append of the buffer failed or fell short: the system's reason when GPGME
// reports a failure with one, a general error otherwise.
gpgme_error_t transfer_error(ssize_t count) {
    if (count < 0 && errno != 0) {
        gpgme_err_code_t code = gpgme_err_code_from_errno(errno);
        if (code != GPG_ERR_NO_ERROR) return code;
    }
    return GPG_ERR_GENERAL;
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNewFromMem(JNIEnv* env, jobject,
                                                                            jbyteArray plain) try {
    gpgmebridge_init_gpgme();
    if (throw_if_null(env, plain, "plain")) return 0;

    gpgme_data_t dh = nullptr;
    gpgme_error_t err;
    {
        ByteArrayElements plain_ptr(env, plain);
        if (plain_ptr.get() == nullptr) {
            diagnose("could not allocate memory.\n");
            return 0;
        }
        const jsize length = env->GetArrayLength(plain);
        // Copy flag 1: GPGME keeps its own bytes, nothing refers to the Java array afterwards.
        err = gpgme_data_new_from_mem(&dh, reinterpret_cast<const char*>(plain_ptr.get()),
                                      static_cast<size_t>(length), 1);
    }
    if (UTILS_onErrorThrowException(env, err)) return 0;
    return _jlongFromPtr(dh);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNew(JNIEnv* env, jobject) try {
    gpgmebridge_init_gpgme();
    gpgme_data_t dh = nullptr;
    if (UTILS_onErrorThrowException(env, gpgme_data_new(&dh))) return 0;
    return _jlongFromPtr(dh);
} catch (...) {
    raise_escaped(env);
    return 0;
}

// Buffer to stream: the whole buffer from its start, in chunks of at most 1024 bytes. Each chunk
// travels in a Java array of its own whose local reference goes as soon as the chunk is written,
// so the call holds the same few references however large the buffer is.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(JNIEnv* env, jobject,
                                                                       jlong data, jobject out) try {
    jmethodID write_method = stream_method(env, out, "output", "write", "([BII)V");
    if (write_method == nullptr) return;

    gpgme_data_t dh = handle_to<gpgme_data_t>(data);
    if (UTILS_onErrorThrowException(env, rewind_error(dh))) {
        diagnose("error throw exception! abort.\n");
        return;
    }

    jbyte buf[kChunkSize];
    for (;;) {
        errno = 0;
        const ssize_t nread = gpgme_data_read(dh, buf, sizeof buf);
        if (nread == 0) return;  // end of the buffer
        if (nread < 0) {
            // Taking a read error for the end would hand the caller a truncated copy as whole.
            UTILS_onErrorThrowException(env, transfer_error(nread));
            return;
        }
        const jsize length = static_cast<jsize>(nread);

        LocalRef<jbyteArray> jbuf(env, env->NewByteArray(length));
        if (jbuf.get() == nullptr) {
            diagnose("jbuf is NULL! abort.\n");
            return;
        }
        env->SetByteArrayRegion(jbuf.get(), 0, length, buf);
        env->CallVoidMethod(out, write_method, jbuf.get(), jint{0}, static_cast<jint>(length));
        if (env->ExceptionCheck()) return;  // the stream's exception goes to the Java caller
    }
} catch (...) {
    raise_escaped(env);
}

// Stream to buffer: from the start of the buffer up to the end of the stream, through one
// 1024-element Java array whose elements are taken and given back once per chunk.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(JNIEnv* env, jobject,
                                                                      jlong data, jobject in) try {
    jmethodID read_method = stream_method(env, in, "input", "read", "([BII)I");
    if (read_method == nullptr) return;

    LocalRef<jbyteArray> jbuf(env, env->NewByteArray(kChunkSize));
    if (jbuf.get() == nullptr) return;  // the virtual machine's OutOfMemoryError stays pending

    gpgme_data_t dh = handle_to<gpgme_data_t>(data);
    if (UTILS_onErrorThrowException(env, rewind_error(dh))) return;

    for (;;) {
        const jint nread = env->CallIntMethod(in, read_method, jbuf.get(), jint{0}, kChunkSize);
        if (env->ExceptionCheck()) return;  // the count of a call that threw means nothing
        if (nread == -1) return;            // end of the stream
        if (nread < -1 || nread > kChunkSize) {
            // A count the stream contract rules out must never address the array.
            char message[96];
            std::snprintf(message, sizeof message,
                          "input stream read returned %d, outside -1..%d", static_cast<int>(nread),
                          static_cast<int>(kChunkSize));
            throw_java(env, "java/lang/IllegalStateException", message);
            return;
        }

        ByteArrayElements buf(env, jbuf.get());
        if (buf.get() == nullptr) return;
        errno = 0;
        const ssize_t written = gpgme_data_write(dh, buf.get(), static_cast<size_t>(nread));
        if (written != nread) {
            // Bytes the buffer did not take would be lost without a word.
            UTILS_onErrorThrowException(env, transfer_error(written));
            return;
        }
    }
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(JNIEnv* env, jobject,
                                                                         jlong data) try {
    gpgme_data_release(handle_to<gpgme_data_t>(data));
} catch (...) {
    raise_escaped(env);
}
