// Native methods of com.quillmar.gnupg.ArrayData: GPGME data objects over Java byte arrays, for
// the byte[] forms of the operations.
//
// A source reads the caller's array region by region, straight into the buffer GPGME hands its
// read callback: nothing copies the whole input beforehand, and no Java array is made per read.
// A sink gathers the output in native chunks that double in size up to a cap, each mapped on its
// own so that its memory goes back to the system as soon as it is unmapped; at the end the output
// leaves as one Java array of the exact size, each chunk unmapped once it is copied. No pass
// counts the output first: the sink knows its size.
//
// An exception raised in a callback (no memory, an output larger than a Java array can be) is
// left pending and the callback fails: GPGME ends the operation, and the operation's native
// throws the pending exception unchanged.
#include "com_quillmar_gnupg_ArrayData.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/upcall_env.h"
#include "support/native_edge.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The largest Java array the sink hands out (the virtual machine keeps a few elements' room).
constexpr size_t kMaxArray = INT_MAX - 8;
// No chunk is larger: the address space of a 32-bit process has room for many of these, and the
// last chunk is never more than this much too large.
constexpr size_t kMaxChunk = size_t{16} << 20;

// Output bytes in chunks of growing capacity. Each chunk is an anonymous mapping: pages that are
// never written take no memory, and an unmapped chunk is returned to the system at once, which
// the allocator would not do for blocks below its growing mapping threshold.
class ChunkList {
public:
    explicit ChunkList(size_t first) : next_(std::clamp(first, size_t{1}, kMaxChunk)) {}
    ~ChunkList() { clear(); }
    ChunkList(const ChunkList&) = delete;
    ChunkList& operator=(const ChunkList&) = delete;

    size_t size() const { return size_; }

    // False when no memory was left for a chunk; what was appended before stays.
    bool append(const char* bytes, size_t n) {
        while (n > 0) {
            if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) {
                if (!grow()) return false;
            }
            Chunk& last = chunks_.back();
            const size_t put = std::min(n, last.capacity - last.used);
            std::memcpy(last.bytes + last.used, bytes, put);
            last.used += put;
            size_ += put;
            bytes += put;
            n -= put;
        }
        return true;
    }

    // Hands each chunk's bytes to copy in order and unmaps the chunk right after; the list is
    // empty afterwards.
    template <typename Copy>
    void drain(Copy copy) {
        for (Chunk& c : chunks_) {
            copy(c.bytes, c.used);
            unmap(c);
        }
        chunks_.clear();
        size_ = 0;
    }

    void clear() {
        for (Chunk& c : chunks_) unmap(c);
        chunks_.clear();
        size_ = 0;
    }

