// The large address ranges of the JVM that GPGME's child never touches between fork and exec,
// each identified only through the fields HotSpot exports for its serviceability agent and
// checked against invariants those fields must satisfy; a range whose identification fails is
// empty.
#pragma once

#include "forkshield/fork_shield.h"

namespace jvm_ranges {

class Finder {
public:
    // `jvm` is a handle of the loaded libjvm.
    explicit Finder(void* jvm);
    ~Finder();

    // The Java heap's reservation.
    fork_shield::Range heap() const;
    // The collector's card table (one byte per card of 512 heap bytes, or GCCardSizeInBytes since
    // JDK 19; G1, Parallel, Serial).
    fork_shield::Range card_table() const;
    // The Serial collector's block offset table of its old generation.
    fork_shield::Range block_offsets() const;
    // The code cache's reservation (compiled Java code, the interpreter, stubs).
    fork_shield::Range code_cache() const;
    // The class-data archive mapped at startup (shared class metadata).
    fork_shield::Range class_archive() const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace jvm_ranges
