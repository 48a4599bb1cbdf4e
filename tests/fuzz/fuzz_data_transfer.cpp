// Fuzzes the stream transfer of GnuPGData: a buffer (empty or made from bytes) is filled from a
// scripted input stream whose read calls return arbitrary counts (in and out of contract), throw
// or end, and is then written into an output stream that may throw at any chunk. The natives
// run against a fake JNIEnv that enforces the JNI rules; the harness checks the buffer's bytes
// and the bytes the output stream received against a model of the transfer.
#include "com_quillmar_gnupg_GnuPGData.h"
#include "contents.h"
#include "fake_jni.h"

#include <gpgme.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "data transfer: %s\n", what.c_str());
    std::abort();
}

// The few local references a transfer holds (classes, the chunk array, an exception); one
// per chunk that is never deleted would break this bound in any multi-chunk transfer.
constexpr size_t kMaxLiveRefs = 8;

struct Step {
    enum class Kind { Count, End, Throw, OutOfContract } kind;
    jint count;
    uint8_t seed;
};

std::vector<jbyte> buffer_contents(gpgme_data_t dh) {
    const std::string bytes = contents(dh);
    return std::vector<jbyte>(bytes.begin(), bytes.end());
}

jbyte pattern(uint8_t seed, size_t i) { return static_cast<jbyte>(seed + i * 31u); }

