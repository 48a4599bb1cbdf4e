// Native methods of com.quillmar.gnupg.StreamData: GPGME data objects through which a payload
// flows during an operation instead of being stored. A stream object calls the Java stream from
// GPGME's read or write callback, on the thread that runs the operation (the bridge's event loop
// dispatches the engine's descriptors there), through one Java array made with the object and
// reused for every chunk. A file object hands GPGME a descriptor, which it reads or writes itself.
//
// An exception thrown by a stream is left pending and the callback fails with EIO: GPGME ends the
// operation, and the operation's native throws the pending exception again unchanged.
#include "com_quillmar_gnupg_StreamData.h"

#include "gpgmeutils.h"
#include "jni_guards.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct StreamState {
    JavaVM* vm = nullptr;
    jobject stream = nullptr;     // global reference
    jbyteArray chunk = nullptr;   // global reference, the one array every upcall uses
    jmethodID method = nullptr;   // InputStream.read([BII)I or OutputStream.write([BII)V
    std::vector<char> buffer;     // what the array carried and GPGME has not taken (read),
    size_t start = 0, end = 0;    // or what GPGME gave and the stream has not had (write)
    bool eof = false;
    bool moved = false;           // a byte went through: the object can no longer rewind
    long long limit = 0;          // bytes of output allowed, 0 for no limit
    unsigned long long written = 0;
    int fd = -1;                  // a file object's descriptor
    gpgme_data_cbs cbs{};
    gpgme_data_t data = nullptr;
};

// The calling thread's JNIEnv; null when the thread is not attached or an exception is in
// flight (no JNI call is allowed then), with errno set for GPGME.
JNIEnv* upcall_env(StreamState* s) {
    JNIEnv* env = nullptr;
    if (s->vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || env->ExceptionCheck()) {
        errno = EIO;
        return nullptr;
    }
    return env;
}

ssize_t fail_with_pending(int error) {
    errno = error;
    return -1;
}

ssize_t read_cb(void* handle, void* out, size_t size) {
    auto* s = static_cast<StreamState*>(handle);
    JNIEnv* env = upcall_env(s);
    if (env == nullptr) return -1;
    if (size == 0) return 0;
    if (s->start == s->end) {
        if (s->eof) return 0;
        jint n = 0;
        // InputStream.read blocks for at least one byte; a stream that answers 0 is asked again.
        do {
            n = env->CallIntMethod(s->stream, s->method, s->chunk, 0, static_cast<jint>(s->buffer.size()));
            if (env->ExceptionCheck()) return fail_with_pending(EIO);
        } while (n == 0);
        if (n < 0) {
            s->eof = true;
            return 0;
        }
        if (static_cast<size_t>(n) > s->buffer.size()) {
            throw_java(env, "java/io/IOException", "the input stream read more bytes than it was asked for");
            return fail_with_pending(EIO);
        }
        env->GetByteArrayRegion(s->chunk, 0, n, reinterpret_cast<jbyte*>(s->buffer.data()));
        s->start = 0;
        s->end = static_cast<size_t>(n);
        s->moved = true;
    }
    const size_t take = size < s->end - s->start ? size : s->end - s->start;
    std::memcpy(out, s->buffer.data() + s->start, take);
    s->start += take;
    return static_cast<ssize_t>(take);
}

// Hands the gathered output to the stream. False with the stream's exception pending.
bool drain(JNIEnv* env, StreamState* s) {
    if (s->end == 0) return true;
    env->SetByteArrayRegion(s->chunk, 0, static_cast<jsize>(s->end), reinterpret_cast<const jbyte*>(s->buffer.data()));
    env->CallVoidMethod(s->stream, s->method, s->chunk, 0, static_cast<jint>(s->end));
    if (env->ExceptionCheck()) return false;
    s->end = 0;
    return true;
}

void throw_limit(JNIEnv* env, long long limit) {
    JavaConstructor limit_error;
    if (!limit_error.find(env, "com/quillmar/gnupg/OutputLimitException", "(J)V")) return;
    LocalRef<jthrowable> error(env, static_cast<jthrowable>(limit_error.make(env, static_cast<jlong>(limit))));
    LocalRef<jclass> cls(env, limit_error.cls);
    if (error.get() != nullptr) env->Throw(error.get());
}

ssize_t write_cb(void* handle, const void* in, size_t size) {
    auto* s = static_cast<StreamState*>(handle);
    JNIEnv* env = upcall_env(s);
    if (env == nullptr) return -1;
    if (s->limit > 0 && s->written + size > static_cast<unsigned long long>(s->limit)) {
        throw_limit(env, s->limit);
        return fail_with_pending(EFBIG);
    }
    const char* bytes = static_cast<const char*>(in);
    size_t left = size;
    while (left > 0) {
        if (s->end == s->buffer.size() && !drain(env, s)) return fail_with_pending(EIO);
        const size_t room = s->buffer.size() - s->end;
        const size_t put = left < room ? left : room;
        std::memcpy(s->buffer.data() + s->end, bytes, put);
        s->end += put;
        bytes += put;
        left -= put;
    }
    s->written += size;
    s->moved = true;
    return static_cast<ssize_t>(size);
}

