// No C++ exception leaves the library: an allocation that fails inside a callback handed to GPGME
// becomes GPGME's ENOMEM, and one that fails inside a native method becomes OutOfMemoryError. The
// process, and the context, go on working afterwards. Registering the engine's descriptors
// allocates nothing at all: GPGME 1.18 cannot take a failed registration back safely.
#include "com_quillmar_gnupg_KeyManagerNative.h"
#include "com_quillmar_gnupg_MessageNative.h"
#include "com_quillmar_gnupg_SignNative.h"
#include "context_fixture.h"
#include "gpgme_faults.h"
#include "starved_allocations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Makes memory run out at chosen points and checks what comes out of the natives: a Java
// exception, not a C++ one, and a context that can still sign. The first test starves one GPGME
// callback at a time through the shared state in faults; the second refuses allocations for a
// whole native call through StarvedAllocations. In both, the starving ends before the results are
// examined, because the checks themselves allocate. Both also count the refused allocations, so
// that a case which never reached the fault can't pass unnoticed.
class NativeEdge : public DemoKeyringContext {
protected:
    // A dialogue that sets the key's owner trust: its first prompt past the main one is answered
    // from the script's table.
    void set_owner_trust(jlong key) {
        Java_com_quillmar_gnupg_KeyManagerNative_edit(jni(), nullptr, self, handle, key, java_strings({"trust"}),
                                                      java_strings({"edit_ownertrust.value"}), java_strings({"3"}));
    }

    void sign(const DataPtr& in, const DataPtr& out) {
        // The signer list is null, so the context's own signers are used. An exception raised here
        // stays pending for the caller to take.
        Java_com_quillmar_gnupg_SignNative_sign(jni(), nullptr, self, handle, nullptr, GPGME_SIG_MODE_DETACH, nullptr,
                                                nullptr, nullptr, nullptr, handle_of(in), handle_of(out));
    }
};

TEST_F(NativeEdge, CallbackThatRunsOutOfMemoryAnswersEnomemAndTheOperationFails) {
    ASSERT_EQ(gpgme_signers_add(ctx(), key(kAlpha)), 0u);
    DataPtr text = buffer("signed text\n"), signature = buffer();
    // This signature is made before anything is starved: the verification case needs a good one,
    // and it shows that signing works to begin with.
    sign(text, signature);
    ASSERT_FALSE(take_exception().has_value());
    jlong alpha = _jlongFromPtr(key(kAlpha));

    struct Case {
        const char* name;
        faults::Callback starved;
        // False means the callback must not allocate at all, so the starving has nothing to refuse
        // and the operation has to succeed.
        bool allocates;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"registering the engine's descriptors", faults::Callback::io_add, false,
         [&] {
             DataPtr out = buffer();
             sign(text, out);
         }},
        {"reading the engine's status lines", faults::Callback::status, true,
         [&] {
             Java_com_quillmar_gnupg_MessageNative_verify(jni(), nullptr, self, handle, handle_of(signature),
                                                          handle_of(text), 0, JNI_TRUE);
         }},
        {"answering a key-edit prompt", faults::Callback::interact, true,
         [&] { set_owner_trust(alpha); }},
    };
    for (const Case& c : cases) {
        faults::starved = c.starved;
        // The answer and the count are shared by the cases. Without the reset, a count left by the
        // status case would satisfy the key-edit case even if its callback never ran.
        faults::starved_answer = 0;
        faults::starved_allocations = 0;
        bool escaped = false;
        try {
            c.run();
        } catch (...) {
            escaped = true;
        }
        // Disarmed before take_exception and the expectations, and also when the run threw, so
        // that no later work is starved.
        faults::starved = faults::Callback::none;
        EXPECT_FALSE(escaped) << c.name << ": a C++ exception left the library";
        auto ex = take_exception();
        if (c.allocates) {
            EXPECT_GT(faults::starved_allocations, 0) << c.name;
            // gpg_err_code drops the error's source bits, so the comparison holds whichever source
            // the callback's answer carries.
            EXPECT_EQ(gpg_err_code(faults::starved_answer), GPG_ERR_ENOMEM) << c.name;
            ASSERT_TRUE(ex.has_value()) << c.name;
            EXPECT_EQ(ex->class_name, "com.quillmar.gnupg.GnuPGException") << c.name;
            EXPECT_NE(ex->message.find("Cannot allocate memory"), std::string::npos) << c.name << ": " << ex->message;
        } else {
            EXPECT_EQ(faults::starved_allocations, 0) << c.name;
            EXPECT_EQ(faults::starved_answer, 0u) << c.name;
            // The streamed message is evaluated only if the expectation fails, which is when ex
            // holds a value.
            EXPECT_FALSE(ex.has_value()) << c.name << ": " << ex->message;
        }

        // The context works on.
        DataPtr again = buffer();
        // Signing again on the same context would expose an operation left half finished or a
        // callback left broken by the failure.
        sign(text, again);
        EXPECT_FALSE(take_exception().has_value()) << c.name;
        EXPECT_FALSE(contents(again.get()).empty()) << c.name;
    }
}

TEST_F(NativeEdge, NativeThatRunsOutOfMemoryRaisesOutOfMemoryError) {
    jlong alpha = _jlongFromPtr(key(kAlpha));
    // Created ahead of the starved block, so that the refusals meet the native's own work and not
    // the preparation of its argument.
    jstring uid = jni()->NewStringUTF("Starved <starved@example.org>");
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"a key-edit script",
         [&] { set_owner_trust(alpha); }},
        {"a key creation's description",
         [&] { Java_com_quillmar_gnupg_KeyManagerNative_createKey(jni(), nullptr, self, handle, uid, nullptr, 0, 0); }},
    };
    for (const Case& c : cases) {
        bool escaped = false;
        int refused = 0;
        {
            // The block limits the starving to the call; gtest's messages and take_exception after
            // it need memory again.
            StarvedAllocations starve;
            try {
                c.call();
            } catch (...) {
                escaped = true;
            }
            // Read while the starving object still exists, and kept in a local for the check after
            // the block.
            refused = StarvedAllocations::failed();
        }
        EXPECT_FALSE(escaped) << c.name << ": a C++ exception left the library";
        EXPECT_GT(refused, 0) << c.name << ": no allocation was made";
        auto ex = take_exception();
        ASSERT_TRUE(ex.has_value()) << c.name;
        EXPECT_EQ(ex->class_name, "java.lang.OutOfMemoryError") << c.name;
    }
}

}  // namespace
