// The bridge utilities: error-to-exception rule, field setters, recipient copy, handles.
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "recording_env.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorRule, ZeroMakesNoJniCallAtAll) {
    JNINativeInterface_ empty{};  // every entry null: any JNI call would crash
    JNIEnv env{};
    env.functions = &empty;
    EXPECT_EQ(UTILS_onErrorThrowException(&env, 0), JNI_FALSE);
}

TEST(ErrorRule, MessageIsUnsignedValueColonAndGpgmeText) {
    LocalFrame frame;
    struct Case {
        gpgme_error_t err;
        std::string message;
    };
    // A gpg-error value holds its source from bit 24 up and its code in the low 16 bits: source 7
    // and code 55 give 7 * 16777216 + 55 = 117440567. The last case fixes only the number and the
    // colon, leaving the text open.
    const Case cases[] = {
        {99, "99: Operation cancelled"},
        {gpgme_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_INV_VALUE), "117440567: Invalid value"},
        // All source bits set: the value must print unsigned, not as a negative int.
        {gpgme_err_make(static_cast<gpgme_err_source_t>(127), GPG_ERR_EOF),
         std::to_string(gpgme_err_make(static_cast<gpgme_err_source_t>(127), GPG_ERR_EOF)) + ": "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UTILS_onErrorThrowException(jni(), c.err), JNI_TRUE);
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value());
        EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and any text may follow.
        EXPECT_EQ(ex->message.rfind(c.message, 0), 0u) << ex->message;
    }
    // The number in the message has to come from the whole value; cut to 16 bits, the second case
    // would print 55.
    EXPECT_GT(gpgme_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_INV_VALUE), 65535u);
}

TEST(ErrorRule, MessageNeverExceeds1023Bytes) {
    for (unsigned source : {0u, 7u, 127u}) {
        // Starts at 1 because code 0 means no error whatever the source, and nothing would be
        // thrown. Steps of 37 give 1772 codes per source, 5316 exceptions in all.
        for (unsigned code = 1; code < 65536; code += 37) {
            // A frame for each round frees that round's local references; otherwise they would
            // pile up until the test returns.
            LocalFrame frame(8);
            gpgme_error_t err = gpgme_err_make(static_cast<gpgme_err_source_t>(source),
                                               static_cast<gpgme_err_code_t>(code));
            ASSERT_EQ(UTILS_onErrorThrowException(jni(), err), JNI_TRUE);
            auto ex = take_exception();
            ASSERT_TRUE(ex.has_value());
            ASSERT_LE(ex->message.size(), 1023u);
            ASSERT_EQ(ex->message.rfind(std::to_string(err) + ": ", 0), 0u) << ex->message;
        }
    }
}

// Stands in for a failed class lookup but, unlike the real FindClass, leaves no exception pending.
jclass JNICALL find_nothing(JNIEnv*, const char*) { return nullptr; }

TEST(ErrorRule, MissingExceptionClassStillReportsTrue) {
    RecordingEnv rec(jni());
    rec.table().FindClass = find_nothing;
    // The result tells that the error value was not zero, not that an exception was thrown: here
    // it is true with nothing pending.
    EXPECT_EQ(UTILS_onErrorThrowException(rec.env(), 99), JNI_TRUE);
    EXPECT_FALSE(take_exception().has_value());
}

TEST(ErrorRule, KeepsAnExceptionThatIsAlreadyPending) {
    LocalFrame frame;
    jclass cls = jni()->FindClass("java/lang/IllegalStateException");
    jni()->ThrowNew(cls, "thrown by a callback");
    // The earlier exception wins over "99: Operation cancelled", so the cause raised in a callback
    // is what Java sees. JNI also forbids looking up a class or throwing while an exception is
    // pending.
    EXPECT_EQ(UTILS_onErrorThrowException(jni(), 99), JNI_TRUE);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.IllegalStateException");
    EXPECT_EQ(ex->message, "thrown by a callback");
}

class Setters : public ::testing::Test {
protected:
    // Declared first, because members are initialised in this order and the two references below
    // must be created inside the frame.
    LocalFrame frame;
    jobject holder = new_object("com/quillmar/gnupg/FieldHolder");
    jclass cls = jni()->GetObjectClass(holder);
};

TEST_F(Setters, IntSetterNeverWritesZero) {
    set_int_field(holder, "number", 7);
    // False here means that nothing was written, not that something failed; a real failure also
    // leaves an exception pending.
    EXPECT_EQ(UTILS_setIntMember(jni(), holder, cls, "number", 0), JNI_FALSE);
    EXPECT_EQ(get_int_field(holder, "number"), 7);
    EXPECT_EQ(UTILS_setIntMember(jni(), holder, cls, "number", -3), JNI_TRUE);
    EXPECT_EQ(get_int_field(holder, "number"), -3);
}

