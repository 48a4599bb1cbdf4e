// Soak: thousands of cycles of data transfer, key lookup, key listing and the cryptographic
// operations in this process's one JVM. The library's heap, the resident memory and the open
// descriptors are measured after a warm-up and again at the end; the heap bound is set below
// what one leaked GPGME object per cycle would add, measured in the same process. The home's
// gpg-agent must be gone once the home is. Figures are printed for the record.
#include "bridge_session.h"
#include "demo_keys.h"
#include "support/gpgmeutils.h"
#include "engine/passphrase_callback.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under ASan the allocator's quarantine hides the heap figures; fewer cycles, and the leak
// check at exit judges instead.
constexpr int kSanitizerScale = 10;
constexpr bool kBounded = false;
#else
constexpr int kSanitizerScale = 1;
constexpr bool kBounded = true;
#endif
// GPGMEBRIDGE_SOAK_SCALE=N divides every cycle count by N further, for a quick look.
const int kScale =
    kSanitizerScale *
    (std::getenv("GPGMEBRIDGE_SOAK_SCALE") ? std::max(1, std::atoi(std::getenv("GPGMEBRIDGE_SOAK_SCALE"))) : 1);

struct Figures {
    size_t heap, rss_kib, fds;
};

Figures now() { return {heap_in_use(), resident_kib(), open_descriptors()}; }

long delta(size_t after, size_t before) { return static_cast<long>(after) - static_cast<long>(before); }

jobject counting_context(const char* passphrase) {
    JNIEnv* env = jni();
    jobject self = new_object("com/quillmar/gnupg/CountingContext");
    jclass cls = env->GetObjectClass(self);
    jstring p = env->NewStringUTF(passphrase);
    env->SetObjectField(self, env->GetFieldID(cls, "passphrase", "Ljava/lang/String;"), p);
    env->DeleteLocalRef(p);
    env->DeleteLocalRef(cls);
    return self;
}

// Heap taken by one GPGME object that nobody frees: the smallest leak a cycle could have.
size_t one_leaked_buffer() {
    gpgme_check_version(nullptr);
    gpgme_data_t dh = nullptr;
    const size_t before = heap_in_use();
    gpgme_data_new(&dh);
    const size_t size = heap_in_use() - before;
    gpgme_data_release(dh);
    return size;
}

