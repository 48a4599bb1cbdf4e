/*
 * Converts text between Java's UTF-16 and the UTF-8 that GPGME takes. Going to GPGME, UtfChars
 * copies the units out of the virtual machine, refuses NUL characters, then encodes and terminates
 * the bytes. Coming back, the bytes are decoded into units and handed to NewString. JNI's own UTF
 * functions use a modified UTF-8 that differs for characters beyond U+FFFF, so they are not used
 * here.
 */
#include "support/java_text.h"

#include "support/gpgmeutils.h"
#include "support/utf8.h"

#include <cstring>

namespace {
void out_of_memory(JNIEnv* env, const char* what) { throw_java(env, "java/lang/OutOfMemoryError", what); }
}  // namespace

bool JavaUnits::reserve(JNIEnv* env, jsize count) {
    // Cleared first, so a failed reservation leaves an empty text and not a stale length.
    size_ = 0;
    if (count < 0 || !units_.allocate(static_cast<size_t>(count))) {
        out_of_memory(env, "no memory for a text");
        return false;
    }
    size_ = static_cast<size_t>(count);
    return true;
}

template <typename Length, typename Region>
bool JavaUnits::fill(JNIEnv* env, Length length, Region region) {
    const jsize n = length();
    // The exception check comes first, since the length call may have failed and its result would
    // then mean nothing.
    if (env->ExceptionCheck() || !reserve(env, n)) return false;
    region(n, units_.get());
    return !env->ExceptionCheck();
}

bool JavaUnits::copy(JNIEnv* env, jstring str) {
    size_ = 0;
    // A null string gives false with no exception raised.
    return str != nullptr && fill(env, [&] { return env->GetStringLength(str); },
                                  [&](jsize n, jchar* to) { env->GetStringRegion(str, 0, n, to); });
}

bool JavaUnits::copy(JNIEnv* env, jcharArray chars) {
    size_ = 0;
    return chars != nullptr && fill(env, [&] { return env->GetArrayLength(chars); },
                                    [&](jsize n, jchar* to) { env->GetCharArrayRegion(chars, 0, n, to); });
}

bool JavaUnits::contains_any(std::initializer_list<jchar> chars) const {
    for (size_t i = 0; i < size_; ++i)
        for (jchar c : chars)
            if (units_.get()[i] == c) return true;
    return false;
}

bool Utf8Bytes::encode(JNIEnv* env, const JavaUnits& units, size_t extra) {
    size_ = 0;
    // The extra bytes are room beyond the encoded text and are not counted in size_.
    if (!bytes_.allocate(utf8_capacity(units.size()) + extra)) {
        out_of_memory(env, "no memory for a text");
        return false;
    }
    size_ = utf16_to_utf8(units.data(), units.size(), bytes_.get());
    return true;
}

UtfChars::UtfChars(JNIEnv* env, jstring str) : given_(str != nullptr) {
    // A null argument is never converted; given_ keeps it distinct from a text whose conversion
    // failed.
    if (given_ && units_.copy(env, str)) ok_ = make(env);
}

UtfChars::UtfChars(JNIEnv* env, jcharArray chars) : given_(chars != nullptr) {
    if (given_ && units_.copy(env, chars)) ok_ = make(env);
}

bool UtfChars::make(JNIEnv* env) {
    // A C string ends at its first NUL, so "ab", NUL, "cd" would reach GPGME as just "ab".
    if (units_.contains_any({0})) {
        throw_java(env, "java/lang/IllegalArgumentException", "a text for GnuPG must not contain NUL characters");
        return false;
    }
    if (!bytes_.encode(env, units_, 1)) return false;
    // This index falls in the one extra byte asked for above: "é" is one unit but two bytes, so
    // the terminator goes to index 2.
    bytes_.data()[bytes_.size()] = '\0';
    return true;
}

jstring java_string_from_utf8(JNIEnv* env, const char* text, size_t n) {
    // The limit is on bytes, which also keeps the unit count within jsize for the cast below.
    if (n > static_cast<size_t>(INT32_MAX)) {
        out_of_memory(env, "text too long for a Java string");
        return nullptr;
    }
    WipedArray<jchar> units(n);  // UTF-8 never takes fewer bytes than UTF-16 units
    if (units.get() == nullptr) {
        out_of_memory(env, "no memory for a text");
        return nullptr;
    }
    const size_t count = utf8_to_utf16(text, n, units.get());
    return env->NewString(units.get(), static_cast<jsize>(count));
}
