// The heap's reserved range comes from the table HotSpot exports for its serviceability agent
// (gHotSpotVMStructs: Universe::_collectedHeap, CollectedHeap::_reserved). It is checked against
// the process's memory map once, and marked from a fork handler, in the forking thread, just
// before every fork() of the process.
#include "com_quillmar_gnupg_ForkShield.h"

#include "fork_shield.h"
#include "heap_mappings.h"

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
std::atomic<std::uintptr_t> g_start{0};
std::atomic<std::uintptr_t> g_end{0};
}  // namespace

Range shielded() { return {g_start.load(std::memory_order_acquire), g_end.load(std::memory_order_acquire)}; }

namespace {

void disable() {
    g_start.store(0, std::memory_order_release);
    g_end.store(0, std::memory_order_release);
}

// Runs in the forking thread before every fork() of the process (and in GPGME's intermediate
// child before it forks again, where the heap is not mapped: madvise fails there and the
// child's copy of the range is dropped, nothing else).
void before_fork() {
    const Range r = shielded();
    if (r.empty()) return;
    int here = 0;  // the child runs on this stack: never mark it
    if (r.contains(reinterpret_cast<std::uintptr_t>(&here))) {
        disable();
        return;
    }
    const int saved = errno;
    // ENOMEM means a part of the range is no longer mapped: the layout is not what was checked.
    if (madvise(reinterpret_cast<void*>(r.start), r.end - r.start, MADV_DONTFORK) != 0) disable();
    errno = saved;
}

// HotSpot's table of its own fields; each entry's layout is given by exported offsets.
class VmStructs {
public:
    explicit VmStructs(void* jvm) {
        auto sym = [jvm](const char* name) { return dlsym(jvm, name); };
        entries_ = sym("gHotSpotVMStructs");
        const void* offsets[] = {sym("gHotSpotVMStructEntryTypeNameOffset"),
                                 sym("gHotSpotVMStructEntryFieldNameOffset"),
                                 sym("gHotSpotVMStructEntryIsStaticOffset"),
                                 sym("gHotSpotVMStructEntryOffsetOffset"),
                                 sym("gHotSpotVMStructEntryAddressOffset"),
                                 sym("gHotSpotVMStructEntryArrayStride")};
        for (const void* p : offsets)
            if (p == nullptr || entries_ == nullptr) return;
        type_ = read<std::uint64_t>(offsets[0]);
        field_ = read<std::uint64_t>(offsets[1]);
        is_static_ = read<std::uint64_t>(offsets[2]);
        offset_ = read<std::uint64_t>(offsets[3]);
        address_ = read<std::uint64_t>(offsets[4]);
        stride_ = read<std::uint64_t>(offsets[5]);
        entries_ = read<const char*>(entries_);
        ok_ = entries_ != nullptr && stride_ > 0 && stride_ < 4096;
    }

    // The entry of type.field: its offset, or for a static field its address.
    bool find(const char* type, const char* field, bool want_static, std::uint64_t& value) const {
        if (!ok_) return false;
        for (const char* e = static_cast<const char*>(entries_);; e += stride_) {
            const char* t = read<const char*>(e + type_);
            if (t == nullptr) return false;
            const char* f = read<const char*>(e + field_);
            if (f == nullptr || std::strcmp(t, type) != 0 || std::strcmp(f, field) != 0) continue;
            const bool is_static = read<std::int32_t>(e + is_static_) != 0;
            if (is_static != want_static) return false;
            value = is_static ? reinterpret_cast<std::uintptr_t>(read<void*>(e + address_))
                              : read<std::uint64_t>(e + offset_);
            return true;
        }
    }

private:
    template <class T>
    static T read(const void* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    const void* entries_ = nullptr;
    std::uint64_t type_ = 0, field_ = 0, is_static_ = 0, offset_ = 0, address_ = 0, stride_ = 0;
    bool ok_ = false;
};

// The reserved range of the Java heap, or an empty range when the table lacks what it needs.
Range heap_reservation(JNIEnv* env) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(env->functions->GetVersion), &info) == 0 || !info.dli_fname)
        return {};
    void* jvm = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (jvm == nullptr) return {};
    Range r;
    const VmStructs vm(jvm);
    std::uint64_t heap_var = 0, reserved = 0, start = 0, words = 0;
    if (vm.find("Universe", "_collectedHeap", true, heap_var) &&
        vm.find("CollectedHeap", "_reserved", false, reserved) &&
        vm.find("MemRegion", "_start", false, start) && vm.find("MemRegion", "_word_size", false, words) &&
        heap_var != 0) {
        const char* heap = *reinterpret_cast<const char* const*>(heap_var);
        if (heap != nullptr) {
            std::uintptr_t base = 0;
            std::size_t size_words = 0;
            std::memcpy(&base, heap + reserved + start, sizeof base);
            std::memcpy(&size_words, heap + reserved + words, sizeof size_words);
            // A heap word is a pointer wide.
            if (size_words <= (UINTPTR_MAX - base) / sizeof(void*))
                r = {base, base + size_words * sizeof(void*)};
        }
    }
    dlclose(jvm);
    return r;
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

enum Status : jint { ACTIVE = 0, NO_HEAP = 1, UNKNOWN_LAYOUT = 2, NO_HANDLER = 3 };

Status install(JNIEnv* env) {
    const Range heap = heap_reservation(env);
    if (heap.empty() || !page_aligned(heap.start) || !page_aligned(heap.end)) return NO_HEAP;
    // The calling thread's stack and malloc memory are what the child does touch.
    int here = 0;
    void* probe = std::malloc(64);
    const bool apart = !heap.contains(reinterpret_cast<std::uintptr_t>(&here)) &&
                       !heap.contains(reinterpret_cast<std::uintptr_t>(probe));
    std::free(probe);
    if (!apart || !heap_mappings::covered(read_file("/proc/self/maps"), heap.start, heap.end)) return UNKNOWN_LAYOUT;
    if (pthread_atfork(before_fork, nullptr, nullptr) != 0) return NO_HANDLER;
    g_end.store(heap.end, std::memory_order_release);
    g_start.store(heap.start, std::memory_order_release);
    return ACTIVE;
}

}  // namespace
}  // namespace fork_shield

JNIEXPORT jint JNICALL Java_com_quillmar_gnupg_ForkShield_install(JNIEnv* env, jclass) {
    static std::once_flag once;
    static jint status = 0;
    std::call_once(once, [env] { status = fork_shield::install(env); });
    return status;
}

JNIEXPORT jlongArray JNICALL Java_com_quillmar_gnupg_ForkShield_shieldedRange(JNIEnv* env, jclass) {
    const fork_shield::Range r = fork_shield::shielded();
    const jsize n = r.empty() ? 0 : 2;
    jlongArray out = env->NewLongArray(n);
    if (out != nullptr && n == 2) {
        const jlong v[2] = {static_cast<jlong>(r.start), static_cast<jlong>(r.end)};
        env->SetLongArrayRegion(out, 0, 2, v);
    }
    return out;
}
