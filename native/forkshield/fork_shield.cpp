// The ranges come from the table HotSpot exports for its serviceability agent (jvm_ranges.h).
// They are checked against the process's memory map once, and marked from a fork handler, in the
// forking thread, just before every fork() of the process.
#include "forkshield/fork_shield.h"
#include "forkshield/heap_mappings.h"
#include "forkshield/jvm_ranges.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace fork_shield {

namespace {
// Written once before the fork handler is installed; g_count publishes them, g_active stops
// the marking for good.
Shielded g_ranges[kMaxRanges];
std::atomic<std::size_t> g_count{0};
std::atomic<bool> g_active{false};
}  // namespace

std::size_t shielded(Shielded* out, std::size_t capacity) {
    if (!g_active.load(std::memory_order_acquire)) return 0;
    const std::size_t n = g_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n && i < capacity; ++i) out[i] = g_ranges[i];
    return n;
}

namespace {

// Runs in the forking thread before every fork() of the process (and in GPGME's intermediate
// child before it forks again, where the ranges are not mapped: madvise fails there and the
// child's copy stops marking, nothing else).
void before_fork() {
    if (!g_active.load(std::memory_order_acquire)) return;
    const std::size_t n = g_count.load(std::memory_order_acquire);
    const int saved = errno;
    int here = 0;  // the child runs on this stack: never mark it
    for (std::size_t i = 0; i < n; ++i) {
        const Range r = g_ranges[i].range;
        // ENOMEM means a part of the range is no longer mapped: the layout is not what was
        // checked.
        if (r.contains(reinterpret_cast<std::uintptr_t>(&here)) ||
            madvise(reinterpret_cast<void*>(r.start), r.end - r.start, MADV_DONTFORK) != 0) {
            g_active.store(false, std::memory_order_release);
            break;
        }
    }
    errno = saved;
}

std::string read_file(const char* path) {
    std::string out;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

bool page_aligned(std::uintptr_t a) { return a % static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) == 0; }

bool overlap(const Range& a, const Range& b) { return a.start < b.end && b.start < a.end; }

enum Status : int { ACTIVE = 0, NO_HEAP = 1, UNKNOWN_LAYOUT = 2, NO_HANDLER = 3 };

// The ranges to mark, each only where the memory map shows the kind of mappings it must be made
// of, apart from what the child does touch (this thread's stack, malloc memory) and from each
// other; returns the heap's status.
Status collect(JNIEnv* env, Shielded* out, std::size_t& count) {
    count = 0;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(env->functions->GetVersion), &info) == 0 || !info.dli_fname)
        return NO_HEAP;
    void* jvm = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (jvm == nullptr) return NO_HEAP;
    const jvm_ranges::Finder find(jvm);
    struct Candidate {
        Kind kind;
        Range range;
        bool archive;  // may be mapped from a class-data archive
    } candidates[] = {
        {HEAP, find.heap(), true},
        {CARD_TABLE, find.card_table(), false},
        {BLOCK_OFFSETS, find.block_offsets(), false},
        {CODE_CACHE, find.code_cache(), false},
        {CLASS_ARCHIVE, find.class_archive(), true},
    };
    dlclose(jvm);

    const std::string maps = read_file("/proc/self/maps");
    int here = 0;
    void* probe = std::malloc(64);
    const auto stack = reinterpret_cast<std::uintptr_t>(&here);
    const auto heap_memory = reinterpret_cast<std::uintptr_t>(probe);
    Status status = ACTIVE;
    for (const Candidate& c : candidates) {
        const Range r = c.range;
        bool usable = !r.empty() && page_aligned(r.start) && page_aligned(r.end) && count < kMaxRanges;
        if (c.kind == HEAP && !usable) status = NO_HEAP;
        usable = usable && !r.contains(stack) && !r.contains(heap_memory) &&
                 heap_mappings::covered(maps, r.start, r.end, c.archive);
        for (std::size_t i = 0; usable && i < count; ++i) usable = !overlap(out[i].range, r);
        if (c.kind == HEAP && status == ACTIVE && !usable) status = UNKNOWN_LAYOUT;
        if (usable) out[count++] = {c.kind, r};
    }
    std::free(probe);
    return status;
}

}  // namespace

int install(JNIEnv* env) {
    static std::once_flag once;
    static int status = 0;
    std::call_once(once, [env] {
        std::size_t count = 0;
        status = collect(env, g_ranges, count);
        if (count == 0) return;
        if (pthread_atfork(before_fork, nullptr, nullptr) != 0) {
            status = NO_HANDLER;
            return;
        }
        g_count.store(count, std::memory_order_release);
        g_active.store(true, std::memory_order_release);
    });
    return status;
}

}  // namespace fork_shield

