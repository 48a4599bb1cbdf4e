// The six cryptographic operations on a real keyring, with passphrases answered by the scripted
// Java peer.
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the bridge's encrypt, decrypt, sign and verify natives and the two combined ones on
// in-memory buffers with demo keys. Keys and buffers cross into the bridge as bare pointers stored
// in longs; key_handles packs them without taking a reference, so the keys must outlive the
// operation. Passphrase requests go to the Java object on which the native was called, and its
// call count shows how often gpg asked. After an operation a test first collects the pending
// exception, then reads the output buffer and the result kept in the GPGME context.
jlongArray key_handles(const std::vector<gpgme_key_t>& keys) {
    jlongArray array = jni()->NewLongArray(static_cast<jsize>(keys.size()));
    std::vector<jlong> handles;
    for (gpgme_key_t k : keys) handles.push_back(_jlongFromPtr(k));
    jni()->SetLongArrayRegion(array, 0, static_cast<jsize>(handles.size()), handles.data());
    return array;
}

// Seeking by 0 from the current place reports the offset without moving it.
off_t position(const DataPtr& dh) { return gpgme_data_seek(dh.get(), 0, SEEK_CUR); }

// Message of the pending exception, or nullopt; the class must be GnuPGException.
std::optional<std::string> gnupg_error() {
    auto ex = take_exception();
    if (!ex) return std::nullopt;
    // EXPECT rather than ASSERT, because ASSERT cannot leave a function that returns a value. A
    // wrong class is recorded and the message still reaches the caller.
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    return ex->message;
}

// The wrappers leave any exception pending, so a caller must collect it with gnupg_error before
// the next native.
class CryptoOps : public DemoKeyringContext {
protected:
    void encrypt(const std::vector<gpgme_key_t>& to, const DataPtr& plain, const DataPtr& cipher) {
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(jni(), self, handle, key_handles(to),
                                                           handle_of(plain), handle_of(cipher));
    }
    void decrypt(const DataPtr& cipher, const DataPtr& plain) {
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(jni(), self, handle, handle_of(cipher),
                                                           handle_of(plain));
    }
    void sign(const DataPtr& plain, const DataPtr& signature) {
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpSign(jni(), self, handle, handle_of(plain),
                                                        handle_of(signature));
    }
    void verify(const DataPtr& signature, const DataPtr& plain) {
        // The tests pass their whole input as the signature, so the buffer for separately signed
        // text stays empty and is dropped on return.
        DataPtr signedtxt = buffer();
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpVerify(jni(), self, handle, handle_of(signature),
                                                          handle_of(signedtxt), handle_of(plain));
    }
    void add_signer(const char* fpr) {
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(jni(), self, handle, _jlongFromPtr(key(fpr)));
    }
    // The recipient list belongs to the context's latest decryption result and lasts until the
    // next operation, so count straight after decrypting.
    size_t decrypt_recipients() {
        size_t n = 0;
        for (gpgme_recipient_t r = gpgme_op_decrypt_result(ctx())->recipients; r; r = r->next) ++n;
        return n;
    }
};

