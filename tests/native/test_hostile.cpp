// Hostile and broken input, as a table: every case must end in a clear Java exception or a
// neutral result (0, null, nothing), never in a crash, and in the outcome the table allows. The
// cases run in one process (under the sanitizers in their build); the counts are printed.
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "com_quillmar_gnupg_GnuPGData.h"
#include "com_quillmar_gnupg_GnuPGGenkeyResult.h"
#include "com_quillmar_gnupg_GnuPGKey.h"
#include "com_quillmar_gnupg_GnuPGSignature.h"
#include "context_fixture.h"
#include "engine/key_edit.h"
#include "engine/passphrase_callback.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Outcome names as the tables use them. An exception is known by its dotted class name, and
// "neutral" is no such name, so the two kinds cannot be confused.
constexpr const char* kNpe = "java.lang.NullPointerException";
constexpr const char* kGnuPG = "com.quillmar.gnupg.GnuPGException";
constexpr const char* kNeutral = "neutral";
constexpr const char* kIae = "java.lang.IllegalArgumentException";
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMany = 200000;  // every allocation is slow under the sanitizer
#else
// Sets the size of the largest inputs. An array of 2000000 handles takes 16000000 bytes, and the
// stream test uses a twentieth of the number, 100000 reads.
constexpr int kMany = 2000000;
#endif

// The same seed gives the same bytes in every run, because the output of mt19937 is fixed by the
// C++ standard, so a failure can be repeated. Only the low 8 bits of each number are kept.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen());
    return out;
}

// A Java string with every char from U+0001 to U+00FF (modified UTF-8 keeps U+0000 out).
jstring every_byte_value() {
    // Holds 255 chars. In UTF-8 the first 127 take one byte and the other 128 take two, 383 bytes
    // in all, so code that sizes a buffer by the char count comes out short. The counter is wider
    // than a byte, which lets it pass 0xFF and end the loop.
    std::u16string chars;
    for (char16_t c = 1; c <= 0xFF; ++c) chars.push_back(c);
    return jni()->NewString(reinterpret_cast<const jchar*>(chars.data()), static_cast<jsize>(chars.size()));
}

// "a", NUL, "b".
jstring with_nul() {
    // NewString takes a length, so the zero in the middle becomes part of the text; NewStringUTF
    // reads a C string and would stop there.
    const jchar chars[] = {'a', 0, 'b'};
    return jni()->NewString(chars, 3);
}

// Creates an object by its class name in slash form. The two ints are passed only when sig differs
// from "()V", so another signature has to take exactly two ints. The returned local reference is
// left to the caller's frame.
jobject new_stream(const char* cls, const char* sig = "()V", int a = 0, int b = 0) {
    JNIEnv* env = jni();
    jclass c = env->FindClass(cls);
    jobject o = std::string(sig) == "()V" ? env->NewObject(c, env->GetMethodID(c, "<init>", sig))
                                           : env->NewObject(c, env->GetMethodID(c, "<init>", sig), a, b);
    env->DeleteLocalRef(c);
    return o;
}

// One row of a table. run leaves its Java exception pending for run_table to collect; a row that
// may end in more than one way lists each permitted outcome.
struct Case {
    std::string name;
    std::vector<std::string> allowed;  // exception class names, or kNeutral
    std::function<void()> run;
};

// Holds a handle to the key Alpha for the whole test, so that a case can break one argument and
// still pass a real key in another.
class Hostile : public DemoKeyringContext {
protected:
    void SetUp() override {
        DemoKeyringContext::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code would go on to use a session that may not exist.
        if (HasFatalFailure()) return;
        alpha = s().key(kAlpha);
        ASSERT_NE(alpha, 0);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when alpha is still 0. The key is released
        // before the base class takes the session down.
        if (alpha) s().unref(alpha);
        DemoKeyringContext::TearDown();
    }
    BridgeSession& s() { return session(); }

