// The natives of the key model, the result-returning import and the export with modes: what
// they write (nothing), what they raise, and that a listing leaves the context as it found it.
#include "com_quillmar_gnupg_ExportNative.h"
#include "com_quillmar_gnupg_ImportNative.h"
#include "com_quillmar_gnupg_KeyListNative.h"
#include "context_fixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace faults {
// The error the next gpgme_op_keylist_ext_start returns instead of starting; 0 forwards to GPGME.
gpgme_error_t keylist_ext_start_error = 0;
}  // namespace faults

// Being defined in the test program under GPGME's own name, this takes the place of the real
// function for calls bound by the dynamic linker, so a test can make the start of a listing fail
// without touching the engine.
extern "C" gpgme_error_t gpgme_op_keylist_ext_start(gpgme_ctx_t ctx, const char* pattern[], int secret_only,
                                                    int reserved) {
    using Start = gpgme_error_t (*)(gpgme_ctx_t, const char*[], int, int);
    // RTLD_NEXT finds the next definition after this one, which is GPGME's; calling the function
    // by its plain name here would recurse. The static keeps the lookup to the first call.
    static auto forward = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "gpgme_op_keylist_ext_start"));
    if (const gpgme_error_t err = faults::keylist_ext_start_error) {
        // The fault is spent before it is returned, so exactly one start fails and the listing
        // after it reaches GPGME again. ListingPutsTheContextsModeBackOnEveryPath relies on this
        // for its last listing.
        faults::keylist_ext_start_error = 0;
        return err;
    }
    return forward(ctx, pattern, secret_only, reserved);
}

namespace {

// The helpers call the natives as plain C functions and leave a raised Java exception pending.
// Each test must collect it with take_exception before it makes further JNI calls.
class KeyValues : public KeyringContext {
protected:
    // Imports through the result-returning native with standard error captured.
    jobject import(const std::string& bytes, std::string& written) {
        DataPtr data = buffer(bytes);
        // The capture is opened just before the native and finished just after it, so the text
        // holds what was written during the call. It is handed out even when the import returns
        // null.
        CapturedFd err(2);
        jobject result = Java_com_quillmar_gnupg_ImportNative_importKeys(jni(), nullptr, handle,
                                                                         _jlongFromPtr(data.get()));
        written = err.finish();
        return result;
    }

    // The result's counters, in ImportResult's order.
    static std::vector<jint> counts(jobject result) {
        JNIEnv* env = jni();
        jclass cls = env->GetObjectClass(result);
        // The field is found by name and by its type, "[I" for an int array. If either changes in
        // the Java class, GetFieldID returns null and leaves NoSuchFieldError pending.
        auto array =
            static_cast<jintArray>(env->GetObjectField(result, env->GetFieldID(cls, "counts", "[I")));
        std::vector<jint> out(static_cast<size_t>(env->GetArrayLength(array)));
        env->GetIntArrayRegion(array, 0, static_cast<jsize>(out.size()), out.data());
        return out;
    }

    // A null text becomes a null element, and an empty list becomes an array of length 0, which is
    // not the same as passing a null array.
    static jobjectArray patterns(std::initializer_list<const char*> texts) {
        JNIEnv* env = jni();
        jobjectArray array = env->NewObjectArray(static_cast<jsize>(texts.size()),
                                                 env->FindClass("java/lang/String"), nullptr);
        jsize i = 0;
        for (const char* t : texts)
            env->SetObjectArrayElement(array, i++, t ? env->NewStringUTF(t) : nullptr);
        return array;
    }

    jobjectArray list(jobjectArray pats, bool secret_only = false) {
        return Java_com_quillmar_gnupg_KeyListNative_list(jni(), nullptr, handle, pats, secret_only,
                                                          JNI_TRUE);
    }
};

// Indices of ImportResult's counters.
constexpr size_t kConsidered = 0, kImported = 2, kUnchanged = 4, kSecretRead = 9, kSecretImported = 10;

TEST_F(KeyValues, ImportWritesNothingWhateverTheOutcome) {
    struct Case {
        const char* name;
        const char* fixture;
        size_t counter;
        jint value;
    };
    // The order matters, because the cases share one keyring: the second finds the key that the
    // first imported, hence 1 unchanged. The third still counts 26 as new, so the key of the first
    // is not among them.
    const Case cases[] = {
        {"one new key", "gpgme/pubkey-1.asc", kImported, 1},
        {"the same key again", "gpgme/pubkey-1.asc", kUnchanged, 1},
        {"many keys", "gpgme/pubdemo.asc", kImported, 26},
        {"a secret key", "gpgme/seckey-1.asc", kSecretImported, 1},
    };
    for (const Case& c : cases) {
        std::string written;
        jobject result = import(fixture_text(c.fixture), written);
        // Checked before the counters are read, since counts makes JNI calls that are not allowed
        // while an exception is pending.
        ASSERT_FALSE(take_exception().has_value()) << c.name;
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(written, "") << c.name;
        // The counter indices used in this file go up to 10, so they lie inside an array of 15.
        EXPECT_EQ(counts(result).size(), 15u) << c.name;
        EXPECT_EQ(counts(result)[c.counter], c.value) << c.name;
    }
}

TEST_F(KeyValues, ImportOfDataWithoutKeysRaisesUnusablePublicKeySilently) {
    std::string written;
    EXPECT_EQ(import("no key in here", written), nullptr);
    auto e = take_exception();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->class_name, "com.quillmar.gnupg.GnuPGException");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. The number is the bare error code: an error source in the high bits would print as a
    // much larger number.
    EXPECT_EQ(e->message.rfind("53: ", 0), 0u) << e->message;
    EXPECT_EQ(written, "");
}