private:
    struct Chunk {
        char* bytes;
        size_t capacity;
        size_t used;
    };

    bool grow() {
        try {
            chunks_.reserve(chunks_.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        void* p = mmap(nullptr, next_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        chunks_.push_back(Chunk{static_cast<char*>(p), next_, 0});
        next_ = std::min(next_ * 2, kMaxChunk);
        return true;
    }

    static void unmap(Chunk& c) { munmap(c.bytes, c.capacity); }

    std::vector<Chunk> chunks_;
    size_t next_;
    size_t size_ = 0;
};

struct ArrayState {
    explicit ArrayState(size_t first_chunk) : output(first_chunk) {}

    JavaVM* vm = nullptr;
    jbyteArray input = nullptr;  // a source's array, a global reference
    jsize length = 0;            // its length, and how far GPGME has read it
    jsize position = 0;
    ChunkList output;            // a sink's bytes
    gpgme_data_cbs cbs{};
    gpgme_data_t data = nullptr;
};

ArrayState* state_of(jlong handle) {
    return handle_to<ArrayState*>(handle);
}

ssize_t read_array(void* handle, void* buffer, size_t size) {
    auto* s = static_cast<ArrayState*>(handle);
    const size_t take = std::min(size, static_cast<size_t>(s->length - s->position));
    if (take == 0) return 0;
    JNIEnv* env = upcall_env(s->vm);
    if (env == nullptr) return -1;
    env->GetByteArrayRegion(s->input, s->position, static_cast<jsize>(take), static_cast<jbyte*>(buffer));
    s->position += static_cast<jsize>(take);
    return static_cast<ssize_t>(take);
}

// Anywhere within the array: GPGME looks at the start of an input and goes back.
off_t seek_array(void* handle, off_t offset, int whence) {
    auto* s = static_cast<ArrayState*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = s->position;
    else if (whence == SEEK_END)
        base = s->length;
    else if (whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (offset < -base || offset > off_t{s->length} - base) {
        errno = EINVAL;
        return -1;
    }
    s->position = static_cast<jsize>(base + offset);
    return s->position;
}

// Raises the error of a failed append, with errno set for GPGME; -1 for the callback.
ssize_t fail_append(ArrayState* s, int error, const char* message) {
    if (JNIEnv* env = upcall_env(s->vm)) throw_java(env, "java/lang/OutOfMemoryError", message);
    errno = error;
    return -1;
}

ssize_t write_chunks(void* handle, const void* buffer, size_t size) {
    auto* s = static_cast<ArrayState*>(handle);
    if (size > kMaxArray - s->output.size())
        return fail_append(s, EFBIG, "the output is larger than a Java array can be");
    if (!s->output.append(static_cast<const char*>(buffer), size))
        return fail_append(s, ENOMEM, "no memory left for the output");
    return static_cast<ssize_t>(size);
}

// A sink only tells where it stands (the rewind every operation starts with, on an empty sink):
// output is appended, never overwritten.
off_t seek_chunks(void* handle, off_t offset, int whence) {
    auto* s = static_cast<ArrayState*>(handle);
    const off_t end = static_cast<off_t>(s->output.size());
    if ((whence == SEEK_SET && offset == end) || ((whence == SEEK_CUR || whence == SEEK_END) && offset == 0))
        return end;
    errno = ESPIPE;
    return -1;
}

void release_state(JNIEnv* env, ArrayState* s) {
    if (s->data != nullptr) gpgme_data_release(s->data);
    if (s->input != nullptr) env->DeleteGlobalRef(s->input);
    delete s;
}

// A new state with its GPGME object on the callbacks set in it; 0 with an exception pending.
jlong open_state(JNIEnv* env, ArrayState* s) {
    env->GetJavaVM(&s->vm);
    if (UTILS_onErrorThrowException(env, gpgme_data_new_from_cbs(&s->data, &s->cbs, s))) {
        s->data = nullptr;
        release_state(env, s);
        return 0;
    }
    return _jlongFromPtr(s);
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_ArrayData_source(JNIEnv* env, jclass, jbyteArray bytes) try {
    gpgmebridge_init_gpgme();
    if (throw_if_null(env, bytes, "bytes")) return 0;
    auto* s = new (std::nothrow) ArrayState(0);
    if (s != nullptr) s->input = static_cast<jbyteArray>(env->NewGlobalRef(bytes));
    if (s == nullptr || s->input == nullptr) {
        delete s;
        throw_java(env, "java/lang/OutOfMemoryError", "array data");
        return 0;
    }
    s->length = env->GetArrayLength(bytes);
    s->cbs.read = gpgme_edge<read_array>;
    s->cbs.seek = gpgme_edge<seek_array>;
    return open_state(env, s);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_ArrayData_sink(JNIEnv* env, jclass, jint first_chunk) try {
    gpgmebridge_init_gpgme();
    if (first_chunk <= 0) {
        throw_java(env, "java/lang/IllegalArgumentException", "the first chunk must hold a byte");
        return 0;
    }
    auto* s = new (std::nothrow) ArrayState(static_cast<size_t>(first_chunk));
    if (s == nullptr) {
        throw_java(env, "java/lang/OutOfMemoryError", "array data");
        return 0;
    }
    s->cbs.write = gpgme_edge<write_chunks>;
    s->cbs.seek = gpgme_edge<seek_chunks>;
    return open_state(env, s);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_ArrayData_data(JNIEnv* env, jclass, jlong handle) try {
    return handle ? _jlongFromPtr(state_of(handle)->data) : 0;
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jbyteArray JNICALL Java_com_quillmar_gnupg_ArrayData_take(JNIEnv* env, jclass, jlong handle) try {
    ArrayState* s = state_of(handle);
    if (throw_if_null(env, s, "handle")) return nullptr;
    // The size is below kMaxArray: the write callback refuses anything beyond it.
    LocalRef<jbyteArray> array(env, env->NewByteArray(static_cast<jsize>(s->output.size())));
    if (array.get() == nullptr) {
        s->output.clear();  // the virtual machine's OutOfMemoryError is pending
        return nullptr;
    }
    jsize at = 0;
    s->output.drain([&](const char* bytes, size_t n) {
        env->SetByteArrayRegion(array.get(), at, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(bytes));
        at += static_cast<jsize>(n);
    });
    return array.release();
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_ArrayData_release(JNIEnv* env, jclass, jlong handle) try {
    if (handle != 0) release_state(env, state_of(handle));
} catch (...) {
    raise_escaped(env);
}
