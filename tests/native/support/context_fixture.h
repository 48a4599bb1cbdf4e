// The context on a throwaway GnuPG home that the native tests share, and the GPGME buffers they
// hand to it. This one header brings the whole native test support with it.
#ifndef GPGMEBRIDGE_CONTEXT_FIXTURE_H
#define GPGMEBRIDGE_CONTEXT_FIXTURE_H

#include "bridge_session.h"
#include "callback_peer.h"
#include "contents.h"
#include "demo_keys.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "recording_env.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// An in-memory GPGME buffer holding a copy of bytes; a new empty one for none.
DataPtr buffer(const std::string& bytes = {});

// What a HomeContext's home holds before the context is made.
struct HomeSetup {
    bool no_cache = false;              // the agent caches no passphrase: every operation asks
    std::vector<const char*> imports;   // files of tests/fixtures, imported with gpg
    jint local_refs = 64;               // capacity of the test's local frame
};

// A context of the bridge (gpgmeNew) whose Java object is `self`, set to a TempHome of its own
// (gpgmeCtxSetEngineInfo), released at the end of the test.
class HomeContext : public ::testing::Test {
protected:
    explicit HomeContext(const HomeSetup& setup = {});
    void SetUp() override;
    void TearDown() override;
    // The context's Java object; by default a GnuPGContext made without a constructor.
    virtual jobject make_self();

    gpgme_ctx_t ctx() const { return handle_to<gpgme_ctx_t>(handle); }
    static jlong handle_of(const DataPtr& dh) { return _jlongFromPtr(dh.get()); }
    // The key with that fingerprint, or null when the keyring (or its secret part) lacks it.
    KeyPtr find_key(const char* fpr, bool secret = false) const;
    // A key that must be in the keyring; the fixture drops the reference at the end.
    gpgme_key_t key(const char* fpr);
    // The natives on this context, driven the way the Java classes drive them.
    BridgeSession& session() { return *session_; }

    TempHome home;
    LocalFrame frame;
    jobject self = nullptr;
    jlong handle = 0;

private:
    std::vector<const char*> imports_;
    std::unique_ptr<BridgeSession> session_;
    std::vector<KeyPtr> keys_;
};

// An empty keyring whose agent caches passphrases.
class KeyringContext : public HomeContext {};

// GPGME's demo keys (public: all; secret: Alpha and Zulu) in a home whose agent caches nothing,
// so that every operation asks; the Java object is a scripted passphrase peer answering "abc".
class DemoKeyringContext : public HomeContext {
protected:
    DemoKeyringContext() : HomeContext({true, {"gpgme/pubdemo.asc", "gpgme/secdemo.asc"}, 256}) {}
    jobject make_self() override { return scripted_context(kDemoPassphrase); }
};

#endif
