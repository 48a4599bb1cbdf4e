// Native methods of com.quillmar.gnupg.StreamData: GPGME data objects through which a payload
// flows during an operation instead of being stored. A stream object calls the Java stream from
// GPGME's read or write callback, on the thread that runs the operation (the bridge's event loop
// dispatches the engine's descriptors there), through one Java array made with the object and
// reused for every chunk. A file object reads or writes its descriptor in callbacks of its own,
// without crossing into Java for the bytes: they count the bytes for a listener and the limit,
// and gather GPGME's writes into chunks. Measured, that is faster than a descriptor data object,
// which GPGME writes a few KiB at a time. Both kinds ask GPGME for I/O in chunks of their size
// ("io-buffer-size"), so that it moves what the engine's pipe holds in one call rather than
// 4 KiB per turn of its event loop.
//
// An exception thrown by a stream, a progress meter or the limit is left pending and the callback
// fails: GPGME ends the operation, and the operation's native throws the pending exception again
// unchanged.
#include "com_quillmar_gnupg_StreamData.h"

#include "engine/chunk_buffer.h"
#include "engine/engine_line.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"
#include "support/upcall_env.h"
#include "engine/operation_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

struct StreamState {
    explicit StreamState(size_t chunk, unsigned long long step) : buffer(chunk), count(step) {}

    JavaVM* vm = nullptr;
    jobject stream = nullptr;     // global reference
    jbyteArray chunk = nullptr;   // global reference, the one array every upcall uses
    jmethodID method = nullptr;   // InputStream.read([BII)I or OutputStream.write([BII)V
    ChunkBuffer buffer;           // what the array carried and GPGME has not taken (read), or
                                  // what GPGME gave and the stream has not had (write)
    bool moved = false;           // a byte went through: the object can no longer rewind
    long long limit = 0;          // bytes of output allowed, 0 for no limit
    unsigned long long written = 0;
    jobject meter = nullptr;      // global reference to a ProgressMeter, or null
    jmethodID meter_moved = nullptr;
    ProgressCount count;          // bytes through a descriptor not yet reported to the meter
    bool writing = false;
    int fd = -1;                  // a file object's descriptor
    std::string path;             // a file object's path, for messages
    gpgme_data_cbs cbs{};
    gpgme_data_t data = nullptr;
};

ssize_t fail_with_pending(int error) {
    errno = error;
    return -1;
}

// Tells the meter that bytes went through; false with its listener's exception pending.
bool report(JNIEnv* env, StreamState* s, unsigned long long bytes) {
    if (s->meter == nullptr || bytes == 0) return true;
    const jlong n = static_cast<jlong>(bytes);
    env->CallVoidMethod(s->meter, s->meter_moved, s->writing ? jlong{0} : n, s->writing ? n : jlong{0});
    return !env->ExceptionCheck();
}

void throw_limit(JNIEnv* env, long long limit) {
    JavaConstructor limit_error;
    if (!limit_error.find(env, "com/quillmar/gnupg/OutputLimitException", "(J)V")) return;
    LocalRef<jclass> cls(env, limit_error.cls);
    LocalRef<jthrowable> error(env, static_cast<jthrowable>(limit_error.make(env, static_cast<jlong>(limit))));
    if (error.get() != nullptr) env->Throw(error.get());
}

// False with OutputLimitException pending when size more bytes would pass the limit.
bool within_limit(JNIEnv* env, StreamState* s, size_t size) {
    if (s->limit > 0 && s->written + size > static_cast<unsigned long long>(s->limit)) {
        throw_limit(env, s->limit);
        return false;
    }
    return true;
}

// InputStream.read blocks for at least one byte; a stream that answers 0 is asked again, this
// many times in a row at most before it counts as broken (it would otherwise spin for ever).
constexpr int kZeroReadsAllowed = 1000;