    // Runs every case and checks its outcome; returns the outcome counts.
    void run_table(const std::vector<Case>& cases) {
        // Counts by outcome name; the map keeps the names sorted, so the printed summary has the
        // same order in every run.
        std::map<std::string, int> outcomes;
        for (const Case& c : cases) {
            // A frame for each case frees the streams, strings and arrays it created. A single
            // frame around the loop would let them pile up over the whole table.
            LocalFrame frame(256);
            c.run();
            std::string outcome = kNeutral;
            // Taking the exception also clears the way for the next case, which must start with
            // none pending. No exception counts as neutral.
            if (auto ex = take_exception()) outcome = ex->class_name;
            ++outcomes[outcome];
            // The outcome is already counted at this point, so an unexpected one shows up in the
            // summary too. A mismatch is not fatal: the remaining cases still run and the callers
            // get to their cleanup.
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), outcome), c.allowed.end())
                << c.name << ": ended in " << outcome;
        }
        std::printf("hostile: %zu cases:", cases.size());
        for (const auto& [outcome, n] : outcomes) std::printf(" %s %d;", outcome.c_str(), n);
        std::printf("\n");
        // Puts the summary out at once, so it is not lost in the buffer if a later test brings the
        // process down.
        std::fflush(stdout);
    }

    // 0 means that no key is held and there is nothing to release.
    jlong alpha = 0;
};

