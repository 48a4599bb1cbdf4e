// The key-management and encryption-option natives write nothing to standard output or error,
// on success and on failure; their effects are compared with gpg's listing in the Java suite.
#include "com_quillmar_gnupg_EncryptNative.h"
#include "com_quillmar_gnupg_KeyManagerNative.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes one newly created key through subkey, user ID, expiry, certification, owner trust and
// passphrase changes in a long test, then checks refusals in two short ones. The steps of the long
// test build on what earlier ones left in the keyring, so their order matters. Each native's
// exception is taken before the next native runs, and the long test judges the collected results
// only after both output captures are finished. Joe's key comes from the fixture's import and
// serves as the other party.
constexpr const char* kJoe = "ADAB7FCC1F4DE2616ECFA402AF82244F9CD9FD55";
// The bits sit where GPGME's key creation flags have them and add up to 1 + 4 + 128 + 8192 = 8325.
constexpr jint kCreate = 1 | 4 | (1 << 7) | (1 << 13);  // sign, certify, no passphrase, no expiry

class KeyManagerNatives : public HomeContext {
protected:
    KeyManagerNatives() : HomeContext({false, {"gpgme/pubkey-1.asc"}, 256}) {}


    // The pending exception's message; empty when none was raised.
    std::string outcome() {
        // Taking the exception means that a second call returns an empty string unless something
        // new was raised. The text starts with the class name, then the message, as in
        // "com.quillmar.gnupg.GnuPGException: 55: Invalid value".
        auto ex = take_exception();
        return ex ? ex->class_name + ": " + ex->message : "";
    }
};

TEST_F(KeyManagerNatives, EveryOperationRunsSilently) {
    JNIEnv* env = jni();
    // GoogleTest prints failures to standard output, so a check that failed while the captures run
    // would be counted as output of the natives. Results are therefore only stored until both
    // captures are finished.
    CapturedFd out(1);
    CapturedFd err(2);

    jstring made = Java_com_quillmar_gnupg_KeyManagerNative_createKey(
        env, nullptr, self, handle, env->NewStringUTF("Quiet <quiet@example.org>"), env->NewStringUTF("ed25519"), 0,
        kCreate);
    // The exception is taken before further JNI calls, most of which are not allowed while one is
    // pending. If creation failed, fpr stays empty, mine becomes 0 and the steps on the new key
    // are skipped.
    const std::string create_error = outcome();
    const std::string fpr = made ? utf8_of(made) : "";
    jlong mine = fpr.empty() ? 0 : _jlongFromPtr(key(fpr.c_str()));
    jlong joe = _jlongFromPtr(key(kJoe));

    std::vector<std::string> errors;
    DataPtr plain = buffer("text\n");
    DataPtr cipher = buffer();
    // Has to follow each native directly: it attaches whatever is pending to the given label, so a
    // skipped call would put the error under the next step's name.
    auto step = [&](const char* what) {
        const std::string e = outcome();
        if (!e.empty()) errors.push_back(std::string(what) + ": " + e);
    };
    if (mine != 0) {
        Java_com_quillmar_gnupg_KeyManagerNative_createSubkey(env, nullptr, self, handle, mine,
                                                             env->NewStringUTF("cv25519"), 3600, 2);
        step("subkey");
        Java_com_quillmar_gnupg_KeyManagerNative_userIdOperation(
            env, nullptr, self, handle, mine, com_quillmar_gnupg_KeyManagerNative_ADD_USER_ID,
            env->NewStringUTF("Second <second@example.org>"));
        step("add user ID");
        Java_com_quillmar_gnupg_KeyManagerNative_userIdOperation(
            env, nullptr, self, handle, mine, com_quillmar_gnupg_KeyManagerNative_PRIMARY_USER_ID,
            env->NewStringUTF("Second <second@example.org>"));
        step("primary user ID");
        // The second user ID was added and made primary first, so the key keeps a usable one when
        // the original is revoked.
        Java_com_quillmar_gnupg_KeyManagerNative_userIdOperation(
            env, nullptr, self, handle, mine, com_quillmar_gnupg_KeyManagerNative_REVOKE_USER_ID,
            env->NewStringUTF("Quiet <quiet@example.org>"));
        step("revoke user ID");
        Java_com_quillmar_gnupg_KeyManagerNative_setExpiry(env, nullptr, self, handle, mine, 86400, nullptr);
        step("expiry");
        jlongArray recipients = env->NewLongArray(1);
        env->SetLongArrayRegion(recipients, 0, 1, &joe);
        // The one step expected to fail, since Joe's key is not yet valid. It must stay ahead of
        // the certification below, which would change that.
        Java_com_quillmar_gnupg_EncryptNative_encrypt(env, nullptr, self, handle, recipients, 16 | 64, JNI_FALSE,
                                                     handle_of(plain), handle_of(cipher));
        step("encrypt, valid recipients required");
        // Joe is the key being certified and the new key signs, as only the new key has its secret
        // part here. The revocation that follows needs this certification to exist.
        Java_com_quillmar_gnupg_KeyManagerNative_certify(env, nullptr, self, handle, joe, mine, nullptr, 0, 1 << 9);
        step("certify");
        Java_com_quillmar_gnupg_KeyManagerNative_revokeCertification(env, nullptr, self, handle, joe, mine, nullptr);
        step("revoke certification");
        // Prompts and answers are parallel arrays: the answer at an index belongs to the prompt at
        // the same index, here "3" for edit_ownertrust.value.
        Java_com_quillmar_gnupg_KeyManagerNative_edit(env, nullptr, self, handle, joe, java_strings({"trust"}),
                                                     java_strings({"edit_ownertrust.value"}), java_strings({"3"}));
        step("owner trust");
        // The key was created without a passphrase, so the script holds just the new one. The
        // scripted object takes the place of self because the native turns to it for answers.
        jobject answers = scripted_context(std::vector<std::optional<std::string>>{"new passphrase"});
        Java_com_quillmar_gnupg_KeyManagerNative_changePassphrase(env, nullptr, answers, handle, mine);
        step("passphrase");

        jobject symmetric = scripted_context("pass");
        Java_com_quillmar_gnupg_EncryptNative_encrypt(env, nullptr, symmetric, handle, nullptr, 32, JNI_FALSE,
                                                     handle_of(plain), handle_of(cipher));
        step("symmetric");
    }
    // Failures raise and print nothing either.
    Java_com_quillmar_gnupg_KeyManagerNative_createKey(env, nullptr, self, handle,
                                                      env->NewStringUTF("Bad <bad@example.org>"),
                                                      env->NewStringUTF("no-such-algo"), 0, kCreate);
    const std::string bad_algorithm = outcome();
    // The same trust command as above, but with no answer prepared for its prompt, so the dialogue
    // has to end in an exception.
    Java_com_quillmar_gnupg_KeyManagerNative_edit(env, nullptr, self, handle, joe, java_strings({"trust"}),
                                                 java_strings({}), java_strings({}));
    const std::string astray = outcome();

    const std::string printed = out.finish();
    const std::string diagnosed = err.finish();
    EXPECT_EQ(create_error, "");
    ASSERT_FALSE(fpr.empty());
    // The count shows that nothing but the encryption step failed; the assertion after it guards
    // the access to errors[0].
    EXPECT_EQ(errors.size(), 1u);
    ASSERT_FALSE(errors.empty());
    // Joe's key is not valid before it is certified.
    EXPECT_NE(errors[0].find("encrypt, valid recipients required: com.quillmar.gnupg.GnuPGException"),
              std::string::npos)
        << errors[0];
    EXPECT_NE(bad_algorithm.find("GnuPGException"), std::string::npos) << bad_algorithm;
    EXPECT_NE(astray.find("GnuPGException"), std::string::npos) << astray;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(diagnosed, "");
}

