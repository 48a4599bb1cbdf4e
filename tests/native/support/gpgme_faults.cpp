/*
 * Runs the library's GPGME callbacks without memory, and makes single GPGME calls fail on request.
 * When a callback of the kind named by `starved` is installed, its pointer is saved in a variable
 * here and GPGME gets a wrapper, which calls the saved one and records the outcome. The choice
 * falls at installation: a test sets `starved` beforehand, and resetting it does not remove a
 * wrapper already in place.
 */
#include "gpgme_faults.h"

#include "starved_allocations.h"

#include <dlfcn.h>

namespace faults {
gpgme_error_t gpgme_new_error = 0;
bool no_import_result = false;
Callback starved = Callback::none;
gpgme_error_t starved_answer = 0;
int starved_allocations = 0;
}

namespace {
template <typename Fn>
Fn real_gpgme(const char* name) {
    // RTLD_NEXT searches only the objects after this one; a default lookup could find the
    // definitions below and recurse without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The library's callback of the kind being starved; one operation at a time.
gpgme_register_io_cb_t library_add = nullptr;
gpgme_status_cb_t library_status = nullptr;
void* library_status_value = nullptr;
gpgme_interact_cb_t library_interact = nullptr;

// Runs the library's callback with allocations failing and keeps its first failure.
template <typename Call>
gpgme_error_t starved(Call call) {
    gpgme_error_t answer;
    {
        // The guard covers just this block, so allocations work again once the callback has
        // returned; the failures are read while it is still active.
        StarvedAllocations starve;
        answer = call();
        faults::starved_allocations += StarvedAllocations::failed();
    }
    // Later answers do not overwrite the first failure: 0, 5, 7 leaves 5.
    if (faults::starved_answer == 0) faults::starved_answer = answer;
    return answer;
}

gpgme_error_t starved_add(void* data, int fd, int dir, gpgme_io_cb_t fnc, void* fnc_data, void** tag) {
    return starved([&] { return library_add(data, fd, dir, fnc, fnc_data, tag); });
}

gpgme_error_t starved_status(void*, const char* keyword, const char* args) {
    return starved([&] { return library_status(library_status_value, keyword, args); });
}

gpgme_error_t starved_interact(void* opaque, const char* keyword, const char* args, int fd) {
    return starved([&] { return library_interact(opaque, keyword, args, fd); });
}
}  // namespace

extern "C" void gpgme_set_io_cbs(gpgme_ctx_t ctx, gpgme_io_cbs_t cbs) {
    static const auto real = real_gpgme<void (*)(gpgme_ctx_t, gpgme_io_cbs_t)>("gpgme_set_io_cbs");
    if (faults::starved != faults::Callback::io_add || cbs == nullptr || cbs->add == nullptr) return real(ctx, cbs);
    // Only this copy gets the wrapper, so the library's own table is unchanged, and the copied
    // private pointer still reaches the library's callback as data.
    gpgme_io_cbs wrapped = *cbs;
    library_add = cbs->add;
    wrapped.add = starved_add;
    real(ctx, &wrapped);
}

extern "C" void gpgme_set_status_cb(gpgme_ctx_t ctx, gpgme_status_cb_t cb, void* value) {
    static const auto real = real_gpgme<void (*)(gpgme_ctx_t, gpgme_status_cb_t, void*)>("gpgme_set_status_cb");
    if (faults::starved != faults::Callback::status || cb == nullptr) return real(ctx, cb, value);
    library_status = cb;
    library_status_value = value;
    // The wrapper ignores its first argument and uses the saved value, so null is enough here.
    real(ctx, starved_status, nullptr);
}

extern "C" gpgme_error_t gpgme_op_interact_start(gpgme_ctx_t ctx, gpgme_key_t key, unsigned int flags,
                                                 gpgme_interact_cb_t fnc, void* fnc_value, gpgme_data_t out) {
    static const auto real = real_gpgme<gpgme_error_t (*)(gpgme_ctx_t, gpgme_key_t, unsigned int,
                                                          gpgme_interact_cb_t, void*, gpgme_data_t)>(
        "gpgme_op_interact_start");
    if (faults::starved != faults::Callback::interact || fnc == nullptr)
        return real(ctx, key, flags, fnc, fnc_value, out);
    library_interact = fnc;
    return real(ctx, key, flags, starved_interact, fnc_value, out);
}

extern "C" gpgme_error_t gpgme_new(gpgme_ctx_t* ctx) {
    if (faults::gpgme_new_error != 0) {
        gpgme_error_t err = faults::gpgme_new_error;
        // Cleared before returning, so the fault hits one call and the next reaches GPGME.
        faults::gpgme_new_error = 0;
        return err;
    }
    using Fn = gpgme_error_t (*)(gpgme_ctx_t*);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "gpgme_new"));
    return real(ctx);
}

extern "C" gpgme_import_result_t gpgme_op_import_result(gpgme_ctx_t ctx) {
    if (faults::no_import_result) {
        faults::no_import_result = false;
        return nullptr;
    }
    using Fn = gpgme_import_result_t (*)(gpgme_ctx_t);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "gpgme_op_import_result"));
    return real(ctx);
}
