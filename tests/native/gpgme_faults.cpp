/*
 * Overrides gpgme_new so that a test can make its next call fail.
 */
#include "gpgme_faults.h"

#include <dlfcn.h>

namespace faults {
gpgme_error_t gpgme_new_error = 0;
}

extern "C" gpgme_error_t gpgme_new(gpgme_ctx_t* ctx) {
    if (faults::gpgme_new_error != 0) {
        gpgme_error_t err = faults::gpgme_new_error;
        faults::gpgme_new_error = 0;
        return err;
    }
    using Fn = gpgme_error_t (*)(gpgme_ctx_t*);
    // RTLD_NEXT skips this definition, which would otherwise call itself.
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "gpgme_new"));
    return real(ctx);
}
