// A context on a throwaway keyring with GPGME's demo keys, whose Java object is a scripted
// passphrase peer, and small helpers for GPGME buffers.
#ifndef GPGMEBRIDGE_OP_FIXTURE_H
#define GPGMEBRIDGE_OP_FIXTURE_H

#include "callback_peer.h"
#include "gpgmeutils.h"
#include "jni_guards.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

inline constexpr const char* kAlpha = "A0FF4590BB6122EDEF6E3C542D727CC768697734";
inline constexpr const char* kZulu = "23FD347A419429BACCD5E72D6BC4778054ACD246";

// An in-memory GPGME buffer holding a copy of text.
DataPtr buffer(const std::string& text = {});
// Everything in a buffer, read from its start.
std::string contents(gpgme_data_t dh);
// A file of tests/fixtures.
std::string fixture_text(const std::string& relative);

class DemoKeyringContext : public ::testing::Test {
protected:
    // Imports the demo keys (public: all; secret: Alpha and Zulu, passphrase "abc") into a home
    // whose agent caches nothing, so that every operation asks for the passphrase.
    void SetUp() override;
    void TearDown() override;

    gpgme_ctx_t ctx() const { return handle_to<gpgme_ctx_t>(handle); }
    // A key of the keyring; the fixture drops the reference at the end.
    gpgme_key_t key(const char* fpr);
    jlong handle_of(const DataPtr& dh) const { return _jlongFromPtr(dh.get()); }

    TempHome home{true};
    LocalFrame frame{256};
    jobject self = nullptr;
    jlong handle = 0;

private:
    std::vector<KeyPtr> keys_;
};

#endif