// Only the rewind that every operation starts with, and only before the first byte.
off_t seek_cb(void* handle, off_t offset, int whence) {
    auto* s = static_cast<StreamState*>(handle);
    if (offset == 0 && (whence == SEEK_SET || whence == SEEK_CUR) && !s->moved) return 0;
    errno = ESPIPE;
    return -1;
}

void release_state(JNIEnv* env, StreamState* s) {
    if (s->data != nullptr) gpgme_data_release(s->data);
    if (s->fd >= 0) close(s->fd);
    if (s->stream != nullptr) env->DeleteGlobalRef(s->stream);
    if (s->chunk != nullptr) env->DeleteGlobalRef(s->chunk);
    delete s;
}

StreamState* state_of(jlong handle) {
    return handle_to<StreamState*>(handle);
}

// A stream object around stream with a chunk of the given size; 0 with an exception pending.
jlong make_stream(JNIEnv* env, jobject stream, jint chunk, bool reading, long long limit) {
    if (throw_if_null(env, stream, reading ? "input" : "output")) return 0;
    if (chunk <= 0) {
        throw_java(env, "java/lang/IllegalArgumentException", "the chunk size must be positive");
        return 0;
    }
    auto* s = new (std::nothrow) StreamState;
    if (s == nullptr) {
        throw_java(env, "java/lang/OutOfMemoryError", "stream data");
        return 0;
    }
    s->limit = limit;
    env->GetJavaVM(&s->vm);
    LocalRef<jclass> cls(env, env->GetObjectClass(stream));
    s->method = reading ? env->GetMethodID(cls.get(), "read", "([BII)I") : env->GetMethodID(cls.get(), "write", "([BII)V");
    LocalRef<jbyteArray> array(env, s->method ? env->NewByteArray(chunk) : nullptr);
    if (array.get() != nullptr) {
        s->chunk = static_cast<jbyteArray>(env->NewGlobalRef(array.get()));
        s->stream = env->NewGlobalRef(stream);
    }
    if (s->chunk == nullptr || s->stream == nullptr) {
        throw_java(env, "java/lang/OutOfMemoryError", "stream data");
        release_state(env, s);
        return 0;
    }
    try {
        s->buffer.resize(static_cast<size_t>(chunk));
    } catch (const std::bad_alloc&) {
        throw_java(env, "java/lang/OutOfMemoryError", "stream data");
        release_state(env, s);
        return 0;
    }
    if (reading)
        s->cbs.read = read_cb;
    else
        s->cbs.write = write_cb;
    s->cbs.seek = seek_cb;
    if (UTILS_onErrorThrowException(env, gpgme_data_new_from_cbs(&s->data, &s->cbs, s))) {
        s->data = nullptr;
        release_state(env, s);
        return 0;
    }
    return _jlongFromPtr(s);
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_source(JNIEnv* env, jclass, jobject input, jint chunk) {
    return make_stream(env, input, chunk, true, 0);
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_sink(JNIEnv* env, jclass, jobject output, jint chunk,
                                                               jlong limit) {
    return make_stream(env, output, chunk, false, static_cast<long long>(limit));
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_file(JNIEnv* env, jclass, jstring path,
                                                               jboolean writing) {
    if (throw_if_null(env, path, "path")) return 0;
    UtfChars name(env, path);
    if (name.failed()) return 0;
    const int fd = writing ? open(name.get(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                           : open(name.get(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string message = std::string(name.get()) + ": " + std::strerror(errno);
        throw_java(env, "java/io/IOException", message.c_str());
        return 0;
    }
    auto* s = new (std::nothrow) StreamState;
    if (s == nullptr) {
        close(fd);
        throw_java(env, "java/lang/OutOfMemoryError", "file data");
        return 0;
    }
    s->fd = fd;
    if (UTILS_onErrorThrowException(env, gpgme_data_new_from_fd(&s->data, fd))) {
        s->data = nullptr;
        release_state(env, s);
        return 0;
    }
    return _jlongFromPtr(s);
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_data(JNIEnv*, jclass, jlong handle) {
    return handle ? _jlongFromPtr(state_of(handle)->data) : 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_StreamData_flush(JNIEnv* env, jclass, jlong handle) {
    StreamState* s = state_of(handle);
    if (s == nullptr || s->stream == nullptr || s->cbs.write == nullptr) return;
    drain(env, s);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_StreamData_release(JNIEnv* env, jclass, jlong handle) {
    if (handle != 0) release_state(env, state_of(handle));
}
