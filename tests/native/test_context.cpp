// Context lifecycle and settings.
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "context_fixture.h"
#include "gpgme_faults.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

// Calls the bridge's native functions for a GPGME context directly and checks what they leave
// behind: settings in the context, fields of the Java object, the global _jvm or a pending Java
// exception. The tests pass self and handle to the bridge, while ctx() gives GPGME's own functions
// the same context for an independent reading. Exceptions are collected before further JNI work,
// because JNI allows few calls while one is pending.
class Context : public HomeContext {};

// Runs in a process where nothing has called gpgmeCheckVersion: the bridge must initialise
// GPGME itself before the first gpgme_new.
TEST_F(Context, NewContextHasArmorTextModeAndSignatureListing) {
    // A context fresh from gpgme_new has armor and text mode off and lists keys in local mode
    // alone, so these values show settings made by the bridge.
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetArmor(jni(), self, handle), 1);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetTextmode(jni(), self, handle), 1);
    EXPECT_EQ(gpgme_get_keylist_mode(ctx()), GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_SIGS);
    EXPECT_EQ(gpgme_get_protocol(ctx()), GPGME_PROTOCOL_OpenPGP);
}

TEST_F(Context, SettersTakeTheLow32Bits) {
    struct Case {
        jlong value;
        jlong expected;
    };
    // 1 << 32 is 4294967296, whose low 32 bits are 0, so it must read back as 0 although the whole
    // value is not zero. Adding 1 gives 4294967297, which reads back as 1. The expected results
    // alternate, so a setter that did nothing would fail.
    const Case cases[] = {{0, 0}, {1, 1}, {jlong{1} << 32, 0}, {(jlong{1} << 32) | 1, 1}};
    for (const Case& c : cases) {
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetArmor(jni(), self, handle, c.value);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetArmor(jni(), self, handle), c.expected)
            << "armor " << c.value;
        Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetTextmode(jni(), self, handle, c.value);
        EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetTextmode(jni(), self, handle), c.expected)
            << "text mode " << c.value;
    }
}

TEST_F(Context, EngineInfoWritesTextsAndLeavesOpenPgpProtocolAlone) {
    // 42 is a marker: OpenPGP is protocol 0, so writing it would turn the field into 0.
    set_int_field(self, "_protocol", 42);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetEngineInfo(jni(), self);
    ASSERT_FALSE(take_exception().has_value());
    gpgme_engine_info_t info = nullptr;
    ASSERT_EQ(gpgme_get_engine_info(&info), 0u);
    ASSERT_EQ(info->protocol, GPGME_PROTOCOL_OpenPGP);
    EXPECT_EQ(get_string_field(self, "_version"), std::string(info->version));
    EXPECT_EQ(get_string_field(self, "_filename"), std::string("/usr/bin/gpg"));
    EXPECT_EQ(get_string_field(self, "_reqversion"), std::string(info->req_version));
    EXPECT_EQ(get_int_field(self, "_protocol"), 42);  // protocol 0 is never written
}

TEST_F(Context, SetEngineInfoPassesNullTextsWithoutStringCalls) {
    // The counting sits in the replaced function table, so the native must get rec.env(); calls
    // made through jni() do not count.
    RecordingEnv rec(jni());
    StringCounts::install(rec);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(rec.env(), self, handle,
                                                              GPGME_PROTOCOL_OpenPGP, nullptr, nullptr);
    EXPECT_EQ(StringCounts::got, 0);
    ASSERT_FALSE(take_exception().has_value());
    gpgme_engine_info_t info = gpgme_ctx_get_engine_info(ctx());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->home_dir, nullptr);
    EXPECT_STREQ(info->file_name, "/usr/bin/gpg");  // GPGME's default for a null file name

    jstring home = jni()->NewStringUTF("/tmp/gbh.elsewhere");
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(rec.env(), self, handle,
                                                              GPGME_PROTOCOL_OpenPGP, nullptr, home);
    EXPECT_EQ(StringCounts::got, 1);
    info = gpgme_ctx_get_engine_info(ctx());
    EXPECT_STREQ(info->home_dir, "/tmp/gbh.elsewhere");
}

TEST_F(Context, SetEngineInfoRaisesGpgmeErrors) {
    jstring file = jni()->NewStringUTF("/usr/bin/gpg");
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(jni(), self, handle, 4711, file, nullptr);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    EXPECT_NE(ex->message.find(": "), std::string::npos);
}

TEST_F(Context, TwoContextsLeaveOneVirtualMachine) {
    JavaVM* first = _jvm;
    ASSERT_NE(first, nullptr);
    // A process has one Java virtual machine, so another context must leave the same pointer in
    // _jvm. This context is not the fixture's handle, and the test releases it itself.
    jlong second = Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(jni(), self);
    ASSERT_NE(second, 0);
    EXPECT_EQ(_jvm, first);
    JavaVM* vm = nullptr;
    jni()->GetJavaVM(&vm);
    EXPECT_EQ(_jvm, vm);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(jni(), self, second);
}

TEST_F(Context, SignersAreAddedAndCleared) {
    home.import_fixture("gpgme/pubdemo.asc");
    gpgme_key_t key = nullptr;
    ASSERT_EQ(gpgme_get_key(ctx(), kAlpha, &key, 0), 0u);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(jni(), self, handle, _jlongFromPtr(key));
    ASSERT_FALSE(take_exception().has_value());
    EXPECT_EQ(gpgme_signers_count(ctx()), 1u);
    gpgme_key_unref(key);  // the signer list holds a reference of its own
    gpgme_key_t signer = gpgme_signers_enum(ctx(), 0);  // takes a reference
    EXPECT_STREQ(signer->subkeys->fpr, kAlpha);
    gpgme_key_unref(signer);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeClearSigners(jni(), self, handle);
    EXPECT_EQ(gpgme_signers_count(ctx()), 0u);

    Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(jni(), self, handle, 0);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    // An error value holds its source from bit 24 up and its code in the low bits: 7 * 16777216 +
    // 55 = 117440567, source GPGME and code "invalid value".
    EXPECT_EQ(ex->message, "117440567: Invalid value");
}

TEST_F(Context, FailedNewRaisesAndLeavesTheVirtualMachineAlone) {
    JavaVM* before = _jvm;
    const gpgme_error_t err = gpgme_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_ENOMEM);
    faults::gpgme_new_error = err;
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(jni(), self), 0);
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException");
    // rfind with start 0 can match only at the beginning, so this checks the number and separator
    // and leaves the system's text open.
    EXPECT_EQ(ex->message.rfind(std::to_string(err) + ": ", 0), 0u) << ex->message;
    EXPECT_EQ(_jvm, before);
}

TEST(CheckVersion, TakesTheLocaleFromTheEnvironment) {
    // ctest runs every test with LC_ALL=C.UTF-8.
    std::setlocale(LC_ALL, "C");
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeCheckVersion(jni(), nullptr);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C.UTF-8");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "C.UTF-8");
}

}  // namespace
