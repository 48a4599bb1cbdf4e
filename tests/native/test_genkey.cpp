// Key generation, the result object and the accessors on a result handle.
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "com_quillmar_gnupg_GnuPGGenkeyResult.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds a GnuPG parameter text around one key. The protection line goes in last and without its
// own newline, since one is added after it. With subkey false the key is a lone ed25519 signing
// key; with true a cv25519 encryption subkey joins it, and that is what the sub flag of the result
// must reflect.
std::string parameters(bool subkey, const char* protection) {
    std::string p = "<GnupgKeyParms format=\"internal\">\n"
                    "Key-Type: EdDSA\nKey-Curve: ed25519\nKey-Usage: sign\n";
    if (subkey) p += "Subkey-Type: ECDH\nSubkey-Curve: cv25519\nSubkey-Usage: encrypt\n";
    p += "Name-Real: Genkey Sample\nName-Email: genkey@example.invalid\nExpire-Date: 0\n";
    p += protection;
    p += "\n</GnupgKeyParms>\n";
    return p;
}

// Gives each test a context on a keyring of its own, through the inherited self and handle, and a
// short way to start a generation.
class Generation : public KeyringContext {
protected:
    // Leaves any Java exception pending, so the caller has to take it before it makes further JNI
    // calls.
    void generate(const std::string& params) {
        jstring text = jni()->NewStringUTF(params.c_str());
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(jni(), self, handle, text);
    }
};

// Follows one generation along both routes to its result: the Java object filled by
// gpgmeOpGenkeyResult, and the accessors that read the native record through a raw handle. Both
// must agree with each other and with the key found in the keyring.
TEST_F(Generation, ResultReachesJavaThroughObjectAndAccessors) {
    struct Case {
        bool subkey;
        const char* protection;
        const char* secret;  // must never show up in the process's output
    };
    // The two cases differ in subkey as well as in protection, so the sub flag is seen both clear
    // and set. Without a passphrase the user name stands in as the text to look for: printing the
    // parameters would reveal it just the same.
    const Case cases[] = {
        {false, "%no-protection", "Genkey Sample"},
        // A Passphrase line needs no callback; it is the one secret in a parameter text.
        {true, "Passphrase: tangerine-sky-42", "tangerine-sky-42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protection);
        // Both descriptors are captured before the generation starts, and their text is joined
        // before the first assertion, so the search covers standard output and standard error
        // alike.
        CapturedFd out(1);
        CapturedFd err(2);
        generate(parameters(c.subkey, c.protection));
        const std::string printed = out.finish() + err.finish();
        ASSERT_FALSE(take_exception().has_value());
        EXPECT_EQ(printed.find(c.secret), std::string::npos) << printed;

        jobject result = Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenkeyResult(jni(), self, handle);
        ASSERT_NE(result, nullptr);
        ASSERT_FALSE(take_exception().has_value());
        const std::optional<std::string> fpr = get_string_field(result, "_fpr");
        ASSERT_TRUE(fpr.has_value());
        EXPECT_EQ(get_boolean_field(result, "_primary"), JNI_TRUE);
        EXPECT_EQ(get_boolean_field(result, "_sub"), c.subkey ? JNI_TRUE : JNI_FALSE);

        // Looks the fingerprint up among the secret keys, which proves that the object names a key
        // that was really stored and not just some well-formed text.
        KeyPtr key = find_key(fpr->c_str(), true);
        ASSERT_TRUE(key) << *fpr;
        // GPGME lists the primary key as the first entry of subkeys, so a second entry exists only
        // when a real subkey was made.
        EXPECT_EQ(key->subkeys->next != nullptr, c.subkey);

        // The record belongs to the context and stays valid only until the next operation on it. A
        // new operation between this line and the last accessor call would leave raw dangling.
        const jlong raw = _jlongFromPtr(gpgme_op_genkey_result(ctx()));
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetPrimary(jni(), result, raw), JNI_TRUE);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetSub(jni(), result, raw),
                  c.subkey ? JNI_TRUE : JNI_FALSE);
        // Two reads must give two separate Java strings with the same text, so reading the
        // fingerprint once does not use it up.
        jstring first = Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetFpr(jni(), result, raw);
        jstring second = Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetFpr(jni(), result, raw);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(jni()->IsSameObject(first, second));
        EXPECT_EQ(java_text(second), *fpr);
    }
}

