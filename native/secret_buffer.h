// Native memory for secrets on their way to the engine.
#ifndef GPGMEBRIDGE_SECRET_BUFFER_H
#define GPGMEBRIDGE_SECRET_BUFFER_H

#include <cstddef>
#include <new>
#include <string.h>

// A heap buffer for a passphrase line, wiped before its memory is given back.
class SecretBuffer {
public:
    explicit SecretBuffer(size_t size) : data_(new (std::nothrow) char[size]), size_(size) {}
    ~SecretBuffer() {
        if (data_) {
            explicit_bzero(data_, size_);
            delete[] data_;
        }
    }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    char* get() const { return data_; }

private:
    char* data_;
    size_t size_;
};

#endif
