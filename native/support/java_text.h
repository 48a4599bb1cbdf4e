// Texts crossing between Java and GPGME, converted as real UTF-8 in both directions.
#ifndef GPGMEBRIDGE_JAVA_TEXT_H
#define GPGMEBRIDGE_JAVA_TEXT_H

#include "support/secret_buffer.h"

#include <jni.h>

#include <cstddef>
#include <initializer_list>

// The UTF-16 units of a Java string or char array, copied into a buffer that is wiped when it
// goes. copy() reports false when the virtual machine could not supply them (an exception is
// then pending); a null string or array copies as no units and reports false without a
// pending exception, so that callers tell the two apart with ExceptionCheck.
class JavaUnits {
public:
    bool copy(JNIEnv* env, jstring str);
    bool copy(JNIEnv* env, jcharArray chars);
    const jchar* data() const { return units_.get(); }
    size_t size() const { return size_; }
    // Whether any unit is one of the given characters.
    bool contains_any(std::initializer_list<jchar> chars) const;

private:
    // Copies length() units through region(count, into) after a successful reserve.
    template <typename Length, typename Region>
    bool fill(JNIEnv* env, Length length, Region region);
    bool reserve(JNIEnv* env, jsize count);
    WipedArray<jchar> units_;
    size_t size_ = 0;
};

// The UTF-8 encoding of units followed by room for `extra` more bytes, in a wiped buffer;
// null when there is no memory (OutOfMemoryError raised). size() counts the text's bytes.
class Utf8Bytes {
public:
    bool encode(JNIEnv* env, const JavaUnits& units, size_t extra);
    char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    SecretBuffer bytes_;
    size_t size_ = 0;
};

// A Java string as the NUL-terminated UTF-8 text that GPGME reads, wiped when the scope ends
// (parameter texts may hold passphrases). A null string yields a null text without asking the
// virtual machine. get() is also null when the text cannot be made: the virtual machine is out
// of memory (OutOfMemoryError pending), or the string holds a NUL character, which a C text
// cannot carry and which would otherwise cut it short (IllegalArgumentException pending).
class UtfChars {
public:
    UtfChars(JNIEnv* env, jstring str);
    UtfChars(JNIEnv* env, jcharArray chars);
    UtfChars(const UtfChars&) = delete;
    UtfChars& operator=(const UtfChars&) = delete;

    const char* get() const { return ok_ ? bytes_.data() : nullptr; }
    // A string or array was given and its text could not be made: its exception is pending and
    // the native returns at once. Never true for a null input.
    bool failed() const { return given_ && !ok_; }

private:
    bool make(JNIEnv* env);
    JavaUnits units_;
    Utf8Bytes bytes_;
    bool given_ = false;
    bool ok_ = false;
};

// A new Java string decoding n bytes of UTF-8; ill-formed bytes become U+FFFD. Null when the
// virtual machine is out of memory (its OutOfMemoryError pending).
jstring java_string_from_utf8(JNIEnv* env, const char* text, size_t n);

#endif