TEST_F(KeyValues, ImportCountsTheSecretKeyRead) {
    std::string written;
    jobject result = import(fixture_text("gpgme/seckey-1.asc"), written);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(counts(result)[kConsidered], 1);
    EXPECT_EQ(counts(result)[kSecretRead], 1);
}

TEST_F(KeyValues, ListingPutsTheContextsModeBackOnEveryPath) {
    home.import_fixture("gpgme/pubdemo.asc");
    const gpgme_keylist_mode_t before = gpgme_get_keylist_mode(ctx());

    jobjectArray keys = list(patterns({kBravo, kAlpha}));
    ASSERT_FALSE(take_exception().has_value());
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(jni()->GetArrayLength(keys), 2);
    EXPECT_EQ(gpgme_get_keylist_mode(ctx()), before);

    // The fault is armed after the successful listing, so it hits the next one, which must raise
    // and still restore the mode.
    faults::keylist_ext_start_error = gpg_error(GPG_ERR_GENERAL);
    EXPECT_EQ(list(patterns({})), nullptr);
    auto e = take_exception();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->class_name, "com.quillmar.gnupg.GnuPGException");
    EXPECT_EQ(gpgme_get_keylist_mode(ctx()), before);

    // The context still lists afterwards: the failed listing left nothing open.
    keys = list(nullptr);
    ASSERT_FALSE(take_exception().has_value());
    // All 26 demo keys show that the fault was used up and that a null pattern array selects the
    // whole keyring.
    EXPECT_EQ(jni()->GetArrayLength(keys), 26);
}

TEST_F(KeyValues, NullArgumentsRaiseNullPointerException) {
    home.import_fixture("gpgme/pubdemo.asc");
    // The null comes after a valid pattern, so looking at the first element alone would not be
    // enough to raise.
    EXPECT_EQ(list(patterns({kBravo, nullptr})), nullptr);
    auto e = take_exception();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->class_name, "java.lang.NullPointerException");

    EXPECT_EQ(Java_com_quillmar_gnupg_KeyListNative_get(jni(), nullptr, handle, nullptr, JNI_FALSE), nullptr);
    e = take_exception();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->class_name, "java.lang.NullPointerException");

    // A null pattern array is accepted elsewhere in these tests, so what raises here is the
    // context handle of 0.
    EXPECT_EQ(Java_com_quillmar_gnupg_KeyListNative_list(jni(), nullptr, 0, nullptr, JNI_FALSE, JNI_FALSE),
              nullptr);
    e = take_exception();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->class_name, "java.lang.NullPointerException");
}

TEST_F(KeyValues, ExportRefusesModesThatDoNotMakeAKeyBlock) {
    home.import_fixture("gpgme/pubdemo.asc");
    DataPtr out = buffer("");
    // This mode asks GPGME to send keys to a keyserver, so nothing would ever arrive in the data
    // object.
    Java_com_quillmar_gnupg_ExportNative_exportKeys(jni(), nullptr, self, handle, patterns({kBravo}),
                                                    GPGME_EXPORT_MODE_EXTERN, _jlongFromPtr(out.get()));
    auto e = take_exception();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->message.rfind("55: ", 0), 0u) << e->message;
    // The same data object serves the next export, so finding it empty here proves that the key
    // block found below comes from the second call.
    EXPECT_EQ(contents(out.get()), "");

    Java_com_quillmar_gnupg_ExportNative_exportKeys(jni(), nullptr, self, handle, patterns({kBravo}),
                                                    GPGME_EXPORT_MODE_MINIMAL, _jlongFromPtr(out.get()));
    ASSERT_FALSE(take_exception().has_value());
    EXPECT_NE(contents(out.get()).find("BEGIN PGP PUBLIC KEY BLOCK"), std::string::npos);
}

}  // namespace
