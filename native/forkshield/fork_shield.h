// Keeps the Java heap out of the processes that GPGME forks for the engine.
//
// GPGME starts gpg with fork() and exec(). fork() copies the page tables of every private
// mapping and write-protects its pages, so each operation costs in proportion to the resident
// heap, and the JVM afterwards takes a fault on its next write to each page. The child only runs
// GPGME's spawn code on the forking thread's stack, with argument vectors and descriptor lists
// in malloc memory, before it calls exec: it never reads the Java heap, the collector's card
// and block offset tables, compiled code or class metadata. Marking those reserved ranges
// MADV_DONTFORK (again before every fork, since the JVM replaces parts of them with fresh
// mappings whenever it commits or uncommits memory) leaves them out of the child altogether.
// The parent's memory and mappings are not changed by the mark.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>

namespace fork_shield {

struct Range {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;  // exclusive
    bool empty() const { return start >= end; }
    bool contains(std::uintptr_t a) const { return a >= start && a < end; }
};

// What a marked range holds; the values are the Java side's ForkShield kinds.
enum Kind : int { HEAP = 0, CARD_TABLE = 1, BLOCK_OFFSETS = 2, CODE_CACHE = 3, CLASS_ARCHIVE = 4 };

struct Shielded {
    Kind kind = HEAP;
    Range range;
};

constexpr std::size_t kMaxRanges = 8;

// Checks the ranges against the process's memory map and installs the fork handler that marks
// them, once per process (later calls return the first answer): the Java side's ForkShield
// status of the heap, ACTIVE (0), NO_HEAP (1), UNKNOWN_LAYOUT (2) or NO_HANDLER (3). `env` only
// leads to the libjvm it belongs to.
int install(JNIEnv* env);

// Copies up to `capacity` of the ranges the shield marks before each fork into `out` and returns
// how many there are; 0 when it is not active.
std::size_t shielded(Shielded* out, std::size_t capacity);

}  // namespace fork_shield
