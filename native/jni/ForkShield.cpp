// The fork shield's natives: installing it once, and the ranges it marks.
#include "com_quillmar_gnupg_ForkShield.h"

#include "forkshield/fork_shield.h"
#include "support/native_edge.h"

// Hands Java the result of fork_shield::install unchanged, and the marked ranges flattened into
// one long array; neither native lets a C++ exception cross into the virtual machine.
JNIEXPORT jint JNICALL Java_com_quillmar_gnupg_ForkShield_install(JNIEnv* env, jclass) try {
    return fork_shield::install(env);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT jlongArray JNICALL Java_com_quillmar_gnupg_ForkShield_shieldedRanges(JNIEnv* env, jclass) try {
    fork_shield::Shielded ranges[fork_shield::kMaxRanges];
    const std::size_t n = fork_shield::shielded(ranges, fork_shield::kMaxRanges);
    jlong v[3 * fork_shield::kMaxRanges];
    for (std::size_t i = 0; i < n; ++i) {
        // Three longs per range, in the order kind, start, end: range 1 fills v[3] to v[5], and
        // two ranges make a length of 6.
        v[3 * i] = ranges[i].kind;
        v[3 * i + 1] = static_cast<jlong>(ranges[i].range.start);
        v[3 * i + 2] = static_cast<jlong>(ranges[i].range.end);
    }
    const auto len = static_cast<jsize>(3 * n);
    jlongArray out = env->NewLongArray(len);
    // No ranges give an empty array, not null; a failed allocation returns null with its
    // OutOfMemoryError pending.
    if (out != nullptr && len > 0) env->SetLongArrayRegion(out, 0, len, v);
    return out;
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
