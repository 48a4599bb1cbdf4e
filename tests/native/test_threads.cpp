// Sixteen threads, each attached to the JVM with a context and a Java peer of its own, run mixed
// operations at the same time on one keyring: data transfer, key lookup, key listing,
// encryption and decryption, signing and verification. Every passphrase request must reach the
// peer of the context whose operation asked, on that operation's thread, and every result must
// be right.
#include "bridge_session.h"
#include "demo_keys.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 16;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 2;
#else
constexpr int kRounds = 4;
#endif

struct Outcome {
    std::vector<std::string> errors;
    int operations = 0;
    int calls = -1;
    int foreign_calls = -1;
};

void worker(JavaVM* vm, const std::string& home, int index, Outcome& out) {
    JNIEnv* env = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        out.errors.push_back("attach failed");
        return;
    }
    env->PushLocalFrame(64);
    auto fail = [&](const std::string& what) { out.errors.push_back(what); };
    {
        // The peer: a CountingContext that knows its thread.
        jclass cls = env->FindClass("com/quillmar/gnupg/CountingContext");
        jobject self = env->AllocObject(cls);
        jclass thread_class = env->FindClass("java/lang/Thread");
        jobject me = env->CallStaticObjectMethod(
            thread_class, env->GetStaticMethodID(thread_class, "currentThread", "()Ljava/lang/Thread;"));
        if (env->ExceptionCheck() || me == nullptr) fail("no current thread");
        env->SetObjectField(self, env->GetFieldID(cls, "owner", "Ljava/lang/Thread;"), me);
        env->SetObjectField(self, env->GetFieldID(cls, "passphrase", "Ljava/lang/String;"), env->NewStringUTF("abc"));

        BridgeSession s(env, self, home);
        const jlong signer = s.key(index % 2 ? kZulu : kAlpha);
        const jlong recipient = s.key(index % 2 ? kAlpha : kZulu);
        if (signer == 0 || recipient == 0) fail("key lookup: " + s.take_exception());
        s.add_signer(signer);
        for (int round = 0; round < kRounds && out.errors.empty(); ++round) {
            env->PushLocalFrame(64);
            const std::string message = "thread " + std::to_string(index) + " round " + std::to_string(round) + "\n";
            const jlong plain = s.data(message), cipher = s.data(), back = s.data(), sig = s.data(), text = s.data(),
                        filled = s.data();
            s.fill(filled, std::string(3000, static_cast<char>('a' + index)));
            if (s.contents(filled) != std::string(3000, static_cast<char>('a' + index))) fail("data transfer");
            s.encrypt({recipient}, plain, cipher);
            s.decrypt(cipher, back);
            std::string e = s.take_exception();
            if (!e.empty()) fail("encrypt/decrypt: " + e);
            else if (const std::string got = s.contents(back); got != message) fail("decrypted \"" + got + "\"");
            s.sign(plain, sig);
            s.verify(sig, text);
            e = s.take_exception();
            if (!e.empty()) fail("sign/verify: " + e);
            else if (const std::string got = s.contents(text); got != message) fail("verified \"" + got + "\"");
            const auto listed = s.list(index % 2 ? "Zulu" : "Alpha");
            if (listed.size() != 1 || listed[0] != (index % 2 ? kZulu : kAlpha)) fail("key list");
            const jlong k = s.key(kAlpha);
            if (k == 0) fail("key lookup in round");
            s.unref(k);
            for (jlong d : {plain, cipher, back, sig, text, filled}) s.release(d);
            out.operations += 7;
            env->PopLocalFrame(nullptr);
        }
        s.unref(signer);
        s.unref(recipient);
        out.calls = env->GetIntField(self, env->GetFieldID(cls, "calls", "I"));
        out.foreign_calls = env->GetIntField(self, env->GetFieldID(cls, "foreignCalls", "I"));
    }
    env->PopLocalFrame(nullptr);
    vm->DetachCurrentThread();
}

TEST(Threads, SixteenContextsRunMixedOperationsConcurrently) {
    TempHome home(true);  // no cache: every decryption and signature asks its own peer
    home.import_fixture("gpgme/pubdemo.asc");
    home.import_fixture("gpgme/secdemo.asc");
    // The agent converts each imported key on its first unlock, rewriting the key file in place;
    // done here, one at a time, rather than by sixteen decryptions at once (see unlock_once).
    home.unlock_once({kAlpha, kZulu});
    ASSERT_EQ(home.keys_as_imported(), std::vector<std::string>{});
    std::vector<Outcome> outcomes(kThreads);
    JavaVM* vm = nullptr;
    ASSERT_EQ(jni()->GetJavaVM(&vm), JNI_OK);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker, vm, home.path(), i, std::ref(outcomes[i]));
    for (std::thread& t : threads) t.join();

    int operations = 0, calls = 0;
    for (int i = 0; i < kThreads; ++i) {
        const Outcome& o = outcomes[i];
        for (const std::string& e : o.errors) ADD_FAILURE() << "thread " << i << ": " << e;
        EXPECT_EQ(o.operations, 7 * kRounds) << "thread " << i;
        // One request per decryption and one per signature, all on the peer's own thread.
        EXPECT_EQ(o.calls, 2 * kRounds) << "thread " << i;
        EXPECT_EQ(o.foreign_calls, 0) << "thread " << i;
        operations += o.operations;
        calls += o.calls;
    }
    std::printf("threads: %d threads x %d rounds: %d operations, %d passphrase requests, all correct\n", kThreads,
                kRounds, operations, calls);
}

}  // namespace