TEST_F(CryptoOps, EncryptDecryptRoundTrips) {
    struct Case {
        const char* name;
        bool armor;
        bool text_mode;
        std::vector<const char*> recipients;
        std::string plain;
    };
    // The binary strings contain null bytes, so their lengths, 10 and 6, are given; without them
    // the second would be empty. Their carriage returns and line feeds would reveal a line-end
    // conversion while text mode is off.
    const Case cases[] = {
        {"armored text, one recipient", true, true, {kAlpha}, "Hello, recipient.\n"},
        {"binary data, two recipients", false, false, {kAlpha, kZulu}, std::string("\r\n\0\xff\x80 bin\r", 10)},
        {"armored binary data", true, false, {kZulu}, std::string("\0\r\n\r\n\x01", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpgme_set_armor(ctx(), c.armor);
        gpgme_set_textmode(ctx(), c.text_mode);
        std::vector<gpgme_key_t> to;
        for (const char* fpr : c.recipients) to.push_back(key(fpr));
        DataPtr plain = buffer(c.plain);
        DataPtr cipher = buffer();
        DataPtr decrypted = buffer();
        // The peer's counter runs on through the cases, so each case works from its own base. The
        // second case starts at 1: encryption leaves it there, decryption raises it to 2, and the
        // new request is the one at index 1.
        const int asked = peer_calls(self);
        encrypt(to, plain, cipher);
        ASSERT_EQ(gnupg_error(), std::nullopt);
        EXPECT_EQ(peer_calls(self), asked);  // encryption needs no passphrase
        EXPECT_EQ(contents(cipher.get()).rfind("-----BEGIN PGP MESSAGE-----", 0) == 0, c.armor);
        decrypt(cipher, decrypted);
        ASSERT_EQ(gnupg_error(), std::nullopt);
        EXPECT_TRUE(contents(decrypted.get()) == c.plain);
        // The message names each recipient, so two recipients count as 2 here although one secret
        // key, and thus one passphrase request, is enough to decrypt.
        EXPECT_EQ(decrypt_recipients(), c.recipients.size());
        ASSERT_EQ(peer_calls(self), asked + 1);
        EXPECT_NE(peer_hint(self, asked), std::nullopt);
        EXPECT_EQ(peer_flag(self, asked), 0);
    }
}

// GPGME's own test message, made by another GnuPG long ago.
TEST_F(CryptoOps, DecryptsForeignMessageAndReportsEachAnswer) {
    struct Case {
        const char* name;
        std::optional<const char*> answer;  // nullopt: the Java method throws
        bool null_answer;
        std::optional<std::string> error;
        const char* thrown_class;
    };
    // With neither an error nor a class the case must succeed. 67108875 is 4 * 16777216 + 11:
    // source gpg-agent, code "bad passphrase". 99 has source 0, so the number is the bare code for
    // a cancelled operation.
    const Case cases[] = {
        {"right passphrase", "abc", false, std::nullopt, nullptr},
        {"wrong passphrase", "abd", false, "67108875: Bad passphrase", nullptr},
        {"null answer", nullptr, true, "99: Operation cancelled", nullptr},
        {"throwing method", std::nullopt, false, std::nullopt, "java.lang.IllegalStateException"},
    };
    const std::string message = fixture_text("gpgme/cipher-1.asc");
    const std::string expected = fixture_text("gpgme/geheim.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalFrame frame;
        // The throwing case has no answer to script, so its peer is built with a filler text and
        // then set to throw. A null answer is a case of its own, in which the method returns
        // normally.
        jobject peer = scripted_context(c.null_answer ? nullptr : c.answer.value_or("unused"));
        if (!c.answer && !c.null_answer) script_throwing(peer, "user went away");
        DataPtr cipher = buffer(message);
        DataPtr plain = buffer();
        // Called on this case's peer instead of self, so the request and its count belong to this
        // case alone.
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(jni(), peer, handle, handle_of(cipher),
                                                           handle_of(plain));
        auto ex = take_exception();
        // An exception thrown by the Java method must come through with its own class and text,
        // not replaced by a GnuPGException for the failed decryption.
        if (c.thrown_class) {
            ASSERT_TRUE(ex.has_value());
            EXPECT_EQ(ex->class_name, c.thrown_class);
            EXPECT_EQ(ex->message, "user went away");
        } else if (c.error) {
            ASSERT_TRUE(ex.has_value());
            EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
            EXPECT_EQ(ex->message, *c.error);
        } else {
            // The message is evaluated only when the check fails, which is just when ex holds a
            // value.
            EXPECT_FALSE(ex.has_value()) << ex->message;
            EXPECT_EQ(contents(plain.get()), expected);
        }
        EXPECT_EQ(peer_calls(peer), 1);  // GnuPG 2.2 asks once, also after a wrong passphrase
    }
}

TEST_F(CryptoOps, ClearSignAndVerify) {
    // Signers stay in the context for later operations; without one, gpg would sign with its
    // default key.
    add_signer(kAlpha);
    DataPtr plain = buffer("Signed words.\n");
    DataPtr signature = buffer();
    sign(plain, signature);
    ASSERT_EQ(gnupg_error(), std::nullopt);
    EXPECT_EQ(peer_calls(self), 1);
    const std::string signed_text = contents(signature.get());
    EXPECT_EQ(signed_text.rfind("-----BEGIN PGP SIGNED MESSAGE-----", 0), 0u);

    DataPtr verified = buffer();
    verify(signature, verified);
    ASSERT_EQ(gnupg_error(), std::nullopt);
    EXPECT_EQ(contents(verified.get()), "Signed words.\n");
    // The result belongs to the context and is replaced by its next operation, so it is read
    // before the forged text is verified.
    gpgme_verify_result_t result = gpgme_op_verify_result(ctx());
    ASSERT_NE(result->signatures, nullptr);
    EXPECT_STREQ(result->signatures->fpr, kAlpha);

    std::string altered = signed_text;
    // Swaps six letters for six and leaves the armor untouched, so the input still parses and only
    // the signature check can fail: 7 * 16777216 + 8 = 117440520.
    altered.replace(altered.find("Signed words."), 6, "Forged");
    DataPtr forged = buffer(altered);
    DataPtr out = buffer();
    verify(forged, out);
    EXPECT_EQ(gnupg_error(), "117440520: Bad signature");

    DataPtr garbage = buffer("not a signature at all\n");
    verify(garbage, out);
    EXPECT_EQ(gnupg_error(), "117440570: No data");
}

TEST_F(CryptoOps, UnknownSignerRaisesItsStatus) {
    add_signer(kZulu);
    DataPtr plain = buffer("From Zulu.\n");
    DataPtr signature = buffer();
    sign(plain, signature);
    ASSERT_EQ(gnupg_error(), std::nullopt);

    // A home without keys: the same context now verifies where Zulu's public key is unknown. The
    // directory has to exist until the verification is over, so the object lives to the end of the
    // test.
    TempHome empty;
    jstring dir = jni()->NewStringUTF(empty.path().c_str());
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(jni(), self, handle, GPGME_PROTOCOL_OpenPGP,
                                                              nullptr, dir);
    DataPtr out = buffer();
    verify(signature, out);
    EXPECT_EQ(gnupg_error(), "9: No public key");
    // The text is delivered even though its signature could not be checked, so the exception is
    // what tells the caller not to rely on it.
    EXPECT_EQ(contents(out.get()), "From Zulu.\n");
}

TEST_F(CryptoOps, EncryptSignThenDecryptVerify) {
    add_signer(kAlpha);
    DataPtr plain = buffer("Sealed and signed.\n");
    DataPtr cipher = buffer();
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncryptSign(jni(), self, handle, key_handles({key(kZulu)}),
                                                           handle_of(plain), handle_of(cipher));
    ASSERT_EQ(gnupg_error(), std::nullopt);
    EXPECT_EQ(peer_calls(self), 1);  // Alpha's key for the signature

    DataPtr out = buffer();
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecryptVerify(jni(), self, handle, handle_of(cipher),
                                                             handle_of(out));
    ASSERT_EQ(gnupg_error(), std::nullopt);
    EXPECT_EQ(contents(out.get()), "Sealed and signed.\n");
    gpgme_verify_result_t result = gpgme_op_verify_result(ctx());
    ASSERT_NE(result->signatures, nullptr);
    EXPECT_STREQ(result->signatures->fpr, kAlpha);
    EXPECT_EQ(peer_calls(self), 2);  // Zulu's key for decryption

    // A message without a signature decrypts, and raises "No data": nothing was verified.
    DataPtr unsigned_cipher = buffer();
    // The same plain buffer was already read to its end by the first encryption. It gives its full
    // text again because the bridge rewinds its buffers before an operation; otherwise the
    // decrypted text below would be empty.
    encrypt({key(kAlpha)}, plain, unsigned_cipher);
    ASSERT_EQ(gnupg_error(), std::nullopt);
    DataPtr unsigned_out = buffer();
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecryptVerify(jni(), self, handle, handle_of(unsigned_cipher),
                                                             handle_of(unsigned_out));
    EXPECT_EQ(gnupg_error(), "58: No data");
    EXPECT_EQ(contents(unsigned_out.get()), "Sealed and signed.\n");
}

// Inputs in which gpg finds no signature and still succeeds, each made by gpg: verifying them
// must not read as a verified text.
TEST_F(CryptoOps, VerificationThatFindsNoSignatureRaisesNoData) {
    add_signer(kAlpha);
    DataPtr plain = buffer("Signed words.\n");
    DataPtr signature = buffer();
    sign(plain, signature);
    ASSERT_EQ(gnupg_error(), std::nullopt);
    // The text altered and the armor's checksum line replaced: gpg drops the damaged signature.
    std::string altered = contents(signature.get());
    altered.replace(altered.find("Signed words"), 12, "Signed w0rds");
    // In the armor only the checksum line starts with an equals sign, so the search finds the
    // newline before it and + 1 steps onto the sign. The replaced length runs to the next newline:
    // the sign and four characters, five in all, the same as the new text.
    const size_t checksum = altered.find("\n=") + 1;
    altered.replace(checksum, altered.find('\n', checksum) - checksum, "=AAAA");

    const std::string text_file = home.path() + "/text.txt", stored = home.path() + "/stored.asc";
    {
        std::FILE* f = std::fopen(text_file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("Signed words.\n", f);
        std::fclose(f);
    }
    // The input file is closed before gpg runs, so its buffered text has reached the disk.
    ASSERT_EQ(home.gpg("--store -a -o " + stored + " " + text_file), 0);  // a literal packet alone
    std::string stored_text;
    {
        std::FILE* f = std::fopen(stored.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) stored_text.append(chunk, n);
        std::fclose(f);
    }
    DataPtr cipher = buffer();
    encrypt({key(kAlpha)}, plain, cipher);
    ASSERT_EQ(gnupg_error(), std::nullopt);

    const std::pair<const char*, std::string> cases[] = {
        {"altered text, checksum replaced", altered},
        {"literal data of gpg --store", stored_text},
        {"an encrypted message", contents(cipher.get())},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        DataPtr in = buffer(input), out = buffer();
        verify(in, out);
        const std::optional<std::string> error = gnupg_error();
        ASSERT_TRUE(error.has_value());
        // stoul stops at the colon, and gpg_err_code drops the source, so 58 and 117440570 (7 *
        // 16777216 + 58) both pass. What counts is the code, not which component reported it.
        EXPECT_EQ(gpg_err_code(static_cast<gpgme_error_t>(std::stoul(*error))), GPG_ERR_NO_DATA) << *error;
        EXPECT_NE(error->find(": No data"), std::string::npos) << *error;
    }
}

// Serves by its address: the tests compare it with the callback found in a context. It supplies no
// passphrase and would end a request with an error.
gpgme_error_t sentinel_cb(void*, const char*, const char*, int, int) { return GPG_ERR_GENERAL; }

TEST_F(CryptoOps, EmptyOrNullRecipientsDoNothing) {
    for (bool null_array : {false, true}) {
        SCOPED_TRACE(null_array ? "null array" : "empty array");
        for (bool with_signature : {false, true}) {
            SCOPED_TRACE(with_signature ? "encrypt and sign" : "encrypt");
            int marker = 0;
            gpgme_set_passphrase_cb(ctx(), sentinel_cb, &marker);
            DataPtr plain = buffer("abcdef");
            DataPtr cipher = buffer("xyz");
            // Offsets other than 0 make a rewind visible: it would turn the 3 and the 2 into 0.
            gpgme_data_seek(plain.get(), 3, SEEK_SET);
            gpgme_data_seek(cipher.get(), 2, SEEK_SET);
            jlongArray none = null_array ? nullptr : key_handles({});
            if (with_signature)
                Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncryptSign(jni(), self, handle, none,
                                                                       handle_of(plain), handle_of(cipher));
            else
                Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(jni(), self, handle, none,
                                                                   handle_of(plain), handle_of(cipher));
            EXPECT_FALSE(take_exception().has_value());
            EXPECT_EQ(position(plain), 3);
            EXPECT_EQ(position(cipher), 2);
            EXPECT_EQ(contents(cipher.get()), "xyz");
            // Encrypt-and-sign installed the callback first (and took it away on return); plain
            // encryption leaves the context's callback alone.
            gpgme_passphrase_cb_t cb = nullptr;
            void* hook = nullptr;
            gpgme_get_passphrase_cb(ctx(), &cb, &hook);
            EXPECT_EQ(cb == sentinel_cb, !with_signature);
            EXPECT_EQ(hook == &marker, !with_signature);
        }
    }
}

TEST_F(CryptoOps, FailingRewindStopsBeforeLaterBuffersAndTheOperation) {
    DataPtr cipher = buffer("xyz");
    gpgme_data_seek(cipher.get(), 2, SEEK_SET);
    // An empty DataPtr gives a null buffer, whose rewind fails. The plain buffer comes before the
    // cipher, so the cipher must still stand at 2. The error is 7 * 16777216 + 32768 + 48 =
    // 117473328, where 32768 marks a system error.
    encrypt({key(kAlpha)}, DataPtr(), cipher);
    auto message = gnupg_error();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, "117473328: Invalid argument");  // EINVAL for the missing buffer
    EXPECT_EQ(position(cipher), 2);
    EXPECT_EQ(contents(cipher.get()), "xyz");
}

// The list of millions of keys would overflow the thread's stack if it lived there.
TEST_F(CryptoOps, MillionsOfRecipientHandlesFitOnTheHeap) {
    // 4194304 handles of 8 bytes take 32 MiB, well above the 8 MiB that is a common limit for a
    // thread's stack.
    constexpr jsize kCount = 4 * 1024 * 1024;
    jlongArray many = jni()->NewLongArray(kCount);
    ASSERT_NE(many, nullptr);
    const jlong first = _jlongFromPtr(key(kAlpha));
    jni()->SetLongArrayRegion(many, 0, 1, &first);  // then zeros: GPGME's list ends after Alpha
    DataPtr plain = buffer("to Alpha only\n");
    DataPtr cipher = buffer();
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(jni(), self, handle, many, handle_of(plain),
                                                       handle_of(cipher));
    ASSERT_EQ(gnupg_error(), std::nullopt);
    DataPtr out = buffer();
    decrypt(cipher, out);
    ASSERT_EQ(gnupg_error(), std::nullopt);
    EXPECT_EQ(contents(out.get()), "to Alpha only\n");
    EXPECT_EQ(decrypt_recipients(), 1u);
}

// The hook is the installing native's local reference; once that native has returned, no
// passphrase request of the context may reach it.
TEST_F(CryptoOps, CallbackLeavesTheContextWithTheInstallingNative) {
    // Kept for the comparison below: the decrypt native must put back the pinentry mode it found.
    const gpgme_pinentry_mode_t mode = gpgme_get_pinentry_mode(ctx());
    DataPtr plain = buffer("once\n");
    DataPtr cipher = buffer();
    encrypt({key(kAlpha)}, plain, cipher);
    ASSERT_EQ(gnupg_error(), std::nullopt);
    {
        LocalFrame inner;
        // A second local reference to the same Java object: it dies with the inner frame, while
        // the requests still count on self. A hook left in the context would then be a dead
        // reference.
        jobject short_lived = jni()->NewLocalRef(self);
        DataPtr out = buffer();
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(jni(), short_lived, handle, handle_of(cipher),
                                                           handle_of(out));
        ASSERT_EQ(gnupg_error(), std::nullopt);
        EXPECT_EQ(contents(out.get()), "once\n");
    }
    EXPECT_EQ(peer_calls(self), 1);
    // Both start with values that are not null, so the nulls expected below must have been written
    // by gpgme_get_passphrase_cb.
    gpgme_passphrase_cb_t cb = sentinel_cb;
    void* hook = &cb;
    gpgme_get_passphrase_cb(ctx(), &cb, &hook);
    EXPECT_EQ(cb, nullptr);
    EXPECT_EQ(hook, nullptr);
    EXPECT_EQ(gpgme_get_pinentry_mode(ctx()), mode);

    // A passphrase request of an operation that installs nothing, in loopback mode so that no
    // pinentry can come up: it fails without reaching Java.
    gpgme_set_pinentry_mode(ctx(), GPGME_PINENTRY_MODE_LOOPBACK);
    DataPtr out = buffer();
    EXPECT_NE(gpgme_op_decrypt(ctx(), cipher.get(), out.get()), 0u);
    EXPECT_EQ(peer_calls(self), 1);
    EXPECT_FALSE(take_exception().has_value());
}

}  // namespace
