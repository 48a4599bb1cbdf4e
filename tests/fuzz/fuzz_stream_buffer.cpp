// Fuzzes the chunk gathering of the stream data objects (native/engine/chunk_buffer.h) without a JVM:
// GPGME's side reads and writes in sizes the input picks, the stream's side refills and drains
// with counts it picks (short, empty, over-long, failing), and the harness checks that the bytes
// arrive exactly, in order, and that a failure loses nothing that was reported as taken. The
// progress count is checked to report every byte once, in steps of at least its size.
#include "engine/chunk_buffer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "stream buffer: %s\n", what.c_str());
    std::abort();
}

char byte_at(size_t i) { return static_cast<char>(i * 31u + (i >> 7)); }

// The read side: GPGME takes the source through take() in pieces of its own sizes.
void reading(FuzzedDataProvider& fdp, size_t capacity) {
    const size_t length = fdp.ConsumeIntegralInRange<size_t>(0, 5000);
    ChunkBuffer buffer(capacity);
    size_t given = 0;  // source bytes the refills handed over
    bool failed = false;
    std::string got;
    auto refill = [&](char* into, size_t room) -> long {
        if (room != capacity) fail("a refill was offered less than the chunk");
        const int kind = fdp.ConsumeIntegralInRange(0, 9);
        if (kind == 0) {
            failed = true;
            return -1;
        }
        if (kind == 1 && given < length) {  // over-long: more than was asked for
            failed = true;
            return static_cast<long>(room + 1);
        }
        size_t n = fdp.ConsumeIntegralInRange<size_t>(1, room);
        if (n > length - given) n = length - given;
        for (size_t i = 0; i < n; ++i) into[i] = byte_at(given + i);
        given += n;
        return static_cast<long>(n);
    };
    for (int calls = 0; calls < 20000; ++calls) {
        const size_t want = fdp.ConsumeIntegralInRange<size_t>(0, 700);
        std::vector<char> out(want + 1, '\x5a');
        const ssize_t n = buffer.take(out.data(), want, refill);
        if (out[want] != '\x5a') fail("take wrote past the size it was given");
        if (n < 0) {
            if (!failed) fail("take failed without a failing refill");
            return;
        }
        if (static_cast<size_t>(n) > want) fail("take gave more than asked");
        got.append(out.data(), static_cast<size_t>(n));
        if ((n == 0 && want > 0) || fdp.remaining_bytes() == 0) break;  // the end of the input or the script
    }
    if (got.size() > given) fail("more bytes came out than went in");
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != byte_at(i)) fail("byte " + std::to_string(i) + " differs on the read side");
    if (got.size() + buffer.pending() != given) fail("bytes of a refill were lost");
}

// The write side: GPGME hands the output to put() in pieces of its own sizes; drains may fail.
void writing(FuzzedDataProvider& fdp, size_t capacity) {
    ChunkBuffer buffer(capacity);
    std::string sink;
    size_t accepted = 0;  // bytes that put() took
    size_t offered = 0;   // and those of a put that failed
    auto drain = [&](const char* bytes, size_t n) {
        if (n == 0 || n > capacity) fail("a drain of " + std::to_string(n) + " bytes");
        if (fdp.ConsumeIntegralInRange(0, 15) == 0) return false;
        sink.append(bytes, n);
        return true;
    };
    const int puts = fdp.ConsumeIntegralInRange(0, 200);
    bool ok = true;
    for (int p = 0; p < puts && ok; ++p) {
        const size_t n = fdp.ConsumeIntegralInRange<size_t>(0, 900);
        std::vector<char> in(n);
        for (size_t i = 0; i < n; ++i) in[i] = byte_at(accepted + i);
        offered = accepted + n;
        ok = buffer.put(in.data(), n, drain);
        if (ok) accepted += n;
        if (buffer.pending() > capacity) fail("more gathered than the chunk holds");
    }
    if (ok) ok = buffer.flush(drain);
    if (ok && buffer.pending() != 0) fail("a flush left bytes behind");
    if (ok && sink.size() != accepted) fail("the stream did not get every byte that was taken");
    if (sink.size() > (ok ? accepted : offered)) fail("the stream got bytes that were never given");
    for (size_t i = 0; i < sink.size(); ++i)
        if (sink[i] != byte_at(i)) fail("byte " + std::to_string(i) + " differs on the write side");
}

void counting(FuzzedDataProvider& fdp) {
    const unsigned long long step = fdp.ConsumeIntegralInRange<unsigned long long>(0, 100000);
    ProgressCount count(step);
    unsigned long long moved = 0, reported = 0;
    while (fdp.remaining_bytes() > 0) {
        const unsigned long long n = fdp.ConsumeIntegralInRange<unsigned long long>(0, 70000);
        moved += n;
        const unsigned long long due = count.add(n);
        if (due != 0 && due < (step ? step : 1)) fail("a report smaller than the step");
        reported += due;
        if (moved - reported >= (step ? step : 1)) fail("a full step went unreported");
    }
    reported += count.rest();
    if (reported != moved) fail("the reports do not add up to the bytes moved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    const int what = fdp.ConsumeIntegralInRange(0, 2);
    const size_t capacity = fdp.ConsumeIntegralInRange<size_t>(1, 600);
    if (what == 0)
        reading(fdp, capacity);
    else if (what == 1)
        writing(fdp, capacity);
    else
        counting(fdp);
    return 0;
}
