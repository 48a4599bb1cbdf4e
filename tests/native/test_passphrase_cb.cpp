// The passphrase callback driven directly, with a descriptor on which every write can be seen.
#include "callback_peer.h"
#include "engine/passphrase_callback.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// In the library _jvm is captured by the first gpgmeNew; these tests make no context.
class PassphraseCallback : public ::testing::Test {
protected:
    void SetUp() override {
        if (_jvm == nullptr) jni()->GetJavaVM(&_jvm);
    }
};

jstring utf16(const std::u16string& s) {
    return jni()->NewString(reinterpret_cast<const jchar*>(s.data()), static_cast<jsize>(s.size()));
}

TEST_F(PassphraseCallback, WritesTheAnswerAsOneLineOfUtf8) {
    struct Case {
        const char* name;
        std::optional<std::u16string> answer;
        gpgme_error_t result;
        std::vector<std::string> records;
        const char* exception;  // the class left pending, or null
    };
    const Case cases[] = {
        {"empty", u"", 0, {"\n"}, nullptr},
        {"ascii", u"abc", 0, {"abc\n"}, nullptr},
        // U+00E9, U+20AC and U+1D11E (a surrogate pair, four bytes in UTF-8).
        {"non-ascii", u"\u00e9\u20ac\U0001D11E", 0, {"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\n"}, nullptr},
        // A surrogate without its partner is no character: U+FFFD goes instead.
        {"lone surrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b", 0, {"a\xEF\xBF\xBD" "b\n"}, nullptr},
        // The engine would end the passphrase at the break and read the rest as its next answer.
        {"line feed", u"new\nline", GPG_ERR_CANCELED, {}, "java.lang.IllegalArgumentException"},
        {"trailing line feed", u"x\n", GPG_ERR_CANCELED, {}, "java.lang.IllegalArgumentException"},
        {"carriage return", u"a\rb", GPG_ERR_CANCELED, {}, "java.lang.IllegalArgumentException"},
        {"NUL", std::u16string(u"a") + char16_t(0) + u"b", GPG_ERR_CANCELED, {}, "java.lang.IllegalArgumentException"},
        {"null", std::nullopt, GPG_ERR_CANCELED, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalFrame frame;
        jobject peer = scripted_context(c.answer ? utf16(*c.answer) : nullptr);
        RecordPair pair;
        EXPECT_EQ(passphrase_cb(peer, "HINT uid", "INFO 1 2", 1, pair.writer()), c.result);
        EXPECT_EQ(pair.records(), c.records);
        auto ex = take_exception();
        EXPECT_EQ(ex ? ex->class_name : std::string(), c.exception ? c.exception : "");
        ASSERT_EQ(peer_calls(peer), 1);
        EXPECT_EQ(peer_hint(peer, 0), "HINT uid");
        EXPECT_EQ(peer_info(peer, 0), "INFO 1 2");
        EXPECT_EQ(peer_flag(peer, 0), 0);  // prev_was_bad is never handed over
    }
}

// Hint and information are UTF-8 from the engine: a character beyond the Basic Multilingual
// Plane arrives whole, and bytes that are not UTF-8 (an old key's user ID in Latin-1) arrive
// as U+FFFD instead of undefined behaviour.
TEST_F(PassphraseCallback, HintsAreDecodedAsUtf8) {
    LocalFrame frame;
    jobject peer = scripted_context("abc");
    RecordPair pair;
    EXPECT_EQ(passphrase_cb(peer, "K J\xC3\xBCrgen \xF0\x9F\x98\x80", "M\xFCller", 0, pair.writer()), 0u);
    ASSERT_EQ(peer_calls(peer), 1);
    EXPECT_EQ(peer_hint(peer, 0), "K J\xC3\xBCrgen \xF0\x9F\x98\x80");
    EXPECT_EQ(peer_info(peer, 0), "M\xEF\xBF\xBDller");
}

// GnuPG 2.2 passes no hint and no information for a passphrase change and for symmetric keys.
TEST_F(PassphraseCallback, NullHintAndInformationReachJavaAsNull) {
    LocalFrame frame;
    jobject peer = scripted_context("abc");
    RecordPair pair;
    EXPECT_EQ(passphrase_cb(peer, nullptr, nullptr, 0, pair.writer()), 0u);
    EXPECT_EQ(pair.records(), std::vector<std::string>{"abc\n"});
    ASSERT_EQ(peer_calls(peer), 1);
    EXPECT_EQ(peer_hint(peer, 0), std::nullopt);
    EXPECT_EQ(peer_info(peer, 0), std::nullopt);
}

// A JavaVM whose only function counts requests for the thread's JNIEnv and can refuse them.
int env_calls = 0;
jint env_result = JNI_OK;
jint JNICALL counting_get_env(JavaVM*, void** env, jint) {
    ++env_calls;
    *env = env_result == JNI_OK ? jni() : nullptr;
    return env_result;
}

class FakeVm {
public:
    explicit FakeVm(jint result) : saved_(_jvm) {
        env_calls = 0;
        env_result = result;
        table_.GetEnv = counting_get_env;
        vm_.functions = &table_;
        _jvm = &vm_;
    }
    ~FakeVm() { _jvm = saved_; }

private:
    JavaVM* saved_;
    JNIInvokeInterface_ table_{};
    JavaVM vm_{};
};

TEST_F(PassphraseCallback, FailsWithoutHookOrEnvironment) {
    LocalFrame frame;
    jobject peer = scripted_context("abc");
    RecordPair pair;
    {
        FakeVm vm(JNI_OK);
        EXPECT_EQ(passphrase_cb(nullptr, "h", "i", 0, pair.writer()), GPG_ERR_GENERAL);
        EXPECT_EQ(env_calls, 0);  // the virtual machine is not even asked
    }
    {
        FakeVm vm(JNI_ERR);
        EXPECT_EQ(passphrase_cb(peer, "h", "i", 0, pair.writer()), GPG_ERR_GENERAL);
        EXPECT_EQ(env_calls, 1);
    }
    EXPECT_TRUE(pair.records().empty());
    EXPECT_EQ(peer_calls(peer), 0);
}

TEST_F(PassphraseCallback, FailingDescriptorGivesGeneralError) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const int read_only = p[0];
    const int closed = p[1];
    close(closed);
    for (int fd : {read_only, closed}) {
        LocalFrame frame;
        jobject peer = scripted_context("abc");
        EXPECT_EQ(passphrase_cb(peer, "h", "i", 0, fd), GPG_ERR_GENERAL) << "fd " << fd;
        EXPECT_EQ(peer_calls(peer), 1);
        EXPECT_FALSE(take_exception().has_value());
    }
    close(read_only);
}