TEST_F(KeyManagerNatives, ScriptedDialogueStopsAtAPromptItDoesNotKnow) {
    Java_com_quillmar_gnupg_KeyManagerNative_edit(jni(), nullptr, self, handle, _jlongFromPtr(key(kJoe)),
                                                 java_strings({"trust"}), java_strings({}), java_strings({}));
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    // The owner trust stays as it was.
    KeyPtr joe = find_key(kJoe);
    ASSERT_TRUE(joe);
    // A key struct keeps what was read at its lookup, so the check uses a key looked up after the
    // failed edit rather than an earlier handle.
    EXPECT_EQ(joe->owner_trust, GPGME_VALIDITY_UNKNOWN);
}

TEST_F(KeyManagerNatives, NullKeysAndUnknownFlagsAreRefused) {
    Java_com_quillmar_gnupg_KeyManagerNative_changePassphrase(jni(), nullptr, self, handle, 0);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // number is the bare code 55 without a source part, unlike 117440567, which is 7 * 16777216 +
    // 55.
    EXPECT_EQ(ex->message.rfind("55: ", 0), 0u) << ex->message;

    DataPtr plain = buffer("text\n");
    DataPtr cipher = buffer();
    // The recipients are null here too, yet the error is 55 and not the IllegalArgumentException
    // of the next call, so the unknown flag is refused first.
    Java_com_quillmar_gnupg_EncryptNative_encrypt(jni(), nullptr, self, handle, nullptr, 1 << 10, JNI_FALSE,
                                                 handle_of(plain), handle_of(cipher));
    ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message.rfind("55: ", 0), 0u) << ex->message;
    // Without recipients and without the symmetric flag, 32 in the long test, there is nothing to
    // encrypt to.
    Java_com_quillmar_gnupg_EncryptNative_encrypt(jni(), nullptr, self, handle, nullptr, 0, JNI_FALSE,
                                                 handle_of(plain), handle_of(cipher));
    ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.IllegalArgumentException");
}

}  // namespace