// The name of the object's class, for messages about a stream that broke its contract.
std::string class_name(JNIEnv* env, jobject object) {
    LocalRef<jclass> cls(env, env->GetObjectClass(object));
    LocalRef<jclass> class_class(env, env->FindClass("java/lang/Class"));
    const jmethodID get_name =
        class_class.get() ? env->GetMethodID(class_class.get(), "getName", "()Ljava/lang/String;") : nullptr;
    LocalRef<jstring> name(env, get_name ? static_cast<jstring>(env->CallObjectMethod(cls.get(), get_name)) : nullptr);
    if (env->ExceptionCheck() || name.get() == nullptr) {
        env->ExceptionClear();
        return "the input stream";
    }
    UtfChars text(env, name.get());
    if (text.failed()) {
        env->ExceptionClear();
        return "the input stream";
    }
    return text.get();
}

// Raises IOException for a read count outside InputStream's contract: got bytes (0 for the
// zeros in a row that were allowed) for a request of room bytes.
void throw_broken_read(JNIEnv* env, StreamState* s, jint got, size_t room) {
    try {
        std::string message = class_name(env, s->stream) + ".read returned ";
        const std::string request = " for a request of " + std::to_string(room) + " bytes";
        if (got == 0)
            message += "0 bytes " + std::to_string(kZeroReadsAllowed) + " times in a row" + request;
        else if (got < 0)
            message += std::to_string(got) + ", which is neither a byte count nor -1 for the end";
        else
            message += std::to_string(got) + request + ": more bytes than it was asked for";
        throw_java(env, "java/io/IOException", message.c_str());
    } catch (const std::bad_alloc&) {
        throw_java(env, "java/lang/OutOfMemoryError", "stream data");
    }
}

ssize_t stream_read(void* handle, void* out, size_t size) {
    auto* s = static_cast<StreamState*>(handle);
    JNIEnv* env = upcall_env(s->vm);
    if (env == nullptr) return -1;
    bool ending = false;
    const ssize_t n = s->buffer.take(out, size, [&](char* into, size_t room) -> long {
        CallerCode in_stream;
        if (operation_should_end()) {
            ending = true;
            return -1;
        }
        jint got = 0;
        for (int zeros = 0;; ++zeros) {
            got = env->CallIntMethod(s->stream, s->method, s->chunk, 0, static_cast<jint>(room));
            if (env->ExceptionCheck()) return -1;
            if (got != 0) break;
            if (operation_should_end()) {
                ending = true;
                return -1;
            }
            if (zeros + 1 == kZeroReadsAllowed) {
                throw_broken_read(env, s, 0, room);
                return -1;
            }
        }
        if (got == -1) return 0;
        if (got < 0) {
            throw_broken_read(env, s, got, room);
            return -1;
        }
        if (static_cast<size_t>(got) > room) {
            throw_broken_read(env, s, got, room);
            return -1;
        }
        env->GetByteArrayRegion(s->chunk, 0, got, reinterpret_cast<jbyte*>(into));
        s->moved = true;
        if (!report(env, s, static_cast<unsigned long long>(got))) return -1;
        return got;
    });
    if (n < 0) return fail_with_pending(ending ? ECANCELED : EIO);
    return n;
}

// Hands a gathered chunk to the output stream. False with the stream's exception pending, or
// with none when the running operation is to end instead (errno ECANCELED).
bool drain(JNIEnv* env, StreamState* s, const char* bytes, size_t n) {
    CallerCode in_stream;
    if (operation_should_end()) {
        errno = ECANCELED;
        return false;
    }
    env->SetByteArrayRegion(s->chunk, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(bytes));
    env->CallVoidMethod(s->stream, s->method, s->chunk, 0, static_cast<jint>(n));
    return !env->ExceptionCheck() && report(env, s, n);
}

ssize_t stream_write(void* handle, const void* in, size_t size) {
    auto* s = static_cast<StreamState*>(handle);
    JNIEnv* env = upcall_env(s->vm);
    if (env == nullptr) return -1;
    if (!within_limit(env, s, size)) return fail_with_pending(EFBIG);
    s->written += size;
    s->moved = true;
    if (!s->buffer.put(in, size, [&](const char* bytes, size_t n) { return drain(env, s, bytes, n); }))
        return fail_with_pending(env->ExceptionCheck() ? EIO : ECANCELED);
    return static_cast<ssize_t>(size);
}

