#include "gpgme_faults.h"

#include <dlfcn.h>

namespace faults {
gpgme_error_t gpgme_new_error = 0;
bool no_import_result = false;
}

extern "C" gpgme_error_t gpgme_new(gpgme_ctx_t* ctx) {
    if (faults::gpgme_new_error != 0) {
        gpgme_error_t err = faults::gpgme_new_error;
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
