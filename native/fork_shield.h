// Keeps the Java heap out of the processes that GPGME forks for the engine.
//
// GPGME starts gpg with fork() and exec(). fork() copies the page tables of every private
// mapping and write-protects its pages, so each operation costs in proportion to the resident
// heap, and the JVM afterwards takes a fault on its next write to each page. The child only runs
// GPGME's spawn code on the forking thread's stack, with argument vectors and descriptor lists
// in malloc memory, before it calls exec: it never reads the Java heap. Marking the heap's
// reserved range MADV_DONTFORK (again before every fork, since the JVM replaces parts of that
// range with fresh mappings whenever it commits or uncommits heap) leaves the heap out of the
// child altogether. The parent's memory and mappings are not changed by the mark.
#pragma once

#include <cstdint>

namespace fork_shield {

struct Range {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;  // exclusive
    bool empty() const { return start >= end; }
    bool contains(std::uintptr_t a) const { return a >= start && a < end; }
};

// The range the shield marks before each fork; empty when it is not active.
Range shielded();

}  // namespace fork_shield
