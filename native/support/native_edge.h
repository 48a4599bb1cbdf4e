// The two edges where the bridge's C++ returns into C: its native methods, which return into the
// virtual machine, and the callbacks it hands to GPGME, which return into GPGME's frames. No C++
// exception may pass either (the process would end): each edge stops every exception and reports
// it the way its caller understands, an allocation failure as OutOfMemoryError in Java and as
// ENOMEM to GPGME.
#ifndef GPGMEBRIDGE_NATIVE_EDGE_H
#define GPGMEBRIDGE_NATIVE_EDGE_H

#include <jni.h>
#include <gpgme.h>

#include <cerrno>
#include <type_traits>

// Whether the exception being handled is an allocation failure; only inside a catch block.
bool handling_out_of_memory() noexcept;

// The end of a native method's function-try-block, `} catch (...) { raise_escaped(env); }`:
// raises OutOfMemoryError for an allocation failure and an Error naming any other exception,
// unless an exception is pending already (which then reaches Java unchanged).
void raise_escaped(JNIEnv* env) noexcept;

// GPGME's answer for a callback that met an exception: GPG_ERR_ENOMEM for an allocation failure,
// else GPG_ERR_GENERAL; the data callbacks' -1 with errno ENOMEM or EIO; nothing for a void one.
template <typename R>
R callback_failure(bool out_of_memory) noexcept {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_same_v<R, gpgme_error_t>) {
        return gpg_err_make(GPG_ERR_SOURCE_GPGME, out_of_memory ? GPG_ERR_ENOMEM : GPG_ERR_GENERAL);
    } else {
        static_assert(std::is_signed_v<R>, "a data callback answers -1 with errno");
        errno = out_of_memory ? ENOMEM : EIO;
        return -1;
    }
}

template <auto Callback>
struct GpgmeEdge;

template <typename R, typename... Args, R (*Callback)(Args...)>
struct GpgmeEdge<Callback> {
    static R call(Args... args) noexcept {
        try {
            return Callback(args...);
        } catch (...) {
            return callback_failure<R>(handling_out_of_memory());
        }
    }
};

// The callback to hand to GPGME in place of Callback: the same function with its exceptions
// stopped at the edge, e.g. gpgme_set_status_cb(ctx, gpgme_edge<status_cb>, loop).
template <auto Callback>
inline constexpr auto gpgme_edge = &GpgmeEdge<Callback>::call;

#endif
