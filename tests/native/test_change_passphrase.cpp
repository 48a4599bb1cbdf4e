// Changing a key's passphrase through the key-edit dialogue, on a real protected key.
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kNewPassphrase = "new-Secret-42";

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ChangePassphrase : public DemoKeyringContext {
protected:
    // A key of one primary part with passphrase "abc": GnuPG asks for the old and the new
    // passphrase once per key part, and this home's agent caches nothing.
    void SetUp() override {
        DemoKeyringContext::SetUp();
        ASSERT_EQ(home.gpg("--quick-gen-key 'Change Me <change@example.org>' ed25519 sign never"), 0);
        gpgme_key_t k = nullptr;
        ASSERT_EQ(gpgme_op_keylist_start(ctx(), "change@example.org", 1), 0u);
        ASSERT_EQ(gpgme_op_keylist_next(ctx(), &k), 0u);
        gpgme_op_keylist_end(ctx());
        fpr = k->subkeys->fpr;
        gpgme_key_unref(k);
    }

    // Runs the change with a peer answering the given passphrases; returns standard output.
    std::string change(const std::vector<std::optional<std::string>>& answers, jlong key_handle) {
        peer = scripted_context(answers);
        CapturedFd out(1);
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpChangePassphrase(jni(), peer, handle, key_handle);
        return out.finish();
    }
    // Clear-signs with the key, answering with passphrase; the error message or nullopt.
    std::optional<std::string> sign_with(const char* passphrase) {
        LocalFrame frame;
        jobject signer = scripted_context(passphrase);
        gpgme_signers_clear(ctx());
        gpgme_signers_add(ctx(), key(fpr.c_str()));
        DataPtr plain = buffer("text\n");
        DataPtr signature = buffer();
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpSign(jni(), signer, handle, handle_of(plain),
                                                        handle_of(signature));
        auto ex = take_exception();
        if (ex) return ex->message;
        return std::nullopt;
    }

    jobject peer = nullptr;
    std::string fpr;
};

TEST_F(ChangePassphrase, NewPassphraseSignsAndTheOldOneNoLonger) {
    const std::string transcript = change({"abc", kNewPassphrase}, _jlongFromPtr(key(fpr.c_str())));
    ASSERT_FALSE(take_exception().has_value());
    // The old and the new passphrase, each asked once; GnuPG 2.2 gives neither hint nor info.
    ASSERT_EQ(peer_calls(peer), 2);
    EXPECT_EQ(peer_hint(peer, 0), std::nullopt);
    EXPECT_EQ(peer_info(peer, 1), std::nullopt);

    EXPECT_EQ(transcript.rfind("[-- Response --]\n", 0), 0u);
    const size_t passwd = transcript.find("[-- Code: 49, keyedit.prompt --]\n[-- Command: passwd --]\n");
    const size_t save = transcript.find("[-- Code: 49, keyedit.prompt --]\n[-- Command: save --]\n");
    const size_t last = transcript.find("[-- Last response --]\n");
    ASSERT_NE(passwd, std::string::npos) << transcript;
    ASSERT_NE(save, std::string::npos) << transcript;
    ASSERT_NE(last, std::string::npos) << transcript;
    EXPECT_LT(passwd, save);
    EXPECT_LT(save, last);
    EXPECT_EQ(count(transcript, "[-- Response --]\n"), count(transcript, "[-- Code: "));
    EXPECT_EQ(count(transcript, "[-- Command: "), 2u);
    EXPECT_EQ(count(transcript, "[-- Last response --]\n"), 1u);
    EXPECT_NE(transcript.find(fpr, last), std::string::npos);  // the engine's listing of the key
    EXPECT_EQ(transcript.find(kNewPassphrase), std::string::npos);
    EXPECT_EQ(transcript.find("abc"), std::string::npos);

    EXPECT_EQ(sign_with(kNewPassphrase), std::nullopt);
    EXPECT_EQ(sign_with("abc"), "67108875: Bad passphrase");

    // Two prompts brought the counter back: a second change asks for the change again.
    const std::string again = change({kNewPassphrase, "abc"}, _jlongFromPtr(key(fpr.c_str())));
    ASSERT_FALSE(take_exception().has_value());
    EXPECT_LT(again.find("[-- Command: passwd --]"), again.find("[-- Command: save --]"));
    EXPECT_EQ(sign_with("abc"), std::nullopt);
}

// The engine does not report a wrong old passphrase; the key just keeps its passphrase.
TEST_F(ChangePassphrase, WrongOldPassphraseChangesNothing) {
    change({"not-the-passphrase", kNewPassphrase}, _jlongFromPtr(key(fpr.c_str())));
    take_exception();
    EXPECT_EQ(sign_with("abc"), std::nullopt);
    EXPECT_EQ(sign_with(kNewPassphrase), "67108875: Bad passphrase");
}

TEST_F(ChangePassphrase, FailuresRaiseAndEndTheTranscriptEarly) {
    // No key at all never reaches GPGME.
    std::string transcript = change({"abc"}, 0);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message, "55: Invalid value");
    EXPECT_EQ(transcript, "");

    // The CMS engine has no key edit: the edit itself fails. (A missing gpg binary or a key
    // unknown to the keyring would not do: GPGME reports those edits as successful.)
    gpgme_key_t key_of_alpha = key(kAlpha);
    ASSERT_EQ(gpgme_set_protocol(ctx(), GPGME_PROTOCOL_CMS), 0u);
    // The CMS engine has a home of its own: the test's, never the user's ~/.gnupg.
    ASSERT_EQ(gpgme_ctx_set_engine_info(ctx(), GPGME_PROTOCOL_CMS, nullptr, home.path().c_str()), 0u);
    transcript = change({"abc"}, _jlongFromPtr(key_of_alpha));
    ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message, "117440581: Not implemented");
    EXPECT_EQ(transcript.find("[-- Last response --]"), std::string::npos);
}

}  // namespace
