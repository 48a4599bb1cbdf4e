// UTF-16 (Java's strings and char arrays) to and from real UTF-8 (GPGME's texts). The virtual
// machine's own conversions speak modified UTF-8, which writes NUL as two bytes and characters
// outside the Basic Multilingual Plane as two three-byte surrogates, so neither GPGME nor gpg
// reads them as the characters they are.
#ifndef GPGMEBRIDGE_UTF8_H
#define GPGMEBRIDGE_UTF8_H

#include <jni.h>

#include <cstddef>

// The most bytes that n UTF-16 units can take in UTF-8: a surrogate pair takes four bytes for
// two units, every other unit (a lone surrogate becomes U+FFFD) at most three.
constexpr size_t utf8_capacity(size_t n) { return 3 * n; }

// Encodes n UTF-16 units into out, which has room for utf8_capacity(n) bytes; a surrogate
// without its partner becomes U+FFFD. Returns the number of bytes written (no terminator).
size_t utf16_to_utf8(const jchar* in, size_t n, char* out);

// Decodes n bytes of UTF-8 into out, which has room for n units; a byte sequence that is not
// well-formed UTF-8 (overlong, a surrogate, beyond U+10FFFF, cut short) becomes one U+FFFD per
// maximal ill-formed part. Returns the number of units written.
size_t utf8_to_utf16(const char* in, size_t n, jchar* out);

#endif
