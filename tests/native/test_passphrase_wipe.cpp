// The passphrase line is wiped before its memory goes back. This file replaces the array forms
// of operator new and delete for the whole test binary, which the library's calls bind to; they
// only look at memory while a test watches.
#include "callback_peer.h"
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "com_quillmar_gnupg_KeyGeneration.h"
#include "context_fixture.h"
#include "engine/passphrase_callback.h"
#include "recording_env.h"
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

int modified_utf8_copies = 0;
const char* JNICALL counting_utf_chars(JNIEnv*, jstring s, jboolean* copy) {
    ++modified_utf8_copies;
    return RecordingEnv::real()->GetStringUTFChars(s, copy);
}

class GenerationWipe : public KeyringContext {};

// A key-generation parameter text carries the passphrase. Given as a String or as a char[], it
// must reach GPGME through the library's own arrays, zero when they go back, and never through
// the virtual machine's modified UTF-8 copy, which it frees unwiped.
TEST_F(GenerationWipe, ParameterTextGoesThroughWipedArraysOnly) {
    const std::string params = "<GnupgKeyParms format=\"internal\">\nKey-Type: EdDSA\nKey-Curve: ed25519\n"
                               "Name-Real: Wipe Check\nExpire-Date: 0\nPassphrase: Rm4-wiped-secret-Tt\n"
                               "</GnupgKeyParms>\n";
    RecordingEnv rec(jni());
    rec.table().GetStringUTFChars = counting_utf_chars;
    modified_utf8_copies = 0;
    for (bool as_chars : {false, true}) {
        SCOPED_TRACE(as_chars ? "char[]" : "String");
        LocalFrame frame;
        std::u16string units(params.begin(), params.end());
        jcharArray chars = jni()->NewCharArray(static_cast<jsize>(units.size()));
        jni()->SetCharArrayRegion(chars, 0, static_cast<jsize>(units.size()),
                                  reinterpret_cast<const jchar*>(units.data()));
        jstring text = jni()->NewStringUTF(params.c_str());
        jclass generation = jni()->FindClass("com/quillmar/gnupg/KeyGeneration");

        std::map<void*, size_t> blocks;
        watched = &blocks;
        freed = freed_unwiped = 0;
        watching = true;
        if (as_chars)
            Java_com_quillmar_gnupg_KeyGeneration_generate(rec.env(), generation, handle, chars);
        else
            Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(rec.env(), self, handle, text);
        watching = false;
        watched = nullptr;

        auto ex = take_exception();
        ASSERT_FALSE(ex.has_value()) << ex->message;
        gpgme_genkey_result_t result = gpgme_op_genkey_result(ctx());
        ASSERT_NE(result, nullptr);
        EXPECT_NE(result->fpr, nullptr);
        EXPECT_TRUE(blocks.empty());
        EXPECT_GE(freed, 2) << "the text's arrays were not seen";
        EXPECT_EQ(freed_unwiped, 0);
        // The caller's array is left as it was.
        std::u16string after(units.size(), u'\0');
        jni()->GetCharArrayRegion(chars, 0, static_cast<jsize>(after.size()), reinterpret_cast<jchar*>(after.data()));
        EXPECT_TRUE(after == units);
    }
    EXPECT_EQ(modified_utf8_copies, 0);
}
}  // namespace
