// Native memory for secrets on their way to the engine.
#ifndef GPGMEBRIDGE_SECRET_BUFFER_H
#define GPGMEBRIDGE_SECRET_BUFFER_H

#include <cstddef>
#include <new>
#include <string.h>

// A heap array that is wiped before its memory is given back: passphrase lines, and every text
// converted for GPGME, since a key-generation parameter text may hold a passphrase. get() is
// null when there was no memory.
template <typename T>
class WipedArray {
public:
    WipedArray() = default;
    explicit WipedArray(size_t count) { allocate(count); }
    ~WipedArray() { wipe_and_free(); }
    WipedArray(const WipedArray&) = delete;
    WipedArray& operator=(const WipedArray&) = delete;

    // Replaces the contents with count fresh elements; false when there is no memory.
    bool allocate(size_t count) {
        wipe_and_free();
        data_ = new (std::nothrow) T[count ? count : 1]();  // zeroed
        count_ = data_ ? count : 0;
        return data_ != nullptr;
    }

    T* get() const { return data_; }

private:
    void wipe_and_free() {
        if (data_) {
            explicit_bzero(data_, count_ * sizeof(T));
            delete[] data_;
        }
        data_ = nullptr;
        count_ = 0;
    }

    T* data_ = nullptr;
    size_t count_ = 0;
};

using SecretBuffer = WipedArray<char>;

#endif
