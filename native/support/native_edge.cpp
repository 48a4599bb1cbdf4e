/*
 * Sorts the exception in flight by rethrowing it and catching it again, so both functions must run
 * while a catch block is handling one; with none, the bare throw would end the process.
 */
#include "support/native_edge.h"

#include "support/gpgmeutils.h"

#include <exception>
#include <new>

bool handling_out_of_memory() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

void raise_escaped(JNIEnv* env) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        throw_java(env, "java/lang/OutOfMemoryError", "no native memory for the operation");
    } catch (const std::exception& e) {
        throw_java(env, "java/lang/Error", e.what());
    } catch (...) {
        throw_java(env, "java/lang/Error", "an unexpected native failure");
    }
}
