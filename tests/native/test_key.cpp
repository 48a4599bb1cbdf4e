// Key lookup, key and key-signature accessors on what GPGME may hand over: 0 handles, records
// with empty lists or null texts, and keys listed without signatures.
#include "com_quillmar_gnupg_GnuPGKey.h"
#include "com_quillmar_gnupg_GnuPGSignature.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises key lookup through the JNI natives against a keyring holding the demo public keys,
// then reads keys and signatures, partly from real lookups and partly from GPGME structs built on
// the stack. The lookup tests share the fixture's context handle and give back the references they
// obtain through gpgmeKeyUnref. The record tests need no keyring: they pass the address of a local
// struct as the jlong handle, so that struct has to outlive the calls. Exceptions are taken right
// after the calls expected to raise them, because a leftover one would be blamed on a later call.
class Keys : public HomeContext {
protected:
    Keys() : HomeContext({.imports = {"gpgme/pubdemo.asc"}}) {}

    // A null fpr travels on as a null jstring, so the native's own null check is what gets tested.
    // A nonzero result carries a reference that the caller must release with gpgmeKeyUnref.
    jlong get_key(const char* fpr) {
        jstring s = fpr ? jni()->NewStringUTF(fpr) : nullptr;
        return Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(jni(), key_self, handle, s);
    }

    jobject key_self = new_object("com/quillmar/gnupg/GnuPGKey");
};

TEST_F(Keys, EachLookupCarriesOneReferenceOfItsOwn) {
    jlong a = get_key(kAlpha);
    jlong b = get_key(kAlpha);
    ASSERT_FALSE(take_exception().has_value());
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // This reads GPGME's own counter inside the key struct, so it has to happen before the unrefs
    // below. At 1, a single unref frees the key; at 2, the key would stay allocated after its one
    // release.
    EXPECT_EQ(handle_to<gpgme_key_t>(a)->_refs, 1u);
    EXPECT_EQ(handle_to<gpgme_key_t>(b)->_refs, 1u);
    // Alpha's first user ID in GPGME's list is "Alfa Test", not the later "Alpha Test".
    EXPECT_EQ(java_text(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetUserID(jni(), key_self, a)),
              "Alfa Test (demo key) <alfa@example.net>");
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(jni(), key_self, a), 0);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(jni(), key_self, b), 0);
}

TEST_F(Keys, FailedLookupsReturnZeroWithTheirException) {
    struct Case {
        const char* fpr;
        const char* exception;
        const char* message;
    };
    // The number in a GPGME message is the whole error value: the source in the bits from 24 up,
    // the code in the low 16. 117456895 is 7 * 16777216 + 16383, GPGME as source with end of file;
    // 117440567 has the same source with code 55. A full-length fingerprint that matches no key
    // gives the first, the short "ABC" the second, and null is answered with a Java exception
    // instead.
    const Case cases[] = {
        {"0123456789ABCDEF0123456789ABCDEF01234567", "com.quillmar.gnupg.GnuPGException", "117456895: End of file"},
        {"ABC", "com.quillmar.gnupg.GnuPGException", "117440567: Invalid value"},
        {nullptr, "java.lang.NullPointerException", "fingerprint must not be null"},
    };
    for (const Case& c : cases) {
        // Both halves of the failure count: the 0 handle and the exception. Taking the exception
        // in each round also keeps it from being pending when the next case calls into JNI.
        EXPECT_EQ(get_key(c.fpr), 0) << c.message;
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value()) << c.message;
        EXPECT_EQ(ex->class_name, c.exception);
        EXPECT_EQ(ex->message, c.message);
    }
    // The fingerprint is one that the keyring holds, so only the 0 context handle can be the cause
    // of this failure.
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKey(jni(), key_self, 0, jni()->NewStringUTF(kAlpha)), 0);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->message, "117440567: Invalid value");
}

TEST_F(Keys, KeyListedWithoutSignaturesHasNoFirstSignature) {
    // Without the SIGS bit GPGME attaches no signatures to the user IDs it lists, so the accessor
    // meets an empty list and has to answer 0.
    gpgme_set_keylist_mode(ctx(), GPGME_KEYLIST_MODE_LOCAL);
    jlong key = get_key(kAlpha);
    ASSERT_NE(key, 0);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetSignature(jni(), key_self, key), 0);
    Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(jni(), key_self, key);

    // The same key listed with signatures shows that the 0 above came from the mode, not from a
    // key nobody signed. The mode affects later listings only, so the key has to be looked up
    // again.
    gpgme_set_keylist_mode(ctx(), GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_SIGS);
    key = get_key(kAlpha);
    EXPECT_NE(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetSignature(jni(), key_self, key), 0);
    Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(jni(), key_self, key);
}

