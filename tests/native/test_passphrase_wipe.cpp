// The passphrase line is wiped before its memory goes back. This file replaces the array forms
// of operator new and delete for the whole test binary, which the library's calls bind to; they
// only look at memory while a test watches for one size.
#include "callback_peer.h"
#include "passphrase_callback.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {
size_t watched_size = 0;       // size of the allocation to follow, 0 for none
void* watched_block = nullptr;  // the block of that size handed out while watching
bool freed_wiped = false;       // whether it came back holding only zero bytes
bool freed = false;

void* allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (watched_size != 0 && size == watched_size && watched_block == nullptr) watched_block = p;
    return p;
}

void release(void* p) {
    if (p != nullptr && p == watched_block) {
        const auto* bytes = static_cast<const unsigned char*>(p);
        freed_wiped = true;
        for (size_t i = 0; i < watched_size; ++i)
            if (bytes[i] != 0) freed_wiped = false;
        freed = true;
        watched_block = nullptr;
        watched_size = 0;
    }
    std::free(p);
}
}  // namespace

void* operator new[](size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {
TEST(PassphraseWipe, LineIsZeroedBeforeItsMemoryIsFreed) {
    if (_jvm == nullptr) jni()->GetJavaVM(&_jvm);
    const std::string passphrase = "correct horse battery staple 4711";
    LocalFrame frame;
    jobject peer = scripted_context(passphrase.c_str());
    RecordPair pair;
    freed = freed_wiped = false;
    watched_size = passphrase.size() + 1;
    const gpgme_error_t result = passphrase_cb(peer, "h", "i", 0, pair.writer());
    watched_size = 0;
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(pair.records(), std::vector<std::string>{passphrase + "\n"});
    ASSERT_TRUE(freed) << "the line's buffer was not seen";
    EXPECT_TRUE(freed_wiped);
}
}  // namespace
