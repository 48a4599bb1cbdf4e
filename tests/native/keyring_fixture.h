// A context of the bridge on a throwaway keyring, for tests of the key operations.
#ifndef GPGMEBRIDGE_KEYRING_FIXTURE_H
#define GPGMEBRIDGE_KEYRING_FIXTURE_H

#include "com_quillmar_gnupg_GnuPGContext.h"
#include "gpgmeutils.h"
#include "jni_guards.h"
#include "recording_env.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

// Counts the string conversions a native makes (each copies the string's characters once), on
// a RecordingEnv.
struct StringCounts {
    static inline int got = 0;
    static void install(RecordingEnv& rec) {
        got = 0;
        rec.table().GetStringRegion = get;
    }
    static void JNICALL get(JNIEnv*, jstring s, jsize start, jsize len, jchar* buf) {
        ++got;
        RecordingEnv::real()->GetStringRegion(s, start, len, buf);
    }
};

class KeyringContext : public ::testing::Test {
protected:
    void SetUp() override {
        self = new_object("com/quillmar/gnupg/GnuPGContext");
        handle = Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(jni(), self);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(gpgme_ctx_set_engine_info(ctx(), GPGME_PROTOCOL_OpenPGP, nullptr, home.path().c_str()), 0u);
    }
    void TearDown() override { Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(jni(), self, handle); }

    gpgme_ctx_t ctx() const { return handle_to<gpgme_ctx_t>(handle); }

    // A memory buffer holding a copy of the bytes.
    static DataPtr buffer(const std::string& bytes) {
        gpgme_data_t dh = nullptr;
        EXPECT_EQ(gpgme_data_new_from_mem(&dh, bytes.data(), bytes.size(), 1), 0u);
        return DataPtr(dh);
    }

    static std::string fixture(const std::string& relative) {
        std::ifstream in(fixture_path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Whole contents of a buffer, read from its start.
    static std::string contents(gpgme_data_t dh) {
        gpgme_data_seek(dh, 0, SEEK_SET);
        std::string out;
        char chunk[4096];
        ssize_t n;
        while ((n = gpgme_data_read(dh, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
        return out;
    }

    // The key with that fingerprint, or null when the keyring (or its secret part) lacks it.
    KeyPtr find_key(const char* fpr, bool secret = false) const {
        gpgme_key_t key = nullptr;
        if (gpgme_get_key(ctx(), fpr, &key, secret ? 1 : 0) != 0) return KeyPtr();
        return KeyPtr(key);
    }

    TempHome home;
    LocalFrame frame;
    jobject self = nullptr;
    jlong handle = 0;
};

#endif