// Records GPGME may hand over with nothing in them: no key, a key without user IDs or
// subkeys, a user ID, subkey or key signature whose texts are null.
TEST(KeyRecords, EmptyRecordsReadAsNullFalseAndZero) {
    LocalFrame frame;
    JNIEnv* env = jni();
    // Value initialisation leaves all pointers null and all flags 0. The records get one level
    // deeper each time: 0 has no key, bare has null lists, and hollow has one list entry of each
    // kind whose texts are null.
    _gpgme_user_id empty_uid{};
    _gpgme_subkey empty_sub{};
    _gpgme_key bare{};
    _gpgme_key hollow{};
    hollow.uids = &empty_uid;
    hollow.subkeys = &empty_sub;
    for (jlong key : {jlong{0}, _jlongFromPtr(&bare), _jlongFromPtr(&hollow)}) {
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetName(env, nullptr, key), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetEmail(env, nullptr, key), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetComment(env, nullptr, key), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetUserID(env, nullptr, key), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetKeyID(env, nullptr, key), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetFingerprint(env, nullptr, key), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetSignature(env, nullptr, key), 0);
    }
    // Only the 0 handle goes to unref. The other records live on this stack, and GPGME must not be
    // asked to free them.
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(env, nullptr, 0), 0);

    _gpgme_key_sig empty_sig{};
    // A signature without a successor answers 0, which is also how a caller walking the list
    // recognises its end.
    for (jlong sig : {jlong{0}, _jlongFromPtr(&empty_sig)}) {
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetRevoked(env, nullptr, sig), JNI_FALSE);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExpired(env, nullptr, sig), JNI_FALSE);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetInvalid(env, nullptr, sig), JNI_FALSE);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExportable(env, nullptr, sig), JNI_FALSE);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetKeyID(env, nullptr, sig), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetUserID(env, nullptr, sig), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetName(env, nullptr, sig), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetEmail(env, nullptr, sig), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetComment(env, nullptr, sig), nullptr);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetNextSignature(env, nullptr, sig), 0);
    }
    // One check covers all the calls above, since a Java exception stays pending until it is
    // cleared.
    EXPECT_FALSE(take_exception().has_value());
}

// Each flag is read on its own from its own bit.
TEST(KeyRecords, SignatureFlagsAreReadSeparately) {
    _gpgme_key_sig next{};
    _gpgme_key_sig sig{};
    sig.next = &next;
    using Getter = jboolean (*)(JNIEnv*, jobject, jlong);
    // The flags are bit-fields, which C++ pointers to members cannot name, so each case sets its
    // flag through a captureless lambda converted to a function pointer.
    struct Case {
        void (*set)(_gpgme_key_sig&);
        Getter get;
    };
    const Case cases[] = {
        {[](_gpgme_key_sig& s) { s.revoked = 1; }, Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetRevoked},
        {[](_gpgme_key_sig& s) { s.expired = 1; }, Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExpired},
        {[](_gpgme_key_sig& s) { s.invalid = 1; }, Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetInvalid},
        {[](_gpgme_key_sig& s) { s.exportable = 1; }, Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetExportable},
    };
    // Four flags against four getters make 16 checks. With i = 1 only expired is set, so getter 1
    // must answer true and getters 0, 2 and 3 false; a getter reading a neighbour's bit fails in
    // two places.
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A fresh copy per round keeps the flag set in the previous round from carrying over.
        _gpgme_key_sig one = sig;
        cases[i].set(one);
        for (size_t k = 0; k < std::size(cases); ++k)
            EXPECT_EQ(cases[k].get(jni(), nullptr, _jlongFromPtr(&one)), i == k ? JNI_TRUE : JNI_FALSE)
                << "flag " << i << " read by getter " << k;
    }
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetNextSignature(jni(), nullptr, _jlongFromPtr(&sig)),
              _jlongFromPtr(&next));
}

// GPGME's texts are UTF-8, also beyond the Basic Multilingual Plane; bytes that are not (an old
// key's user ID in Latin-1, a text cut inside a character) become U+FFFD, one per broken part.
TEST(KeyTexts, AreDecodedAsUtf8WithReplacementCharacters) {
    // EF BF BD is U+FFFD in UTF-8. E2 82 is a valid start of a three-byte character, so the two
    // bytes count as one broken part. ED may only be followed by 80 to 9F and F4 only by 80 to 8F,
    // so in ED A0 BD and F4 90 80 80 each byte is broken by itself, giving three and four
    // replacements. The four-byte emoji matters because JNI's NewStringUTF expects modified UTF-8,
    // which encodes such characters differently.
    const std::pair<const char*, const char*> cases[] = {
        {"Alpha", "Alpha"},
        {"Zo\xC3\xAB \xE6\x9D\xB1", "Zo\xC3\xAB \xE6\x9D\xB1"},
        {"Smile \xF0\x9F\x98\x80!", "Smile \xF0\x9F\x98\x80!"},
        {"M\xFCller", "M\xEF\xBF\xBDller"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                        // overlong NUL
        {"\xED\xA0\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        LocalFrame frame;
        // GPGME declares these fields as plain char*, hence the cast; the text is still a string
        // literal and must only be read.
        char* t = const_cast<char*>(text);
        _gpgme_user_id uid{};
        uid.uid = uid.name = uid.email = uid.comment = t;
        _gpgme_key key{};
        key.uids = &uid;
        _gpgme_key_sig sig{};
        sig.uid = sig.name = sig.email = sig.comment = sig.keyid = t;
        const jlong k = _jlongFromPtr(&key), g = _jlongFromPtr(&sig);
        // All the texts point to the same bytes, so one expected value serves every getter in the
        // list.
        for (jstring got : {Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetName(jni(), nullptr, k),
                            Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetEmail(jni(), nullptr, k),
                            Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetComment(jni(), nullptr, k),
                            Java_com_quillmar_gnupg_GnuPGKey_gpgmeGetUserID(jni(), nullptr, k),
                            Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetUserID(jni(), nullptr, g),
                            Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetName(jni(), nullptr, g),
                            Java_com_quillmar_gnupg_GnuPGSignature_gpgmeGetKeyID(jni(), nullptr, g)}) {
            // Broken input must still produce a string, never null; stopping here also keeps
            // utf8_of from receiving a null reference.
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(utf8_of(got), expected);
        }
    }
}

}  // namespace
