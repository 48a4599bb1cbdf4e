// The natives of signing, verification, decryption and encryption: the arguments they refuse
// before the engine runs, that signers given for one call leave the context's own signers in
// place, that they write nothing, and that a refused message gets the same verdict on every run.
#include "com_quillmar_gnupg_EncryptNative.h"
#include "com_quillmar_gnupg_MessageNative.h"
#include "com_quillmar_gnupg_SignNative.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the JNI entry points for signing, verification, decryption and encryption directly and
// judges them by what they leave behind: the pending Java exception, the output buffers, the
// context's signer list and the captured standard streams. The natives take the context, keys and
// data objects as jlong handles, so the helpers turn GPGME pointers into handles and read Java
// results back as text. Failures arrive as pending exceptions, so a test takes the exception
// before it looks at anything else. pending_engine_reason has to run before take_exception, since
// it reads the exception that the latter removes.
class MessageNatives : public HomeContext {
protected:
    MessageNatives() : HomeContext({.imports = {"gpgme/pubdemo.asc", "gpgme/secdemo.asc"}}) {}
    // This object is the self passed to the natives; it answers passphrase requests with the demo
    // passphrase, so no prompt is needed.
    jobject make_self() override { return scripted_context(kDemoPassphrase); }

    // The array carries bare pointer values and takes no GPGME reference, so the keys must stay
    // alive until the native returns. An empty list gives a zero-length array, not null, which is
    // what the case without recipients needs.
    jlongArray handles(std::initializer_list<gpgme_key_t> keys) {
        jlongArray array = jni()->NewLongArray(static_cast<jsize>(keys.size()));
        jsize i = 0;
        for (gpgme_key_t k : keys) {
            const jlong h = _jlongFromPtr(k);
            jni()->SetLongArrayRegion(array, i++, 1, &h);
        }
        return array;
    }

    // The engine reason of the pending GnuPGException, which stays pending; empty for none.
    std::string pending_engine_reason() {
        LocalRef<jthrowable> pending(jni(), jni()->ExceptionOccurred());
        if (pending.get() == nullptr) return {};
        // JNI permits hardly any calls while an exception is pending, so it is cleared before the
        // method lookup. The local reference keeps the throwable alive until it is thrown again
        // below.
        jni()->ExceptionClear();
        jmethodID get = method_of(pending.get(), "getEngineReason", "()Ljava/lang/String;");
        LocalRef<jstring> reason(jni(), static_cast<jstring>(jni()->CallObjectMethod(pending.get(), get)));
        // The check comes before the clear, which would erase the answer, and the clear comes
        // before utf8_of, which needs a usable environment.
        const bool raised = jni()->ExceptionCheck();
        jni()->ExceptionClear();
        const std::string text = raised ? "(getEngineReason raised)" : reason.get() ? utf8_of(reason.get()) : "";
        jni()->Throw(pending.get());
        return text;
    }

    // The primary fingerprints of the good signatures' keys in a Verification.
    std::string signers_of(jobject verification) {
        jmethodID good = method_of(verification, "getGoodSignatures", "()Ljava/util/List;");
        jobject list = jni()->CallObjectMethod(verification, good);
        // A result is not usable once the call has raised. The bracketed texts can't equal a
        // fingerprint, so the caller's comparison fails and names the step that raised.
        if (jni()->ExceptionCheck()) return "(getGoodSignatures raised)";
        jmethodID size = method_of(list, "size", "()I");
        jmethodID get = method_of(list, "get", "(I)Ljava/lang/Object;");
        std::string text;
        const jint n = jni()->CallIntMethod(list, size);
        if (jni()->ExceptionCheck()) return "(size raised)";
        for (jint i = 0; i < n; ++i) {
            jobject sig = jni()->CallObjectMethod(list, get, i);
            if (jni()->ExceptionCheck()) return "(get raised)";
            jmethodID primary = method_of(sig, "getPrimaryKeyFingerprint", "()Ljava/lang/String;");
            jstring fpr = static_cast<jstring>(jni()->CallObjectMethod(sig, primary));
            if (jni()->ExceptionCheck()) return "(getPrimaryKeyFingerprint raised)";
            // Fingerprints are joined by a space, so two good signatures give "A B". Comparing the
            // text with a single fingerprint therefore also demands that there is exactly one.
            if (!text.empty()) text += ' ';
            text += utf8_of(fpr);
        }
        return text;
    }
};