class Soak : public ::testing::Test {
protected:
    // Runs warm-up and measured cycles of body, each in a local frame of its own as a native
    // call from Java would have, and checks the growth over the measured ones.
    template <typename Body>
    void run(const char* name, size_t leak_unit, int warmup, int cycles, Body body) {
        for (int i = 0; i < warmup; ++i) {
            LocalFrame frame;
            body(i);
        }
        // Measured after the warm-up, half-way and at the end: a leak grows in both halves,
        // while a one-off release (a cache or a compiler arena let go) cannot hide it in both.
        const Figures before = now();
        const auto start = std::chrono::steady_clock::now();
        Figures middle{};
        for (int i = 0; i < cycles; ++i) {
            if (i == cycles / 2) middle = now();
            LocalFrame frame;
            body(i);
            if (HasFailure()) return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Figures after = now();
        std::printf("soak %-14s %6d cycles in %6.1f s: heap %+ld B, resident %+ld KiB, descriptors %+ld\n", name,
                    cycles, seconds, delta(after.heap, before.heap), delta(after.rss_kib, before.rss_kib),
                    delta(after.fds, before.fds));
        std::fflush(stdout);
        EXPECT_LE(delta(after.fds, before.fds), 2) << name << ": descriptors grow";
        if (!kBounded) return;
        // Half of what a leak of one object per cycle would add in each half of the cycles.
        const long bound = static_cast<long>(leak_unit * static_cast<size_t>(cycles) / 4);
        for (const auto& [from, to] : {std::pair{before, middle}, std::pair{middle, after}}) {
            EXPECT_LT(delta(to.heap, from.heap), bound) << name << ": heap grows";
            EXPECT_LT(delta(to.rss_kib, from.rss_kib) * 1024, bound) << name << ": resident memory grows";
        }
    }
};

TEST_F(Soak, CyclesLeaveHeapDescriptorsAndProcessesAsTheyWere) {
    const size_t buffer_unit = one_leaked_buffer();
    if (kBounded) {
        ASSERT_GT(buffer_unit, 0u);  // the sanitizer's allocator reports no figures
    }
    std::string home_path;
    LocalFrame outer;
    jobject self = counting_context("abc");  // loads the test classes, which opens their jar
    const size_t fds_at_start = open_descriptors();
    {
        // The agent caches the passphrase, so that cycles do not wait for its key derivation;
        // the callback gets cycles of its own below.
        TempHome home;
        home_path = home.path();
        home.import_fixture("gpgme/pubdemo.asc");
        home.import_fixture("gpgme/secdemo.asc");
        BridgeSession s(jni(), self, home.path());
        ASSERT_NE(s.context(), 0);
        const jlong alpha = s.key(kAlpha);
        ASSERT_NE(alpha, 0);
        s.add_signer(alpha);
        ASSERT_EQ(s.take_exception(), "");
        const size_t before_key = heap_in_use();
        const jlong probe = s.key(kAlpha);
        const size_t key_unit = heap_in_use() - before_key;  // one key nobody unreferences
        s.unref(probe);
        std::printf("soak: a leaked buffer takes %zu B of heap, a leaked key %zu B\n", buffer_unit, key_unit);

        // Data transfer: bytes in from a Java array and a Java stream, out into a Java stream.
        std::string payload(5000, '\0');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
        run("data transfer", buffer_unit, 2000, 20000 / kScale, [&](int i) {
            const jlong d = s.data(payload.substr(0, 3000));
            s.fill(d, payload);
            const std::string back = s.contents(d);
            s.release(d);
            if (i % 1000 == 0) {
                ASSERT_EQ(back, payload);
            }
            ASSERT_EQ(back.size(), payload.size());
        });

        run("key lookup", key_unit, 10, 200 / kScale, [&](int) {
            const jlong k = s.key(kAlpha);
            ASSERT_NE(k, 0);
            s.unref(k);
        });

        run("key list", key_unit, 10, 100 / kScale, [&](int) {
            const auto fprs = s.list("Alpha");
            ASSERT_EQ(fprs.size(), 1u);
            ASSERT_EQ(fprs[0], kAlpha);
        });

        const std::string message = "soak message\n";
        run("encrypt+decrypt", buffer_unit, 5, 50 / kScale, [&](int) {
            const jlong plain = s.data(message), cipher = s.data(), back = s.data();
            s.encrypt({alpha}, plain, cipher);
            s.decrypt(cipher, back);
            ASSERT_EQ(s.take_exception(), "");
            ASSERT_EQ(s.contents(back), message);
            s.release(plain);
            s.release(cipher);
            s.release(back);
        });

        run("sign+verify", buffer_unit, 5, 50 / kScale, [&](int) {
            const jlong plain = s.data(message), signature = s.data(), out = s.data();
            s.sign(plain, signature);
            s.verify(signature, out);
            ASSERT_EQ(s.take_exception(), "");
            ASSERT_EQ(s.contents(out), message);
            s.release(plain);
            s.release(signature);
            s.release(out);
        });

        // The passphrase callback as GPGME calls it, answering into a pipe that is drained.
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        run("passphrase cb", buffer_unit, 1000, 20000 / kScale, [&](int) {
            ASSERT_EQ(passphrase_cb(self, "hint", "info", 0, pipe_fds[1]), 0u);
            char line[8];
            ASSERT_EQ(read(pipe_fds[0], line, sizeof line), 4);
        });
        close(pipe_fds[0]);
        close(pipe_fds[1]);

        jclass cls = jni()->GetObjectClass(self);
        const jint calls = jni()->GetIntField(self, jni()->GetFieldID(cls, "calls", "I"));
        std::printf("soak: %d passphrase requests answered\n", static_cast<int>(calls));
        EXPECT_GE(calls, 21000 / kScale);
        s.unref(alpha);
    }
    EXPECT_EQ(wait_until_none_mention(home_path, 10), std::vector<int>{}) << "processes left on " << home_path;
    EXPECT_LE(delta(open_descriptors(), fds_at_start), 2);
}

}  // namespace
