// Gathers GPGME's data callbacks, which move a few KiB at a time, into the large chunks that
// cross into Java, and counts moved bytes into reports of a chosen step. Plain C++: the callers
// bring the refill and drain steps (a Java upcall, or a fuzzer's model of one).
#ifndef GPGMEBRIDGE_CHUNK_BUFFER_H
#define GPGMEBRIDGE_CHUNK_BUFFER_H

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <vector>

class ChunkBuffer {
public:
    // Throws std::bad_alloc when the chunk cannot be had.
    explicit ChunkBuffer(size_t capacity) : bytes_(capacity) {}

    size_t capacity() const { return bytes_.size(); }
    char* data() { return bytes_.data(); }
    // Bytes that a refill delivered and take() has not handed out, or that put() gathered and no
    // drain has taken.
    size_t pending() const { return end_ - start_; }

    // Copies up to size bytes of the gathered input into out. When nothing is left, refill(data(),
    // capacity()) fills the chunk and answers how many bytes it put there (0: the input ended,
    // negative: it failed, more than capacity(): taken as a failure too). Returns the bytes
    // copied, 0 at the end of the input, -1 when the refill failed.
    template <typename Refill>
    ssize_t take(void* out, size_t size, Refill&& refill) {
        if (size == 0) return 0;
        if (start_ == end_) {
            if (ended_) return 0;
            const long n = refill(data(), capacity());
            if (n < 0 || static_cast<size_t>(n) > capacity()) return -1;
            if (n == 0) {
                ended_ = true;
                return 0;
            }
            start_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t give = size < end_ - start_ ? size : end_ - start_;
        std::memcpy(out, bytes_.data() + start_, give);
        start_ += give;
        return static_cast<ssize_t>(give);
    }

    // Appends size bytes, handing each full chunk to drain(data(), count) first, which answers
    // whether it took them. False when a drain failed; what it did not take stays gathered.
    template <typename Drain>
    bool put(const void* in, size_t size, Drain&& drain) {
        const char* from = static_cast<const char*>(in);
        while (size > 0) {
            if (end_ == capacity() && !flush(drain)) return false;
            const size_t room = capacity() - end_;
            const size_t n = size < room ? size : room;
            std::memcpy(bytes_.data() + end_, from, n);
            end_ += n;
            from += n;
            size -= n;
        }
        return true;
    }

    // Hands what put() gathered to drain; true when there was nothing or drain took it.
    template <typename Drain>
    bool flush(Drain&& drain) {
        if (end_ == 0) return true;
        if (!drain(static_cast<const char*>(bytes_.data()), end_)) return false;
        end_ = 0;
        return true;
    }

private:
    std::vector<char> bytes_;
    size_t start_ = 0, end_ = 0;  // the unread part (take) or the gathered part [0, end_) (put)
    bool ended_ = false;
};

// Counts bytes and releases them in reports of at least `step` bytes, so that a listener hears
// of a transfer a few times per megabyte rather than on every few-KiB callback.
class ProgressCount {
public:
    explicit ProgressCount(unsigned long long step) : step_(step ? step : 1) {}

    // Counts n bytes; returns the bytes to report now (0 while fewer than step are unreported).
    unsigned long long add(unsigned long long n) {
        unreported_ += n;
        if (unreported_ < step_) return 0;
        return rest();
    }
    // The bytes not yet reported, which count as reported from now on.
    unsigned long long rest() {
        const unsigned long long r = unreported_;
        unreported_ = 0;
        return r;
    }

private:
    unsigned long long step_;
    unsigned long long unreported_ = 0;
};

#endif