// The order of the steps matters. Up to the 1 the field is false anyway, so only the final 0, sent
// while it is true, can show that the setter does not clear it.
TEST_F(Setters, BooleanSetterWritesOnlyTrueLowByte) {
    UTILS_setBooleanMember(jni(), holder, cls, "flag", 0);
    EXPECT_EQ(get_boolean_field(holder, "flag"), JNI_FALSE);
    UTILS_setBooleanMember(jni(), holder, cls, "flag", 256);  // low 8 bits are 0
    EXPECT_EQ(get_boolean_field(holder, "flag"), JNI_FALSE);
    UTILS_setBooleanMember(jni(), holder, cls, "flag", 1);
    EXPECT_EQ(get_boolean_field(holder, "flag"), JNI_TRUE);
    UTILS_setBooleanMember(jni(), holder, cls, "flag", 0);  // false is never written
    EXPECT_EQ(get_boolean_field(holder, "flag"), JNI_TRUE);
}

TEST_F(Setters, StringSetterNeverWritesNull) {
    set_string_field(holder, "text", "old");
    EXPECT_EQ(UTILS_setStringMember(jni(), holder, cls, "text", nullptr), JNI_FALSE);
    EXPECT_EQ(get_string_field(holder, "text"), "old");
    EXPECT_EQ(UTILS_setStringMember(jni(), holder, cls, "text", "new"), JNI_TRUE);
    EXPECT_EQ(get_string_field(holder, "text"), "new");
}

TEST_F(Setters, MissingFieldReportsFalseAndLeavesTheLookupError) {
    EXPECT_EQ(UTILS_setIntMember(jni(), holder, cls, "absent", 5), JNI_FALSE);
    // Taking the exception also clears it. Left pending, it would make the next setter return
    // false at once, without trying the lookup that is tested there.
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.NoSuchFieldError");
    EXPECT_EQ(UTILS_setStringMember(jni(), holder, cls, "number", "x"), JNI_FALSE);  // wrong type
    EXPECT_TRUE(take_exception().has_value());
}

jboolean JNICALL always_pending(JNIEnv*) { return JNI_TRUE; }

// After a setter failed, the next ones in a row must not look their fields up: on a table whose
// only entry reports a pending exception, any other call would crash.
TEST(SettersWithAnExceptionPending, MakeNoOtherJniCall) {
    JNINativeInterface_ table{};
    table.ExceptionCheck = always_pending;
    JNIEnv env{};
    env.functions = &table;
    // Made-up references will do, since a setter that stops at the pending exception hands them to
    // no JNI function.
    jobject self = reinterpret_cast<jobject>(0x10);
    jclass cls = reinterpret_cast<jclass>(0x20);
    EXPECT_EQ(UTILS_setStringMember(&env, self, cls, "text", "value"), JNI_FALSE);
    EXPECT_EQ(UTILS_setIntMember(&env, self, cls, "number", 7), JNI_FALSE);
    UTILS_setBooleanMember(&env, self, cls, "flag", 1);
}

// The same rule on the real virtual machine: the three later fields exist and would accept their
// values, so finding them unchanged shows that the pending error held the writes back.
TEST_F(Setters, AfterAFailedSetterTheOthersWriteNothing) {
    set_int_field(holder, "number", 7);
    EXPECT_EQ(UTILS_setIntMember(jni(), holder, cls, "absent", 5), JNI_FALSE);
    EXPECT_EQ(UTILS_setStringMember(jni(), holder, cls, "text", "new"), JNI_FALSE);
    EXPECT_EQ(UTILS_setIntMember(jni(), holder, cls, "number", 9), JNI_FALSE);
    UTILS_setBooleanMember(jni(), holder, cls, "flag", 1);
    auto ex = take_exception();  // the first failure's error, still pending
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.NoSuchFieldError");
    EXPECT_EQ(get_int_field(holder, "number"), 7);
    EXPECT_FALSE(get_string_field(holder, "text").has_value());
    EXPECT_EQ(get_boolean_field(holder, "flag"), JNI_FALSE);
}

TEST(JavaConstructorFind, MissingClassOrConstructorLeavesTheLookupError) {
    LocalFrame frame;
    struct Case {
        const char* cls;
        const char* signature;
        const char* pending;
    };
    // A null third column marks the case that must succeed; the others name the error that the
    // failed lookup leaves pending.
    const Case cases[] = {
        {"com/quillmar/gnupg/GnuPGKey", "(J)V", nullptr},
        {"com/quillmar/gnupg/NoSuchClass", "()V", "java.lang.NoClassDefFoundError"},
        {"com/quillmar/gnupg/GnuPGKey", "(Ljava/lang/String;)V", "java.lang.NoSuchMethodError"},
    };
    for (const Case& c : cases) {
        JavaConstructor ctor;
        EXPECT_EQ(ctor.find(jni(), c.cls, c.signature), c.pending == nullptr) << c.cls << c.signature;
        auto ex = take_exception();
        // Stops on a mismatch, so that below an exception is present only when the case names one
        // to compare with.
        ASSERT_EQ(ex.has_value(), c.pending != nullptr) << c.cls << c.signature;
        if (ex) {
            EXPECT_EQ(ex->class_name, c.pending);
        }
    }
}