// Needs no engine: a zeroed record on the stack serves as the handle. With sub 1 and primary 0 it
// holds the combination that a full generation does not produce, so an accessor reading the wrong
// flag is caught. The null fingerprint must come back as a null string without an exception.
TEST(GenkeyAccessors, ReadEachFlagOnItsOwn) {
    LocalFrame frame;
    jobject self = new_object("com/quillmar/gnupg/GnuPGGenkeyResult");
    _gpgme_op_genkey_result record{};
    record.sub = 1;  // a subkey added to an existing key, without a fingerprint
    const jlong raw = _jlongFromPtr(&record);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetSub(jni(), self, raw), JNI_TRUE);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetPrimary(jni(), self, raw), JNI_FALSE);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGGenkeyResult_gpgmeGetFpr(jni(), self, raw), nullptr);
    EXPECT_FALSE(take_exception().has_value());
}

// The context is fresh and has run no generation, so GPGME has no result to hand out; the native
// must pass that on as null.
TEST_F(Generation, NoResultGivesNullAndNothingPending) {
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenkeyResult(jni(), self, handle), nullptr);
    EXPECT_FALSE(take_exception().has_value());
}

// Makes two calls through a recording JNI table that counts text conversions. The first fails
// inside GPGME and the second is refused for its null argument, so the count shows how far each
// one got.
TEST_F(Generation, FailedGenerationRaisesAfterOneConversion) {
    RecordingEnv rec(jni());
    StringCounts::install(rec);
    std::string params = parameters(false, "%no-protection");
    // Replaces the five letters of EdDSA, giving "Key-Type: Nonsense"; the rest of the text stays
    // valid, so the key type is the only reason to fail.
    params.replace(params.find("EdDSA"), 5, "Nonsense");
    jstring text = jni()->NewStringUTF(params.c_str());
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(rec.env(), self, handle, text);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    EXPECT_EQ(StringCounts::got, 1);

    Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(rec.env(), self, handle, nullptr);
    ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.NullPointerException");
    EXPECT_EQ(ex->message, "params must not be null");
    // Still 1 from the first call: the null text was refused before any conversion was tried.
    EXPECT_EQ(StringCounts::got, 1);
}

// The virtual machine out of memory while converting a text.
void JNICALL failing_get(JNIEnv*, jstring, jsize, jsize, jchar*) {
    // GetStringRegion returns nothing, so the pending exception is the only sign of failure a
    // caller gets; the buffer is left unfilled.
    simulated::out_of_memory();
}

// Only the table behind rec is changed. The test's own calls through jni() keep the real
// GetStringRegion.
TEST_F(Generation, FailedTextConversionReturnsBeforeGpgme) {
    RecordingEnv rec(jni());
    rec.table().GetStringRegion = failing_get;
    jstring text = jni()->NewStringUTF(kJoe);
    // Puts a key in the keyring. With an empty one the last check would hold even if a null
    // pattern had reached GPGME.
    home.import_fixture("gpgme/pubkey-1.asc");
    DataPtr out = buffer("");
    const std::pair<const char*, std::function<void()>> calls[] = {
        // gpgme_op_genkey with a null text would crash the process.
        {"genkey", [&] { Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(rec.env(), self, handle, text); }},
        {"export", [&] {
             Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(rec.env(), self, handle, text, 0,
                                                               _jlongFromPtr(out.get()));
         }},
    };
    // The exception is taken after each call, so the second native starts with none pending.
    for (const auto& [name, call] : calls) {
        call();
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value()) << name;
        EXPECT_EQ(ex->class_name, "java.lang.OutOfMemoryError") << name;
    }
    EXPECT_EQ(contents(out.get()), "");  // a null pattern would have exported every key
}

}  // namespace
