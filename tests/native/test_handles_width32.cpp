// The handle rules on the 32-bit x86 build, through the library's own conversions: the context
// natives that issue and take handles. The 64-bit build skips these tests.
#include "com_quillmar_gnupg_GnuPGContext.h"
#include "support/gpgmeutils.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

constexpr uint32_t kTopBit = 0x80000000u;

// Runs gpgmeNew on a thread of its own, attached to the JVM. glibc serves a new thread from a
// malloc arena of its own, and such arenas are mappings, which a 32-bit process on an x86-64
// kernel receives from just below 4 GiB: the context is allocated above 2 GiB.
jlong new_context_on_new_thread() {
    JavaVM* vm = nullptr;
    if (jni()->GetJavaVM(&vm) != JNI_OK) return 0;
    jlong handle = 0;
    std::thread([&] {
        JNIEnv* env = nullptr;
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return;
        jclass cls = env->FindClass("com/quillmar/gnupg/GnuPGContext");
        jobject self = cls ? env->AllocObject(cls) : nullptr;
        if (self) handle = Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(env, self);
        env->ExceptionClear();
        vm->DetachCurrentThread();
    }).join();
    return handle;
}

TEST(Handles, Width32BitLibraryIssuesHighAddressesAsPositiveHandles) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "32-bit x86 build only";
    LocalFrame frame;
    const jlong handle = new_context_on_new_thread();
    ASSERT_NE(handle, 0);
    jobject self = new_object("com/quillmar/gnupg/GnuPGContext");
    const uint32_t address = static_cast<uint32_t>(handle);
    // Sign extension would have made this handle negative; the test shows that only for an
    // address with the top bit set.
    EXPECT_NE(address & kTopBit, 0u) << "context at 0x" << std::hex << address << ", below 2 GiB";
    EXPECT_GT(handle, 0);
    EXPECT_EQ(handle, static_cast<jlong>(address));
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(jni(), self, static_cast<jlong>(address));
}

TEST(Handles, Width32BitLibraryIgnoresTheUpperHalfOfAHandle) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "32-bit x86 build only";
    LocalFrame frame;
    jobject self = new_object("com/quillmar/gnupg/GnuPGContext");
    const jlong handle = Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(jni(), self);
    ASSERT_NE(handle, 0);
    const jlong upper_bits_set = handle | static_cast<jlong>(0xA5A5A5A500000000ull);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetArmor(jni(), self, upper_bits_set, 0);
    EXPECT_EQ(gpgme_get_armor(handle_to<gpgme_ctx_t>(handle)), 0);
    EXPECT_EQ(Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetArmor(jni(), self, upper_bits_set), 0);
    Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(jni(), self, upper_bits_set);
}

}  // namespace