TEST(RecipientCopy, EmptyAndNullArraysLeaveTheKeyArrayUntouched) {
    LocalFrame frame;
    // The address is only compared, never followed. With no recipients not even a terminator is
    // written, so after a result of 0 the array must not be read as a null-terminated list.
    gpgme_key_t sentinel = reinterpret_cast<gpgme_key_t>(0x1234);
    gpgme_key_t keys[1] = {sentinel};
    jlongArray empty = jni()->NewLongArray(0);
    EXPECT_EQ(UTILS_copyRecipientsFromJvm(jni(), empty, keys), 0);
    EXPECT_EQ(keys[0], sentinel);
    EXPECT_EQ(UTILS_copyRecipientsFromJvm(jni(), nullptr, keys), 0);
    EXPECT_EQ(keys[0], sentinel);
}

TEST(RecipientCopy, TwoHandlesGiveTwoAddressesAndTheTerminator) {
    LocalFrame frame;
    gpgme_key_t a = reinterpret_cast<gpgme_key_t>(0x1000);
    gpgme_key_t b = reinterpret_cast<gpgme_key_t>(0x2000);
    jlong handles[] = {_jlongFromPtr(a), _jlongFromPtr(b)};
    jlongArray array = jni()->NewLongArray(2);
    jni()->SetLongArrayRegion(array, 0, 2, handles);
    // Two handles need three slots. The last starts out non-null, so the null found there
    // afterwards was written by the call; the returned 2 does not count it.
    gpgme_key_t keys[3] = {nullptr, nullptr, reinterpret_cast<gpgme_key_t>(0x1)};
    EXPECT_EQ(UTILS_copyRecipientsFromJvm(jni(), array, keys), 2);
    EXPECT_EQ(keys[0], a);
    EXPECT_EQ(keys[1], b);
    EXPECT_EQ(keys[2], nullptr);
}

jlong* JNICALL no_elements(JNIEnv*, jlongArray, jboolean*) { return nullptr; }

TEST(RecipientCopy, UnobtainableElementsGiveMinusOne) {
    LocalFrame frame;
    jlongArray array = jni()->NewLongArray(1);
    RecordingEnv rec(jni());
    rec.table().GetLongArrayElements = no_elements;
    gpgme_key_t sentinel = reinterpret_cast<gpgme_key_t>(0x1234);
    gpgme_key_t keys[2] = {sentinel, sentinel};
    // Minus one keeps a failed read apart from 0, an array without recipients.
    EXPECT_EQ(UTILS_copyRecipientsFromJvm(rec.env(), array, keys), -1);
    EXPECT_EQ(keys[0], sentinel);
}

TEST(Handles, ZeroIsTheNullPointerBothWays) {
    EXPECT_EQ(_jlongFromPtr(nullptr), 0);
    EXPECT_EQ(_ptrFromJLong(0), nullptr);
}

TEST(Handles, Width64BitKeepsAllAddressBits) {
    // The width is tested at run time, so both width tests compile in every build and the one that
    // does not apply is skipped. Cut to 32 bits, this address would come back as 0x5678ABCD.
    if (sizeof(void*) != 8) GTEST_SKIP() << "x86-64 build only";
    const uintptr_t address = static_cast<uintptr_t>(0x7FFF12345678ABCDull);
    void* p = reinterpret_cast<void*>(address);
    EXPECT_EQ(_jlongFromPtr(p), static_cast<jlong>(0x7FFF12345678ABCDll));
    EXPECT_EQ(_ptrFromJLong(_jlongFromPtr(p)), p);
}

TEST(Handles, Width32BitZeroExtendsAndIgnoresUpperBits) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "32-bit x86 build only";
    // With the top bit set, sign extension would give the negative handle 0xFFFFFFFFF0001234; zero
    // extension gives 4026536500, which is positive and below 2 to the power of 32.
    void* top_bit = reinterpret_cast<void*>(static_cast<uintptr_t>(0xF0001234u));
    const jlong handle = _jlongFromPtr(top_bit);
    EXPECT_GT(handle, 0);
    EXPECT_LT(handle, jlong{1} << 32);
    EXPECT_EQ(handle, static_cast<jlong>(0xF0001234ll));
    // On the way back only the low half counts: 0x12345678 is dropped and 0xF0001234 remains.
    EXPECT_EQ(_ptrFromJLong(static_cast<jlong>(0x12345678F0001234ll)), top_bit);
}

}  // namespace
