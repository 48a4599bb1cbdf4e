/*
 * Counts key listings and their steps, and alters the steps a script names. Starting a listing
 * raises the listing count and sets the step back to 0; each next call compares both with the
 * script before it forwards. Arming disarms first, so a script starts from defaults with no
 * references left over.
 */
#include "keylist_script.h"

#include <dlfcn.h>

namespace {
bool armed = false;
KeylistScript script;
int step = 0;

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

KeylistScript& arm_keylist_script() {
    disarm_keylist_script();
    armed = true;
    return script;
}

void disarm_keylist_script() {
    armed = false;
    for (gpgme_key_t key : script.delivered) gpgme_key_unref(key);
    if (script.extra_key) gpgme_key_unref(script.extra_key);
    script = KeylistScript{};
}

extern "C" gpgme_error_t gpgme_op_keylist_start(gpgme_ctx_t ctx, const char* pattern, int secret_only) {
    static auto forward = real<gpgme_error_t (*)(gpgme_ctx_t, const char*, int)>("gpgme_op_keylist_start");
    if (armed) {
        ++script.listings;
        step = 0;
    }
    return forward(ctx, pattern, secret_only);
}

extern "C" gpgme_error_t gpgme_op_keylist_next(gpgme_ctx_t ctx, gpgme_key_t* r_key) {
    static auto forward = real<gpgme_error_t (*)(gpgme_ctx_t, gpgme_key_t*)>("gpgme_op_keylist_next");
    if (!armed) return forward(ctx, r_key);

    // The start call has already counted this listing, so the first one has listings 1 and number
    // 0.
    const int listing = script.listings - 1;
    const int this_step = step++;
    if (listing == script.fail_listing && this_step == script.fail_step) {
        *r_key = nullptr;
        return script.fail_error;
    }
    // With cut_after 2, steps 0 and 1 are forwarded and every step from 2 on reports the end.
    if (listing == script.cut_listing && this_step >= script.cut_after) {
        *r_key = nullptr;
        // An end of list from another source: the bridge must look at the code alone.
        return gpgme_err_make(GPG_ERR_SOURCE_USER_4, GPG_ERR_EOF);
    }
    gpgme_error_t err = forward(ctx, r_key);
    if (gpgme_err_code(err) == GPG_ERR_EOF && listing == script.extra_listing && script.extra_key) {
        *r_key = script.extra_key;
        // The reference now belongs to the caller; clearing the pointer keeps disarming from
        // dropping it again.
        script.extra_key = nullptr;
        err = 0;
    }
    if (err == 0 && *r_key) {
        gpgme_key_ref(*r_key);
        script.delivered.push_back(*r_key);
    }
    return err;
}
