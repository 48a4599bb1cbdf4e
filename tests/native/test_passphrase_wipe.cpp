// The passphrase line is wiped before its memory goes back. This file replaces the array forms
// of operator new and delete for the whole test binary, which the library's calls bind to; they
// only look at memory while a test watches.
#include "callback_peer.h"
#include "passphrase_callback.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace {
// The blocks handed out while a test watches, with their sizes, and what came back of them.
bool watching = false;
std::map<void*, size_t>* watched = nullptr;
int freed = 0;
int freed_unwiped = 0;

void* allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (watching && p != nullptr) {
        watching = false;  // the map's own nodes are not watched
        (*watched)[p] = size;
        watching = true;
    }
    return p;
}

void release(void* p) {
    if (p != nullptr && watched != nullptr) {
        auto it = watched->find(p);
        if (it != watched->end()) {
            const auto* bytes = static_cast<const unsigned char*>(p);
            bool zero = true;
            for (size_t i = 0; i < it->second; ++i)
                if (bytes[i] != 0) zero = false;
            ++freed;
            if (!zero) ++freed_unwiped;
            const bool was = watching;
            watching = false;
            watched->erase(it);
            watching = was;
        }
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
// Every array the library allocates while it answers (the answer's characters, its UTF-8 line,
// the hint and information texts) is zero when it goes back.
TEST(PassphraseWipe, LineIsZeroedBeforeItsMemoryIsFreed) {
    if (_jvm == nullptr) jni()->GetJavaVM(&_jvm);
    const std::string passphrase = "correct horse battery staple 4711";
    LocalFrame frame;
    jobject peer = scripted_context(passphrase.c_str());
    RecordPair pair;
    std::map<void*, size_t> blocks;
    watched = &blocks;
    freed = freed_unwiped = 0;
    watching = true;
    const gpgme_error_t result = passphrase_cb(peer, "h", "i", 0, pair.writer());
    watching = false;
    watched = nullptr;
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(pair.records(), std::vector<std::string>{passphrase + "\n"});
    EXPECT_TRUE(blocks.empty()) << blocks.size() << " blocks still held";
    ASSERT_GE(freed, 2) << "the answer's buffers were not seen";
    EXPECT_EQ(freed_unwiped, 0);
}
}  // namespace