// Only the rewind that every operation starts with, and only before the first byte.
off_t stream_seek(void* handle, off_t offset, int whence) {
    auto* s = static_cast<StreamState*>(handle);
    if (offset == 0 && (whence == SEEK_SET || whence == SEEK_CUR) && !s->moved) return 0;
    errno = ESPIPE;
    return -1;
}

ssize_t file_read(void* handle, void* out, size_t size) {
    auto* s = static_cast<StreamState*>(handle);
    JNIEnv* env = upcall_env(s->vm);
    if (env == nullptr) return -1;
    ssize_t n;
    do {
        n = read(s->fd, out, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    if (n > 0) s->moved = true;
    const unsigned long long due = n == 0 ? s->count.rest() : s->count.add(static_cast<unsigned long long>(n));
    return report(env, s, due) ? n : fail_with_pending(EIO);
}

// Writes the gathered chunk to the file; false with errno set when the file refused it.
bool drain_file(StreamState* s) {
    return s->buffer.flush([&](const char* bytes, size_t n) { return write_fully(s->fd, bytes, n); });
}

ssize_t file_write(void* handle, const void* in, size_t size) {
    auto* s = static_cast<StreamState*>(handle);
    JNIEnv* env = upcall_env(s->vm);
    if (env == nullptr) return -1;
    if (!within_limit(env, s, size)) return fail_with_pending(EFBIG);
    if (!s->buffer.put(in, size, [&](const char* bytes, size_t n) { return write_fully(s->fd, bytes, n); }))
        return -1;
    s->written += size;
    if (size > 0) s->moved = true;
    return report(env, s, s->count.add(size)) ? static_cast<ssize_t>(size) : fail_with_pending(EIO);
}

// GPGME rewinds the data objects before an operation: a FIFO or other file that cannot seek is
// at its start while nothing went through it.
off_t file_seek(void* handle, off_t offset, int whence) {
    auto* s = static_cast<StreamState*>(handle);
    if (s->writing && !drain_file(s)) return -1;
    const off_t at = lseek(s->fd, offset, whence);
    if (at < 0 && errno == ESPIPE && offset == 0 && (whence == SEEK_SET || whence == SEEK_CUR) && !s->moved)
        return 0;
    return at;
}

void release_state(JNIEnv* env, StreamState* s) {
    if (s->data != nullptr) gpgme_data_release(s->data);
    if (s->fd >= 0) close(s->fd);
    if (s->stream != nullptr) env->DeleteGlobalRef(s->stream);
    if (s->chunk != nullptr) env->DeleteGlobalRef(s->chunk);
    if (s->meter != nullptr) env->DeleteGlobalRef(s->meter);
    delete s;
}

StreamState* state_of(jlong handle) {
    return handle_to<StreamState*>(handle);
}

// A state with its chunk (stream objects) or counting step (file objects); null with
// OutOfMemoryError pending.
StreamState* new_state(JNIEnv* env, size_t chunk, unsigned long long step) {
    try {
        return new StreamState(chunk, step);
    } catch (const std::bad_alloc&) {
        throw_java(env, "java/lang/OutOfMemoryError", "stream data");
        return nullptr;
    }
}

// Holds the meter for the state's reports; false with an exception pending.
bool attach_meter(JNIEnv* env, StreamState* s, jobject meter) {
    env->GetJavaVM(&s->vm);
    if (meter == nullptr) return true;
    LocalRef<jclass> cls(env, env->GetObjectClass(meter));
    s->meter_moved = env->GetMethodID(cls.get(), "moved", "(JJ)V");
    if (s->meter_moved == nullptr) return false;
    s->meter = env->NewGlobalRef(meter);
    if (s->meter == nullptr) throw_java(env, "java/lang/OutOfMemoryError", "stream data");
    return s->meter != nullptr;
}

// Makes the state's GPGME data object on its callbacks, moving chunk bytes per I/O call; the
// state's handle, or 0 with an exception pending and the state released.
jlong finish(JNIEnv* env, StreamState* s, size_t chunk) {
    if (UTILS_onErrorThrowException(env, gpgme_data_new_from_cbs(&s->data, &s->cbs, s))) {
        s->data = nullptr;
        release_state(env, s);
        return 0;
    }
    // GPGME caps the size and keeps its default for a value it does not take: not an error.
    gpgme_data_set_flag(s->data, "io-buffer-size", std::to_string(chunk).c_str());
    return _jlongFromPtr(s);
}

// A stream object around stream with a chunk of the given size; 0 with an exception pending.
jlong make_stream(JNIEnv* env, jobject stream, jint chunk, bool reading, long long limit, jobject meter) {
    if (throw_if_null(env, stream, reading ? "input" : "output")) return 0;
    if (chunk <= 0) {
        throw_java(env, "java/lang/IllegalArgumentException", "the chunk size must be positive");
        return 0;
    }
    StreamState* s = new_state(env, static_cast<size_t>(chunk), 1);
    if (s == nullptr) return 0;
    s->limit = limit;
    s->writing = !reading;
    if (!attach_meter(env, s, meter)) {
        release_state(env, s);
        return 0;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(stream));
    s->method =
        reading ? env->GetMethodID(cls.get(), "read", "([BII)I") : env->GetMethodID(cls.get(), "write", "([BII)V");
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
    if (reading)
        s->cbs.read = gpgme_edge<stream_read>;
    else
        s->cbs.write = gpgme_edge<stream_write>;
    s->cbs.seek = gpgme_edge<stream_seek>;
    return finish(env, s, static_cast<size_t>(chunk));
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_source(JNIEnv* env, jclass, jobject input, jint chunk,
                                                                 jobject meter) try {
    return make_stream(env, input, chunk, true, 0, meter);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_sink(JNIEnv* env, jclass, jobject output, jint chunk,
                                                               jlong limit, jobject meter) try {
    return make_stream(env, output, chunk, false, static_cast<long long>(limit), meter);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_file(JNIEnv* env, jclass, jstring path,
                                                               jboolean writing, jlong limit, jobject meter,
                                                               jint chunk) try {
    if (throw_if_null(env, path, "path")) return 0;
    if (chunk <= 0) {
        throw_java(env, "java/lang/IllegalArgumentException", "the chunk size must be positive");
        return 0;
    }
    UtfChars name(env, path);
    if (name.failed()) return 0;
    const int fd = writing ? open(name.get(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                           : open(name.get(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string message = std::string(name.get()) + ": " + std::strerror(errno);
        throw_java(env, "java/io/IOException", message.c_str());
        return 0;
    }
    // Reads go straight into GPGME's buffer; only writes are gathered.
    const size_t size = static_cast<size_t>(chunk);
    StreamState* s = new_state(env, writing ? size : 0, size);
    if (s == nullptr) {
        close(fd);
        return 0;
    }
    s->fd = fd;
    try {
        s->path = name.get();
    } catch (const std::bad_alloc&) {
        throw_java(env, "java/lang/OutOfMemoryError", "stream data");
        release_state(env, s);
        return 0;
    }
    s->writing = writing;
    s->limit = writing ? static_cast<long long>(limit) : 0;
    if (!attach_meter(env, s, meter)) {
        release_state(env, s);
        return 0;
    }
    if (writing)
        s->cbs.write = gpgme_edge<file_write>;
    else
        s->cbs.read = gpgme_edge<file_read>;
    s->cbs.seek = gpgme_edge<file_seek>;
    return finish(env, s, size);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_StreamData_data(JNIEnv* env, jclass, jlong handle) try {
    return handle ? _jlongFromPtr(state_of(handle)->data) : 0;
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_StreamData_flush(JNIEnv* env, jclass, jlong handle) try {
    StreamState* s = state_of(handle);
    if (s == nullptr || !s->writing) return;
    if (s->stream != nullptr) {
        s->buffer.flush([&](const char* bytes, size_t n) { return drain(env, s, bytes, n); });
    } else if (!drain_file(s)) {
        const std::string message = s->path + ": " + std::strerror(errno);
        throw_java(env, "java/io/IOException", message.c_str());
    } else {
        report(env, s, s->count.rest());
    }
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_StreamData_release(JNIEnv* env, jclass, jlong handle) try {
    if (handle != 0) release_state(env, state_of(handle));
} catch (...) {
    raise_escaped(env);
}
