// Key listing: what the two passes do with key references when a step fails, when the keyring
// changes between the passes and when the virtual machine cannot make the objects. The listing
// steps are scripted (keylist_script.h) over the real listing of GPGME's demo keys.
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "com_quillmar_gnupg_GnuPGKey.h"
#include "context_fixture.h"
#include "keylist_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Keylist : public HomeContext {
protected:
    Keylist() : HomeContext({.imports = {"gpgme/pubdemo.asc"}, .local_refs = 128}) {}
    void TearDown() override {
        disarm_keylist_script();
        HomeContext::TearDown();
    }

    jobjectArray list(const char* pattern, JNIEnv* env = jni()) {
        return Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(env, self, handle,
                                                                jni()->NewStringUTF(pattern));
    }

    // A key with a reference of its own, which the caller takes over.
    gpgme_key_t lookup(const char* fpr) {
        gpgme_key_t key = find_key(fpr).release();
        EXPECT_NE(key, nullptr) << fpr;
        return key;
    }

    // The key handles of the array's elements, 0 for a null element.
    std::vector<jlong> handles(jobjectArray array) {
        std::vector<jlong> out;
        JNIEnv* env = jni();
        for (jsize i = 0; i < env->GetArrayLength(array); ++i) {
            jobject key = env->GetObjectArrayElement(array, i);
            if (key == nullptr) {
                out.push_back(0);
                continue;
            }
            jclass cls = env->GetObjectClass(key);
            out.push_back(env->GetLongField(key, env->GetFieldID(cls, "handle", "J")));
            env->DeleteLocalRef(cls);
            env->DeleteLocalRef(key);
        }
        return out;
    }

    // Beside the test's own reference, a delivered key holds one more exactly when a returned
    // GnuPGKey owns it.
    void expect_references(const KeylistScript& s, const std::vector<jlong>& owned) {
        for (gpgme_key_t key : s.delivered) {
            bool is_owned = false;
            for (jlong h : owned) is_owned = is_owned || handle_to<gpgme_key_t>(h) == key;
            EXPECT_EQ(key->_refs, is_owned ? 2u : 1u) << key->subkeys->fpr;
        }
    }

    void unref_all(const std::vector<jlong>& owned) {
        for (jlong h : owned) {
            if (h) Java_com_quillmar_gnupg_GnuPGKey_gpgmeKeyUnref(jni(), nullptr, h);
        }
    }
};

TEST_F(Keylist, EveryListedKeyIsOwnedByItsObject) {
    KeylistScript& s = arm_keylist_script();
    jobjectArray keys = list("");
    ASSERT_NE(keys, nullptr);
    ASSERT_FALSE(take_exception().has_value());
    std::vector<jlong> owned = handles(keys);
    EXPECT_EQ(owned.size(), kDemoKeys);
    EXPECT_EQ(s.listings, 2);
    ASSERT_EQ(s.delivered.size(), 2 * kDemoKeys);
    for (unsigned k = 0; k < kDemoKeys; ++k)  // element k wraps the working pass's k-th key
        EXPECT_EQ(handle_to<gpgme_key_t>(owned[k]), s.delivered[kDemoKeys + k]);
    expect_references(s, owned);
    unref_all(owned);
}

TEST_F(Keylist, FailingStepRaisesAndLeavesNoReferenceBehind) {
    const gpgme_error_t bad = gpgme_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_BAD_DATA);
    for (int listing : {0, 1}) {
        KeylistScript& s = arm_keylist_script();
        s.fail_listing = listing;
        s.fail_step = 3;
        s.fail_error = bad;
        EXPECT_EQ(list(""), nullptr);
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value());
        EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
        EXPECT_EQ(ex->message, std::to_string(bad) + ": Bad data");
        EXPECT_EQ(s.listings, listing + 1);
        EXPECT_EQ(s.delivered.size(), listing == 0 ? 3u : kDemoKeys + 3u);
        expect_references(s, {});
    }
}

TEST_F(Keylist, KeyBeyondTheCountedLengthIsDropped) {
    struct Case {
        const char* pattern;
        size_t length;  // null result for 0
    };
    for (const Case& c : {Case{kBravo, 1}, Case{"no such key anywhere", 0}}) {
        gpgme_key_t extra = lookup(kAlpha);  // before arming: gpgme_get_key lists keys too
        KeylistScript& s = arm_keylist_script();
        s.extra_listing = 1;
        s.extra_key = extra;
        jobjectArray keys = list(c.pattern);
        ASSERT_FALSE(take_exception().has_value());
        ASSERT_EQ(s.extra_key, nullptr) << "the extra key was not delivered";
        std::vector<jlong> owned = keys ? handles(keys) : std::vector<jlong>{};
        EXPECT_EQ(keys == nullptr, c.length == 0) << c.pattern;
        ASSERT_EQ(owned.size(), c.length) << c.pattern;
        if (c.length) {
            EXPECT_STREQ(handle_to<gpgme_key_t>(owned[0])->subkeys->fpr, kBravo);
        }
        ASSERT_FALSE(s.delivered.empty());
        EXPECT_STREQ(s.delivered.back()->subkeys->fpr, kAlpha);
        expect_references(s, owned);
        unref_all(owned);
    }
}

TEST_F(Keylist, KeysGoneBeforeTheWorkingPassLeaveNullElements) {
    for (int cut_after : {1, 0}) {
        KeylistScript& s = arm_keylist_script();
        s.cut_listing = 1;
        s.cut_after = cut_after;
        jobjectArray keys = list("");
        ASSERT_FALSE(take_exception().has_value());
        if (cut_after == 0) {
            EXPECT_EQ(keys, nullptr);  // the working pass met no key at all
            expect_references(s, {});
            continue;
        }
        ASSERT_NE(keys, nullptr);
        std::vector<jlong> owned = handles(keys);
        ASSERT_EQ(owned.size(), kDemoKeys);
        EXPECT_NE(owned[0], 0);
        for (unsigned k = 1; k < kDemoKeys; ++k) EXPECT_EQ(owned[k], 0) << k;
        expect_references(s, owned);
        unref_all(owned);
    }
}

// Simulated failures of the virtual machine at the n-th call.
jobject JNICALL failing_new_object(JNIEnv*, jclass cls, jmethodID ctor, va_list args) {
    return simulated::fail_now() ? nullptr : RecordingEnv::real()->NewObjectV(cls, ctor, args);
}
jobjectArray JNICALL failing_new_array(JNIEnv*, jsize length, jclass cls, jobject init) {
    return simulated::fail_now() ? nullptr : RecordingEnv::real()->NewObjectArray(length, cls, init);
}

TEST_F(Keylist, UnmadeObjectsLeaveNoReferenceBehind) {
    for (bool array : {true, false}) {
        KeylistScript& s = arm_keylist_script();
        RecordingEnv rec(jni());
        if (array) rec.table().NewObjectArray = failing_new_array;
        else rec.table().NewObjectV = failing_new_object;
        simulated::calls_until_failure = array ? 1 : 3;
        EXPECT_EQ(list("", rec.env()), nullptr);
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value());
        EXPECT_EQ(ex->class_name, "java.lang.OutOfMemoryError");
        EXPECT_EQ(s.delivered.size(), kDemoKeys + (array ? 1u : 3u));
        expect_references(s, {});
    }
}

}  // namespace
