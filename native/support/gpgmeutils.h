// Shared pieces of the bridge: handle conversions, the error-to-exception rule, field setters
// and the recipient copy. Every source of the library includes this header.
#ifndef GPGMEBRIDGE_GPGMEUTILS_H
#define GPGMEBRIDGE_GPGMEUTILS_H

#include <jni.h>
#include <gpgme.h>

#include <initializer_list>

#include <cstdint>

// Names the library exports beside the generated Java_* functions; everything else is hidden.
#define GPGMEBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

// Handles travel through uintptr_t so that a 32-bit address is zero-extended, never
// sign-extended, and a 32-bit build takes only the low 32 bits of a handle.
static inline jlong _jlongFromPtr(const void* p) {
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(p));
}

static inline void* _ptrFromJLong(jlong l) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(l));
}

// Typed form of _ptrFromJLong for the GPGME object kinds.
template <typename T>
static inline T handle_to(jlong l) {
    return static_cast<T>(_ptrFromJLong(l));
}

// How a native answers an argument that cannot be right; a new native follows the row of its kind.
//
//   argument                          answer
//   null String, byte[] or char[]     NullPointerException naming the parameter (throw_if_null),
//     the native needs                before anything else
//   String or char[] with a NUL, or   IllegalArgumentException or OutOfMemoryError raised by
//     no memory for its text          UtfChars; the native returns when failed() says so
//   null String that selects          passed to GPGME as NULL (the engine's default file or home)
//     a default
//   null String[] of patterns         every key; a null element is a NullPointerException
//                                     (UtfCharsArray)
//   0 context or buffer handle        handed to GPGME, which answers GPG_ERR_INV_VALUE as a
//                                     GnuPGException; natives of the newer classes refuse a 0
//                                     context or buffer with throw_if_null ("context", "keydata")
//   0 handle of a view (key,          reads as null, false or 0: the accessors never dereference
//     signature, generation result,   it (member_string, member_flag)
//     a context's armor or text mode)
//   0 key handle that GPGME would     GnuPGException with the bare GPG_ERR_INV_VALUE
//     dereference (delete, edit)      (throw_if_null_key)
//   0 in a recipient array            ends the list there, as GPGME reads it
//   null stream                       a diagnostic line on standard error and no exception
//
// Handles are never validated beyond 0: a stale or foreign handle is the holder's mistake.

// Every helper below whose result can mean failure says in one line above it which value does
// and what is then pending.

// True for a non-zero err, with a GnuPGException raised (or an exception already pending kept).
GPGMEBRIDGE_EXPORT jboolean UTILS_onErrorThrowException(JNIEnv* env, gpgme_error_t err);
// The setters write nothing with an exception pending and never write a null text, an int 0 or a
// false value. False when nothing was written; a field the class lacks leaves its error pending.
GPGMEBRIDGE_EXPORT jboolean UTILS_setStringMember(JNIEnv* env, jobject self, jclass selfclass,
                                                  const char* fieldname, const char* fieldvalue);
GPGMEBRIDGE_EXPORT jboolean UTILS_setIntMember(JNIEnv* env, jobject self, jclass selfclass,
                                               const char* fieldname, int fieldvalue);
GPGMEBRIDGE_EXPORT void UTILS_setBooleanMember(JNIEnv* env, jobject self, jclass selfclass,
                                               const char* fieldname, unsigned int fieldvalue);
// -1 when the elements cannot be had (OutOfMemoryError pending); the key array is then untouched.
GPGMEBRIDGE_EXPORT int UTILS_copyRecipientsFromJvm(JNIEnv* env, jlongArray recipients,
                                                   gpgme_key_t keys[]);

// The virtual machine, captured by the first successful gpgmeNew.
GPGMEBRIDGE_EXPORT JavaVM* _jvm;

// Runs gpgme_check_version once per process, which GPGME demands before gpgme_new works.
// Safe under concurrent first use.
void gpgmebridge_init_gpgme();

// Raises a Java exception of the given class unless one is pending already.
void throw_java(JNIEnv* env, const char* class_name, const char* message);

// True when value is null, with a NullPointerException naming the parameter raised.
bool throw_if_null(JNIEnv* env, const void* value, const char* parameter);

// A handle or object a native needs and the name of its parameter.
struct Needed {
    const void* value;
    const char* parameter;
};

// True when one of them is null, with a NullPointerException naming the first such raised.
bool throw_if_null(JNIEnv* env, std::initializer_list<Needed> needed);

// True for a null key, with a GnuPGException of the bare GPG_ERR_INV_VALUE raised, like every
// error the bridge makes up itself: GPGME dereferences a null key in its delete and edit operations.
bool throw_if_null_key(JNIEnv* env, gpgme_key_t key);

// What a rewind does with a null buffer: skips it (an optional buffer of the call), or hands it to
// GPGME like any other, which refuses it (the first natives leave every handle to GPGME).
enum class NullBuffer { skip, refuse };

// Rewinds the buffers in order before an operation reads or writes them; false with the
// GnuPGException of the first failure raised, the later buffers left where they are.
bool rewind_buffers(JNIEnv* env, std::initializer_list<gpgme_data_t> buffers, NullBuffer null = NullBuffer::skip);

// A new Java string of a GPGME text (UTF-8; ill-formed bytes become U+FFFD), or null for a
// null text. Null for a text too: the virtual machine had no memory (OutOfMemoryError pending).
jstring new_string_or_null(JNIEnv* env, const char* text);

// A time GPGME keeps in a C long, in seconds since 1970. OpenPGP times are unsigned 32-bit
// numbers, so in a 32-bit build a time after January 2038 comes out negative: it is read back as
// unsigned. -1 stays GPGME's mark of an invalid time.
inline jlong openpgp_time(long t) {
    if constexpr (sizeof(long) == 4) {
        if (t < -1) return static_cast<jlong>(static_cast<uint32_t>(t));
    }
    return static_cast<jlong>(t);
}

// A text member of a GPGME list entry as a Java string; null for a null entry or text, and with
// OutOfMemoryError pending as for new_string_or_null.
template <typename Entry>
jstring member_string(JNIEnv* env, const Entry* entry, char* Entry::*text) {
    return entry ? new_string_or_null(env, entry->*text) : nullptr;
}

// The number of entries of a GPGME list from first on.
template <typename Entry>
jsize list_length(const Entry* first) {
    jsize n = 0;
    for (const Entry* e = first; e; e = e->next) ++n;
    return n;
}

// A flag of a GPGME record as a jboolean; false for a null record. GPGME's flags are bit-fields,
// which have no member pointers, so `read` picks the flag: [](const auto& r) { return r.revoked; }.
template <typename Entry, typename Read>
jboolean member_flag(const Entry* entry, Read read) {
    return entry && read(*entry) ? JNI_TRUE : JNI_FALSE;
}

#endif