// Passes null or 0 for one kind of argument at a time and keeps the others usable, so the outcome
// can be put down to the broken one. The texts, the array and the buffer are made once and shared
// by the rows, so no row may release them.
TEST_F(Hostile, NullsAndZeroHandlesEndInExceptionsOrNeutralResults) {
    JNIEnv* env = jni();
        // One small buffer serves as both input and output. That is enough here, because the calls
        // that receive it are expected to stop before they do real work.
        const jlong data = s().data("x");
    jstring text = env->NewStringUTF("Alpha");
    // A recipient array with one real key: in the rows for context 0 the recipients are then not
    // what is wrong.
    jlongArray one = env->NewLongArray(1);
    env->SetLongArrayRegion(one, 0, 1, &alpha);
    // Where both outcomes are listed, the row still rules out a crash and every other exception
    // class.
    const std::vector<std::string> gnupg_or_neutral = {kGnuPG, kNeutral};
    // The lambdas capture by reference, which is sound because run_table calls them while this
    // function's locals are alive.
    std::vector<Case> cases = {
        // Null object parameters.
        {"DataNewFromMem(null)", {kNpe},
         [&] { EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNewFromMem(env, nullptr, nullptr), 0); }},
        {"DataWrite(null stream)", {kNeutral},
         [&] { Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(env, nullptr, data, nullptr); }},
        {"DataRead(null stream)", {kNeutral},
         [&] { Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(env, nullptr, data, nullptr); }},
        {"Keylist(null)", {kNpe},
         [&] { EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(env, self, handle, nullptr), nullptr); }},
        {"Export(null pattern)", {kNpe},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(env, self, handle, nullptr, 0, data); }},
        {"GenKey(null)", {kNpe},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(env, self, handle, nullptr); }},
        {"GetKey(null)", {kNpe},
         [&] { EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(env, nullptr, handle, nullptr), 0); }},
        {"Encrypt(null recipients)", {kNeutral},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(env, self, handle, nullptr, data, data); }},
        {"EncryptSign(null recipients)", {kNeutral},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncryptSign(env, self, handle, nullptr, data, data); }},
        {"SetEngineInfo(null, null)", {kNeutral},
         [&] {
             // Null for both texts is a legitimate request: GPGME falls back to its defaults. The
             // same two nulls with context 0 must raise, so there the context alone decides.
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(env, self, handle, GPGME_PROTOCOL_OpenPGP,
                                                                        nullptr, nullptr);
         }},
        {"passphrase_cb(null hook)", {kNeutral}, [&] { EXPECT_EQ(passphrase_cb(nullptr, "h", "i", 0, 2), 1u); }},
        {"passphrase_cb(null texts)", {kNeutral}, [&] { EXPECT_NE(passphrase_cb(self, nullptr, nullptr, 0, -1), 0u); }},
        {"edit_fnc(null args)", {kNeutral}, [&] {
             // The callback writes its transcript to standard output, so descriptor 1 is captured
             // to keep it out of the test's log. With -1 there is no descriptor to answer on, and
             // the callback must still report success for a prompt without arguments.
             gpgme_data_t dh = nullptr;
             gpgme_data_new(&dh);
             CapturedFd out(1);
             EXPECT_EQ(edit_fnc(dh, GPGME_STATUS_GET_LINE, nullptr, -1), 0u);
             out.finish();
             gpgme_data_release(dh);
         }},
        // 0 handles.
        {"Encrypt(context 0)", gnupg_or_neutral,
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(env, self, 0, one, data, data); }},
        {"Decrypt(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(env, self, 0, data, data); }},
        {"DecryptVerify(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecryptVerify(env, self, 0, data, data); }},
        {"Sign(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpSign(env, self, 0, data, data); }},
        {"Verify(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpVerify(env, self, 0, data, data, data); }},
        {"EncryptSign(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncryptSign(env, self, 0, one, data, data); }},
        {"Keylist(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(env, self, 0, text); }},
        {"Import(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpImport(env, self, 0, data); }},
        {"Export(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(env, self, 0, text, 0, data); }},
        {"Delete(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(env, self, 0, alpha, JNI_FALSE); }},
        {"GenKey(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(env, self, 0, text); }},
        {"GenkeyResult(context 0)", {kNeutral},
         [&] { EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenkeyResult(env, self, 0), nullptr); }},
        {"ChangePassphrase(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpChangePassphrase(env, self, 0, alpha); }},
        {"AddSigners(context 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(env, self, 0, alpha); }},
        {"ClearSigners(context 0)", {kNeutral},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeClearSigners(env, self, 0); }},
        {"Armor and text mode (context 0)", {kNeutral}, [&] {
             // The values of the two getters are not compared; the row asks only that all four
             // calls return without an exception.
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetArmor(env, self, 0, 1);
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetTextmode(env, self, 0, 1);
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetArmor(env, self, 0);
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetTextmode(env, self, 0);
         }},
        {"SetEngineInfo(context 0)", {kGnuPG},
         [&] {
             // Same null texts as in the row with a real context, but here an exception is
             // required.
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(env, self, 0, GPGME_PROTOCOL_OpenPGP, nullptr,
                                                                        nullptr);
         }},
        {"Release(context 0)", {kNeutral}, [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(env, self, 0); }},
        {"Decrypt(buffers 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(env, self, handle, 0, 0); }},
        {"Encrypt(buffers 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(env, self, handle, one, 0, 0); }},
        {"Import(buffer 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpImport(env, self, handle, 0); }},
        {"Export(buffer 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(env, self, handle, text, 0, 0); }},
        {"DataWrite(buffer 0)", {kGnuPG},
         [&] {
             // The stream is a working one, so the exception must come from buffer 0. The reverse,
             // a real buffer with a null stream, is neutral.
             Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(env, nullptr, 0,
                                                              new_stream("java/io/ByteArrayOutputStream"));
         }},
        {"DataRead(buffer 0)", {kGnuPG},
         [&] {
             // The stream delivers one byte before it ends, so there is something to store and
             // buffer 0 is really put to use.
             Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(
                 env, nullptr, 0, new_stream("com/quillmar/gnupg/HostileStreams$Counting", "(II)V", 1, 1));
         }},
        {"DataRelease(buffer 0)", {kNeutral},
         [&] { Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(env, nullptr, 0); }},
        {"Delete(key 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(env, self, handle, 0, JNI_TRUE); }},
        {"ChangePassphrase(key 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpChangePassphrase(env, self, handle, 0); }},
        {"AddSigners(key 0)", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(env, self, handle, 0); }},
        {"GetKey(context 0)", {kGnuPG},
         [&] { EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(env, nullptr, 0, text), 0); }},
        {"key accessors (key 0)", {kNeutral}, [&] {
             // A key handle of 0 reads as a key without any texts: each accessor gives null, the
             // signature handle is 0, and the final unref has nothing to release.
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetName(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetEmail(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKeyID(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetFingerprint(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetComment(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetUserID(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetSignature(env, nullptr, 0), 0);
             Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(env, nullptr, 0);
         }},
        {"signature accessors (signature 0)", {kNeutral}, [&] {
             // The four flags read as false for signature 0, the texts as null. The next signature
             // is 0 as well, so a loop that walks the chain until 0 ends here.
             EXPECT_FALSE(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetRevoked(env, nullptr, 0));
             EXPECT_FALSE(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExpired(env, nullptr, 0));
             EXPECT_FALSE(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetInvalid(env, nullptr, 0));
             EXPECT_FALSE(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExportable(env, nullptr, 0));
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetKeyID(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetUserID(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetName(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetEmail(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetComment(env, nullptr, 0), nullptr);
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetNextSignature(env, nullptr, 0), 0);
         }},
        {"generation result accessors (result 0)", {kNeutral}, [&] {
             // Matches the rule for generation results seen elsewhere: no fingerprint is null, and
             // a flag that cannot be read is false.
             EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetFpr(env, nullptr, 0), nullptr);
             EXPECT_FALSE(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetPrimary(env, nullptr, 0));
             EXPECT_FALSE(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetSub(env, nullptr, 0));
         }},
    };
    run_table(cases);
    // Released only after the table, since the rows use it up to the end; run_table has no fatal
    // assertion that could skip this line by failing.
    s().release(data);
}

// Starts from material that works, such as a message, a key block, a signature and a stream, and
// damages one thing at a time. The helpers below create and release their buffers within each
// call, so rows do not share them, but all rows share the context and its keyring.
TEST_F(Hostile, BrokenContentProvidersStreamsAndArgumentsEndInExceptionsOrNeutralResults) {
    JNIEnv* env = jni();
        const std::string cipher = fixture_text("gpgme/cipher-1.asc");
    const std::string geheim = fixture_text("gpgme/geheim.txt");
    const std::string pubkey = fixture_text("gpgme/pubkey-1.asc");
    // Changes one byte in the middle whatever stands there: an A becomes B, anything else becomes
    // A. Always writing A would leave the message intact if it already had an A at that place.
    std::string flipped = cipher;
    flipped[flipped.size() / 2] = flipped[flipped.size() / 2] == 'A' ? 'B' : 'A';

    // A clear-text signature by Alpha, and the same with its text changed.
    const jlong signer = s().key(kAlpha);
    // GPGME's signer list takes its own reference to a key, so the unref further down gives back
    // only the reference obtained here.
    s().add_signer(signer);
    const jlong plain = s().data("signed text\n"), signature = s().data();
    s().sign(plain, signature);
    // Signing has to succeed, or the rows with a truncated and a tampered signature would fail for
    // the wrong reason and prove nothing.
    ASSERT_EQ(s().take_exception(), "");
    const std::string signed_message = s().contents(signature);
    std::string tampered = signed_message;
    // A clear-text signature carries its text in readable form, so the words can be found and
    // changed in place. "signed" and "SIGNED" both have 6 letters: the length and the signature
    // block stay as they were and only the signed content differs.
    const size_t at = tampered.find("signed text");
    ASSERT_NE(at, std::string::npos);
    tampered.replace(at, 6, "SIGNED");
    s().release(plain);
    s().release(signature);
    s().unref(signer);

    // The Java object passed as with supplies the passphrase, while the native context stays the
    // same. The buffers are released even when decryption has left an exception pending, and that
    // exception must survive the releases for run_table to see it.
    auto decrypt_with = [&](jobject with, const std::string& bytes) {
        const jlong in = s().data(bytes), out = s().data();
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(env, with, handle, in, out);
        s().release(in);
        s().release(out);
    };
    // Feeds the bytes through the session's verify with a fresh output buffer, so text recovered
    // in one row cannot reach another.
    auto verify = [&](const std::string& bytes) {
        const jlong in = s().data(bytes), out = s().data();
        s().verify(in, out);
        s().release(in);
        s().release(out);
    };
    // Descriptor 2 is captured only around the import itself, and the capture ends before the
    // buffer is released.
    auto import = [&](const std::string& bytes) {
        const jlong in = s().data(bytes);
        CapturedFd err(2);  // the import's diagnostic lines
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpImport(env, self, handle, in);
        err.finish();
        s().release(in);
    };
    // Reads the stream into a new, empty buffer and drops it again: these rows care about how the
    // read ends, not about the data.
    auto read_from = [&](jobject stream) {
        const jlong d = s().data();
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(env, nullptr, d, stream);
        s().release(d);
    };
    // The input is valid and not empty, so the recipient list alone decides how the call ends.
    auto encrypt_to = [&](const std::vector<jlong>& recipients) {
        const jlong in = s().data("to whom it may concern\n"), out = s().data();
        s().encrypt(recipients, in, out);
        s().release(in);
        s().release(out);
    };
    // The parameter string is a local reference that the frame of the current case frees.
    auto genkey = [&](const char* params) {
        jstring p = env->NewStringUTF(params);
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(env, self, handle, p);
    };
    const std::vector<std::string> gnupg_or_neutral = {kGnuPG, kNeutral};
    // For a count that read may not return, the table accepts a Java error, a GPGME error or no
    // effect. What it excludes is a crash or an exception of another class.
    const std::vector<std::string> bad_count = {"java.lang.IllegalStateException", kGnuPG, kNeutral};
    // Rows run in the order written. That matters for the passphrase group, where the successful
    // decryption has to follow the failures.
    std::vector<Case> cases = {
        // Corrupt, truncated and random ciphertext, signatures and key blocks.
        {"decrypt random bytes", {kGnuPG}, [&] { decrypt_with(self, random_bytes(1000, 1)); }},
        {"decrypt truncated message", {kGnuPG}, [&] { decrypt_with(self, cipher.substr(0, cipher.size() / 2)); }},
        {"decrypt flipped byte", {kGnuPG}, [&] { decrypt_with(self, flipped); }},
        {"decrypt nothing", {kGnuPG}, [&] { decrypt_with(self, ""); }},
        {"verify random bytes", {kGnuPG}, [&] { verify(random_bytes(700, 2)); }},
        {"verify truncated signature", {kGnuPG}, [&] { verify(signed_message.substr(0, signed_message.size() - 40)); }},
        {"verify tampered text", {kGnuPG}, [&] { verify(tampered); }},
        {"import random bytes", gnupg_or_neutral, [&] { import(random_bytes(2000, 3)); }},
        {"import truncated key block", gnupg_or_neutral, [&] { import(pubkey.substr(0, pubkey.size() / 2)); }},
        {"import nothing", gnupg_or_neutral, [&] { import(""); }},
        // Passphrase providers.
        {"wrong passphrase", {kGnuPG}, [&] { decrypt_with(scripted_context("wrong"), cipher); }},
        {"empty passphrase", {kGnuPG}, [&] { decrypt_with(scripted_context(""), cipher); }},
        {"cancelled passphrase", {kGnuPG},
         [&] { decrypt_with(scripted_context(static_cast<const char*>(nullptr)), cipher); }},
        {"throwing provider", {"java.lang.IllegalStateException"}, [&] {
             // The provider's own exception must be the one Java sees. The decryption fails as a
             // result, but a GnuPGException must not take its place.
             jobject thrower = scripted_context("abc");
             script_throwing(thrower, "hostile provider");
             decrypt_with(thrower, cipher);
         }},
        {"right passphrase still works", {kNeutral}, [&] {
             // Decrypts the intact message on the same native context after the wrong, empty,
             // cancelled and throwing providers, to show that none of them left it unusable.
             const jlong in = s().data(cipher), out = s().data();
             s().decrypt(in, out);
             // With an exception pending, further JNI work is not allowed, so the text is compared
             // only after success; the exception stays for run_table to report.
             if (!env->ExceptionCheck()) {
                 EXPECT_EQ(s().contents(out), geheim);
             }
             s().release(in);
             s().release(out);
         }},
        // Streams.
        {"read returning 0 many times", {kNeutral}, [&] {
             // A read of 0 bytes is not the end of a stream, so the loop has to carry on. The
             // stream answers 0 for kMany / 20 calls and then ends, which makes one call more:
             // 100001 for 2000000, or 10001 under the address sanitizer. Fewer calls would mean
             // that a 0 was taken for the end.
             jobject zeros = new_stream("com/quillmar/gnupg/HostileStreams$Counting", "(II)V", 0, kMany / 20);
             read_from(zeros);
             jclass c = env->GetObjectClass(zeros);
             EXPECT_EQ(env->GetIntField(zeros, env->GetFieldID(c, "calls", "I")), kMany / 20 + 1);
         }},
        {"read returning 1025", bad_count,
         [&] { read_from(new_stream("com/quillmar/gnupg/HostileStreams$Counting", "(II)V", 1025, 1)); }},
        {"read returning 2^31-1", bad_count,
         [&] { read_from(new_stream("com/quillmar/gnupg/HostileStreams$Counting", "(II)V", 0x7fffffff, 1)); }},
        {"read returning -2", bad_count,
         [&] { read_from(new_stream("com/quillmar/gnupg/HostileStreams$Counting", "(II)V", -2, 1)); }},
        {"read returning -2^31", bad_count,
         [&] {
             // The smallest Java int, written as a bit pattern because 0x80000000 does not fit a
             // positive int. Negating it overflows, so code that turns a negative count around
             // cannot handle it.
             read_from(new_stream("com/quillmar/gnupg/HostileStreams$Counting", "(II)V",
                                  static_cast<int>(0x80000000u), 1));
         }},
        {"read throwing", {"java.io.IOException"},
         [&] { read_from(new_stream("com/quillmar/gnupg/HostileStreams$ThrowingInput")); }},
        {"write throwing", {"java.io.IOException"}, [&] {
             // The buffer needs some content, or there would be nothing to hand to the stream and
             // its write might not be called.
             const jlong d = s().data("some bytes");
             Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(
                 env, nullptr, d, new_stream("com/quillmar/gnupg/HostileStreams$ThrowingOutput"));
             s().release(d);
         }},
        {"stream without read", {"java.lang.NoSuchMethodError"}, [&] {
             // java.lang.Object has no read method, so the lookup itself raises the error.
             // Descriptor 2 is captured to keep any diagnostic lines out of the log.
             CapturedFd err(2);
             read_from(new_stream("java/lang/Object"));
         }},
        {"stream without write", {"java.lang.NoSuchMethodError"}, [&] {
             CapturedFd err(2);
             // Holds one byte, so that there is something to write and the missing method matters.
             const jlong d = s().data("x");
             Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(env, nullptr, d, new_stream("java/lang/Object"));
             s().release(d);
         }},
        // Recipient arrays.
        {"recipients all 0", gnupg_or_neutral, [&] { encrypt_to({0, 0}); }},
        {"recipient then millions of 0", {kNeutral}, [&] {
             // One real key followed by kMany zeros must still encrypt: this row allows only the
             // neutral outcome, whereas a list of nothing but zeros may also raise. The large
             // array also tests how the native copies and sizes its recipient list.
             std::vector<jlong> many(kMany + 1, 0);
             many[0] = alpha;
             encrypt_to(many);
         }},
        {"millions of recipients", gnupg_or_neutral, [&] { encrypt_to(std::vector<jlong>(kMany, alpha)); }},
        // Malformed generation parameters.
        {"genkey empty", {kGnuPG}, [&] { genkey(""); }},
        {"genkey garbage", {kGnuPG}, [&] { genkey("garbage\n\x01\x02\xc3\xa4"); }},
        {"genkey unterminated", {kGnuPG}, [&] { genkey("<GnupgKeyParms format=\"internal\">\nKey-Type: RSA\n"); }},
        {"genkey bad type", {kGnuPG},
         [&] { genkey("<GnupgKeyParms format=\"internal\">\nKey-Type: nonsense\n</GnupgKeyParms>\n"); }},
        {"genkey bad length", {kGnuPG},
         [&] { genkey("<GnupgKeyParms format=\"internal\">\nKey-Type: RSA\nKey-Length: -5\n</GnupgKeyParms>\n"); }},
        // Patterns with every byte value.
        {"keylist every byte", gnupg_or_neutral,
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(env, self, handle, every_byte_value()); }},
        {"export every byte", gnupg_or_neutral, [&] {
             // The export target is created inside the row and released there whether or not the
             // export raised.
             const jlong d = s().data();
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(env, self, handle, every_byte_value(), 0, d);
             s().release(d);
         }},
        {"getkey every byte", {kGnuPG},
         [&] { Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(env, nullptr, handle, every_byte_value()); }},
        {"keylist 100000 chars", gnupg_or_neutral, [&] {
             // The pattern is plain ASCII, so its 100000 chars are also 100000 bytes and length is
             // the only unusual thing about it.
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(env, self, handle,
                                                               env->NewStringUTF(std::string(100000, 'x').c_str()));
         }},
        // A NUL would cut a C text short: refused before GPGME sees the text, optional texts too.
        {"engine file with NUL", {kIae},
         [&] {
             // The NUL sits in the engine file here and in the home directory in the next row,
             // with the other text null each time. Both arguments are thus shown to be checked,
             // not just the first.
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(env, self, handle, GPGME_PROTOCOL_OpenPGP,
                                                                        with_nul(), nullptr);
         }},
        {"home with NUL", {kIae},
         [&] {
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(env, self, handle, GPGME_PROTOCOL_OpenPGP,
                                                                        nullptr, with_nul());
         }},
        {"keylist with NUL", {kIae},
         [&] { EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(env, self, handle, with_nul()), nullptr); }},
        {"getkey with NUL", {kIae},
         [&] { EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(env, nullptr, handle, with_nul()), 0); }},
        {"genkey with NUL", {kIae},
         [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(env, self, handle, with_nul()); }},
    };
    // The buffers were released row by row and the signer earlier, so only alpha is left, and
    // TearDown gives it back.
    run_table(cases);
}

}  // namespace