TEST_F(MessageNatives, RefusedArgumentsRaiseBeforeTheEngineRuns) {
    DataPtr in = buffer("text\n"), out = buffer(), other = buffer();
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* exception;
        const char* message_start;
    };
    const Case cases[] = {
        {"verify with both signed data and output",
         [&] {
             Java_com_quillmar_gnupg_MessageNative_verify(jni(), nullptr, self, handle, handle_of(in), handle_of(other),
                                                          handle_of(out), JNI_TRUE);
         },
         "com.quillmar.gnupg.GnuPGException", "55: "},
        {"verify with neither",
         [&] {
             Java_com_quillmar_gnupg_MessageNative_verify(jni(), nullptr, self, handle, handle_of(in), 0, 0, JNI_TRUE);
         },
         "com.quillmar.gnupg.GnuPGException", "55: "},
        {"sign in an unknown mode",
         [&] {
             // GPGME's normal, detached and clear modes are 0, 1 and 2, so 3 is the first value
             // past them.
             Java_com_quillmar_gnupg_SignNative_sign(jni(), nullptr, self, handle, nullptr, 3, nullptr, nullptr,
                                                     nullptr, nullptr, handle_of(in), handle_of(out));
         },
         "com.quillmar.gnupg.GnuPGException", "55: "},
        {"encrypt to nobody",
         [&] {
             Java_com_quillmar_gnupg_EncryptNative_encrypt(jni(), nullptr, self, handle, handles({}),
                                                           GPGME_ENCRYPT_ALWAYS_TRUST, JNI_FALSE, handle_of(in),
                                                           handle_of(out));
         },
         "java.lang.IllegalArgumentException", ""},
        {"decrypt without a context",
         [&] {
             Java_com_quillmar_gnupg_MessageNative_decrypt(jni(), nullptr, self, 0, handle_of(in), handle_of(out),
                                                           JNI_FALSE);
         },
         "java.lang.NullPointerException", "context"},
    };
    for (const Case& c : cases) {
        c.call();
        auto e = take_exception();
        ASSERT_TRUE(e.has_value()) << c.name;
        EXPECT_EQ(e->class_name, c.exception) << c.name;
        // With position 0, rfind tries the start of the message and nothing further, so this is a
        // prefix test: "155: x" against "55: " gives npos, not 1.
        EXPECT_EQ(e->message.rfind(c.message_start, 0), 0u) << c.name << ": " << e->message;
        // The cases share this output buffer, so bytes written by one refused call would also fail
        // the cases after it.
        EXPECT_EQ(contents(out.get()), "") << c.name;
    }
}

TEST_F(MessageNatives, SignersGivenForOneCallLeaveTheContextsSignersInPlace) {
    gpgme_key_t alpha = key(kAlpha);
    gpgme_key_t zulu = key(kZulu);
    ASSERT_EQ(gpgme_signers_add(ctx(), alpha), 0u);

    DataPtr in = buffer("signed text\n"), signature = buffer();
    CapturedFd out(1), err(2);
    Java_com_quillmar_gnupg_SignNative_sign(jni(), nullptr, self, handle, handles({zulu}), GPGME_SIG_MODE_DETACH,
                                            nullptr, nullptr, nullptr, nullptr, handle_of(in), handle_of(signature));
    ASSERT_FALSE(take_exception().has_value());
    // A native that cleared the list without restoring it would leave 0 signers here, and one that
    // merely added its own would leave 2.
    ASSERT_EQ(gpgme_signers_count(ctx()), 1u);
    // gpgme_signers_enum returns a new reference, which KeyPtr takes over.
    KeyPtr kept(gpgme_signers_enum(ctx(), 0));
    EXPECT_STREQ(kept->subkeys->fpr, kAlpha);

    // For a detached signature the signature goes first and the signed text second; the output
    // handle is 0 because the two exclude each other.
    jobject verification = Java_com_quillmar_gnupg_MessageNative_verify(
        jni(), nullptr, self, handle, handle_of(signature), handle_of(in), 0, JNI_TRUE);
    ASSERT_FALSE(take_exception().has_value());
    // The capture spans both signing and verification, so output from either native would show up
    // here.
    EXPECT_EQ(out.finish(), "");
    EXPECT_EQ(err.finish(), "");
    ASSERT_NE(verification, nullptr);
    // Zulu alone shows that the signers given for the call replaced alpha for that signature and
    // were not added to it.
    EXPECT_EQ(signers_of(verification), kZulu);
}

TEST_F(MessageNatives, TamperedMessageFailsAlikeEveryTime) {
    // One letter changed in the armor: gpg refuses the input before it decrypts anything, says why
    // on its standard error only ("CRC error") and ends. GPGME's "No data" and that line are the
    // verdict, however the engine's descriptors happen to close.
    std::string cipher = fixture_text("gpgme/cipher-2.asc");
    const size_t at = cipher.find("QaSrToKjPbaZ");
    // If the fixture lost this text, npos + 2 would wrap around to 1 and the change would hit the
    // armor's header line instead of its data.
    ASSERT_NE(at, std::string::npos);
    cipher[at + 2] = 'X';
    // The order in which the engine's descriptors close can differ between runs, so a verdict that
    // depended on it would need many runs to show.
    for (int i = 0; i < 200; ++i) {
        // Local references made in a run are released with its frame; otherwise they would pile up
        // over 200 runs.
        LocalFrame run_frame(16);
        DataPtr in = buffer(cipher), out = buffer();
        Java_com_quillmar_gnupg_MessageNative_decrypt(jni(), nullptr, self, handle, handle_of(in), handle_of(out),
                                                      JNI_FALSE);
        const std::string reason = pending_engine_reason();
        auto e = take_exception();
        ASSERT_TRUE(e.has_value()) << "run " << i;
        // The number is a gpg_error_t with its source in the top byte: 7 * 16777216 + 58 =
        // 117440570, where 7 is GPGME and 58 is "No data".
        ASSERT_EQ(e->message, "117440570: No data") << "run " << i << ": " << reason;
        ASSERT_NE(reason.find("gpg: CRC error"), std::string::npos) << "run " << i << ": " << reason;
    }
}

}  // namespace
