// No passphrase reaches standard output or standard error: not through the key-edit transcript
// of two passphrase changes, not through signing and decrypting with protected keys (also with a
// wrong passphrase), not through a key generation whose parameters carry one. (That the
// callback's own copy of a passphrase is wiped is shown in test_passphrase_wipe.cpp.)
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kFirst = "Zq8-first-secret-Xy";
constexpr const char* kSecond = "Wv3-second-secret-Pp";
constexpr const char* kGenerated = "Gk7-generated-secret-Qq";

class Secrets : public DemoKeyringContext {
protected:
    void change(jlong key, const char* from, const char* to) {
        LocalFrame f;
        jobject peer = scripted_context({std::string(from), std::string(to)});
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpChangePassphrase(jni(), peer, handle, key);
        auto ex = take_exception();
        EXPECT_FALSE(ex.has_value()) << ex->message;
    }
    // Clear-signs with the key; the exception's class, empty when it worked.
    std::string sign_with(jlong key, const char* passphrase) {
        LocalFrame f;
        jobject peer = scripted_context(passphrase);
        gpgme_signers_clear(ctx());
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(jni(), peer, handle, key);
        DataPtr plain = buffer("text\n"), signature = buffer();
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpSign(jni(), peer, handle, handle_of(plain), handle_of(signature));
        auto ex = take_exception();
        return ex ? ex->class_name : std::string();
    }
};

TEST_F(Secrets, NoPassphraseAppearsOnStandardOutputOrError) {
    ASSERT_EQ(home.gpg("--quick-gen-key 'Secret Keeper <keeper@example.org>' ed25519 sign never"), 0);
    gpgme_key_t k = nullptr;
    ASSERT_EQ(gpgme_get_key(ctx(), "keeper@example.org", &k, 1), 0u);
    const std::string fpr = k->subkeys->fpr;
    gpgme_key_unref(k);
    const jlong keeper = _jlongFromPtr(key(fpr.c_str()));

    std::string out, err;
    {
        CapturedFd captured_out(1), captured_err(2);
        change(keeper, "abc", kFirst);
        change(keeper, kFirst, kSecond);
        EXPECT_EQ(sign_with(keeper, kSecond), "");
        EXPECT_EQ(sign_with(keeper, kFirst), "com.quillmar.gnupg.GnuPGException");

        LocalFrame f;
        jobject peer = scripted_context("abc");
        DataPtr cipher = buffer(fixture_text("gpgme/cipher-1.asc")), plain = buffer();
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(jni(), peer, handle, handle_of(cipher), handle_of(plain));
        EXPECT_FALSE(take_exception().has_value());
        EXPECT_EQ(contents(plain.get()), fixture_text("gpgme/geheim.txt"));

        const std::string params =
            std::string("<GnupgKeyParms format=\"internal\">\nKey-Type: EDDSA\nKey-Curve: ed25519\n") +
            "Name-Real: Generated Secret\nExpire-Date: 0\nPassphrase: " + kGenerated + "\n</GnupgKeyParms>\n";
        jstring p = jni()->NewStringUTF(params.c_str());
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(jni(), peer, handle, p);
        EXPECT_FALSE(take_exception().has_value());
        err = captured_err.finish();
        out = captured_out.finish();
    }
    // The transcript ran (so the check below looked at something) ...
    EXPECT_NE(out.find("[-- Command: passwd --]"), std::string::npos) << out;
    EXPECT_NE(out.find("[-- Last response --]"), std::string::npos);
    // ... and holds none of the passphrases.
    for (const char* secret : {kFirst, kSecond, kGenerated}) {
        EXPECT_EQ(out.find(secret), std::string::npos) << secret << " on standard output";
        EXPECT_EQ(err.find(secret), std::string::npos) << secret << " on standard error";
    }
    std::printf("secrets: %zu bytes of standard output and %zu of standard error hold no passphrase\n", out.size(),
                err.size());
}

}  // namespace