void check_discipline(fake_jni::Env& fj, const char* phase) {
    if (fj.outstanding_elements() != 0) fail(std::string(phase) + ": array elements not given back");
    if (fj.max_live_refs() > kMaxLiveRefs) fail(std::string(phase) + ": local references pile up");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gpgme_check_version(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    fake_jni::Env fj;
    JNIEnv* env = fj.env();

    // The buffer.
    std::vector<jbyte> model;
    jlong handle;
    if (fdp.ConsumeBool()) {
        model = fdp.ConsumeBytes<jbyte>(fdp.ConsumeIntegralInRange<size_t>(0, 3000));
        handle = Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNewFromMem(env, nullptr, fj.new_array(model));
    } else {
        handle = Java_com_quillmar_gnupg_GnuPGData_gpgmeDataNew(env, nullptr);
    }
    if (handle == 0 || !fj.pending().empty()) fail("buffer not made");
    gpgme_data_t dh = reinterpret_cast<gpgme_data_t>(static_cast<uintptr_t>(handle));
    if (buffer_contents(dh) != model) fail("buffer made from bytes differs");

    // The input stream's script.
    std::vector<Step> steps;
    const size_t step_count = fdp.ConsumeIntegralInRange<size_t>(0, 40);
    for (size_t i = 0; i < step_count; ++i) {
        const int selector = fdp.ConsumeIntegralInRange(0, 15);
        Step s{Step::Kind::Count, 0, fdp.ConsumeIntegral<uint8_t>()};
        if (selector <= 10) {
            s.count =
                selector <= 2 ? fdp.ConsumeIntegralInRange<jint>(0, 3) : fdp.ConsumeIntegralInRange<jint>(0, 1024);
        } else if (selector == 11) {
            s.kind = Step::Kind::End;
        } else if (selector == 12) {
            s.kind = Step::Kind::Throw;
        } else {
            static const jint hostile[] = {-2, -1024, INT_MIN, 1025, 4096, INT_MAX};
            s.kind = Step::Kind::OutOfContract;
            s.count = selector == 15 ? fdp.ConsumeIntegral<jint>() : hostile[fdp.ConsumeIntegralInRange<size_t>(0, 5)];
            if (s.count >= -1 && s.count <= 1024) s.kind = Step::Kind::Count;
        }
        steps.push_back(s);
    }

    size_t calls = 0;
    fake_jni::Stream input;
    input.read = [&](std::vector<jbyte>& array, jint& count) {
        if (++calls > steps.size() + 1) fail("read called after the end of the stream");
        if (calls > steps.size()) {
            count = -1;
            return true;
        }
        const Step& s = steps[calls - 1];
        if (s.kind == Step::Kind::Throw) return false;
        if (s.kind == Step::Kind::End) {
            count = -1;
            return true;
        }
        // The whole array is scribbled on; only the first count bytes are the stream's.
        for (size_t i = 0; i < array.size(); ++i) array[i] = pattern(s.seed, i);
        count = s.count;
        return true;
    };

    // What the buffer must hold afterwards: the stream's bytes written over it from its start.
    std::string expected_exception;
    bool stream_ended_oddly = false;
    {
        size_t pos = 0;
        for (const Step& s : steps) {
            if (s.kind == Step::Kind::End) break;
            if (s.kind == Step::Kind::Throw) {
                expected_exception = "java/io/IOException";
                break;
            }
            if (s.kind == Step::Kind::OutOfContract) {
                stream_ended_oddly = true;
                break;
            }
            if (s.count == -1) break;
            for (jint i = 0; i < s.count; ++i, ++pos) {
                if (pos < model.size()) model[pos] = pattern(s.seed, static_cast<size_t>(i));
                else model.push_back(pattern(s.seed, static_cast<size_t>(i)));
            }
        }
    }

    const int read_mode = fdp.ConsumeIntegralInRange(0, 15);  // 0: null stream, 1: no read method
    const std::vector<jbyte> before = buffer_contents(dh);
    fj.reset_max_live_refs();
    if (read_mode == 0) {
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(env, nullptr, handle, nullptr);
        if (!fj.pending().empty()) fail("null input stream raised");
        if (buffer_contents(dh) != before) fail("null input stream touched the buffer");
        model = before;
    } else if (read_mode == 1) {
        jobject in = fj.new_stream(input, false);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(env, nullptr, handle, in);
        if (fj.pending() != "java/lang/NoSuchMethodError") fail("missing read method not reported");
        if (buffer_contents(dh) != before) fail("stream without read touched the buffer");
        model = before;
    } else {
        jobject in = fj.new_stream(input, true);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRead(env, nullptr, handle, in);
        if (!expected_exception.empty() && fj.pending() != expected_exception)
            fail("the stream's exception did not reach the caller");
        if (expected_exception.empty() && !stream_ended_oddly && !fj.pending().empty())
            fail("a well-behaved stream ended in " + fj.pending());
        if (buffer_contents(dh) != model) fail("buffer holds other bytes than the stream gave");
    }
    check_discipline(fj, "read");
    fj.clear_pending();

    // Out again, into a stream that may throw at one chunk.
    const int write_mode = fdp.ConsumeIntegralInRange(0, 15);
    const int throw_at = fdp.ConsumeIntegralInRange(-1, 6);  // -1: never
    std::vector<jbyte> written;
    int write_calls = 0;
    fake_jni::Stream output;
    output.write = [&](const jbyte* bytes, jint length) {
        if (length < 1 || length > 1024) fail("chunk length outside 1..1024");
        if (write_calls++ == throw_at) return false;
        written.insert(written.end(), bytes, bytes + length);
        return true;
    };
    fj.reset_max_live_refs();
    if (write_mode == 0) {
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(env, nullptr, handle, nullptr);
        if (!fj.pending().empty()) fail("null output stream raised");
    } else if (write_mode == 1) {
        jobject out = fj.new_stream(output, false);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(env, nullptr, handle, out);
        if (fj.pending() != "java/lang/NoSuchMethodError") fail("missing write method not reported");
        if (write_calls != 0) fail("write called without a write method");
    } else {
        jobject out = fj.new_stream(output, true);
        Java_com_quillmar_gnupg_GnuPGData_gpgmeDataWrite(env, nullptr, handle, out);
        const bool threw = throw_at >= 0 && write_calls > throw_at;
        if (threw != (fj.pending() == "java/io/IOException")) fail("the output stream's exception went astray");
        if (!threw && fj.pending().size()) fail("writing out raised " + fj.pending());
        if (threw) {
            if (write_calls != throw_at + 1) fail("write called after the stream threw");
            if (written.size() > model.size() || !std::equal(written.begin(), written.end(), model.begin()))
                fail("bytes before the exception differ");
        } else if (written != model) {
            fail("the output stream received other bytes than the buffer holds");
        }
    }
    check_discipline(fj, "write");
    fj.clear_pending();

    Java_com_quillmar_gnupg_GnuPGData_gpgmeDataRelease(env, nullptr, handle);
    return 0;
}