TEST_F(PassphraseCallback, ThrowingMethodCancelsAndLeavesItsException) {
    LocalFrame frame;
    jobject peer = scripted_context("abc");
    script_throwing(peer, "no passphrase today");
    RecordPair pair;
    EXPECT_EQ(passphrase_cb(peer, "h", "i", 0, pair.writer()), GPG_ERR_CANCELED);
    // A second request while the exception is pending makes no JNI call but the check
    // (-Xcheck:jni reports any other) and does not reach Java.
    EXPECT_EQ(passphrase_cb(peer, "h", "i", 0, pair.writer()), GPG_ERR_GENERAL);
    EXPECT_TRUE(pair.records().empty());
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.IllegalStateException");
    EXPECT_EQ(ex->message, "no passphrase today");
    EXPECT_EQ(peer_calls(peer), 1);
}

TEST_F(PassphraseCallback, HookWithoutTheMethodLeavesTheLookupError) {
    LocalFrame frame;
    jobject plain_object = new_object("java/lang/Object");
    RecordPair pair;
    EXPECT_EQ(passphrase_cb(plain_object, "h", "i", 0, pair.writer()), GPG_ERR_GENERAL);
    EXPECT_TRUE(pair.records().empty());
    auto ex = take_exception();
    ASSERT_TRUE(ex.has_value());
    EXPECT_EQ(ex->class_name, "java.lang.NoSuchMethodError");
}

void ignore_signal(int) {}

// A line far longer than the pipe holds, written while another thread keeps interrupting the
// writer with a signal: each interruption ends one write early or with EINTR, and the line must
// still arrive whole.
TEST_F(PassphraseCallback, InterruptedAndShortWritesStillDeliverTheWholeLine) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_GT(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
    struct sigaction action {}, saved {};
    action.sa_handler = ignore_signal;  // no SA_RESTART: blocked writes return early
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);

    const std::string passphrase(200000, 'x');
    LocalFrame frame;
    jobject peer = scripted_context(passphrase.c_str());
    const pthread_t writer = pthread_self();
    std::string received;
    std::thread reader([&] {
        char buf[512];
        ssize_t n = read(p[0], buf, sizeof buf);  // the writer is at work from here on
        while (n > 0) {
            received.append(buf, static_cast<size_t>(n));
            pthread_kill(writer, SIGUSR1);
            usleep(50);
            n = read(p[0], buf, sizeof buf);
        }
    });
    const gpgme_error_t result = passphrase_cb(peer, "h", "i", 0, p[1]);
    close(p[1]);
    reader.join();
    close(p[0]);
    sigaction(SIGUSR1, &saved, nullptr);

    EXPECT_EQ(result, 0u);
    EXPECT_EQ(received.size(), passphrase.size() + 1);
    EXPECT_TRUE(received == passphrase + "\n");
}

}  // namespace
