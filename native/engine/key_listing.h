// A listing of the local keyring, key by key, as GPGME delivers it, and the look-up of one key.
#ifndef GPGMEBRIDGE_KEY_LISTING_H
#define GPGMEBRIDGE_KEY_LISTING_H

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"

#include <utility>

// Runs the listing that `start` begins (a gpgme_op_keylist_*start call on ctx) and hands each
// key to take(KeyPtr) in order; a key that take does
// not keep is dropped with its KeyPtr. Stops at the first error GPGME reports (returned), or
// when take returns false (then GPG_ERR_CANCELED, and take's failure is the caller's to report).
// The listing is ended on every path, so that no listing stays open in the context.
template <typename Start, typename Take>
gpgme_error_t list_local_keys(gpgme_ctx_t ctx, Start start, Take take) {
    struct Ending {
        gpgme_ctx_t ctx;
        ~Ending() { gpgme_op_keylist_end(ctx); }
    } ending{ctx};
    if (const gpgme_error_t err = start()) return err;
    for (;;) {
        gpgme_key_t next = nullptr;
        const gpgme_error_t err = gpgme_op_keylist_next(ctx, &next);
        KeyPtr key(next);
        if (gpg_err_code(err) == GPG_ERR_EOF) return 0;
        if (err) return err;
        if (key && !take(std::move(key))) return GPG_ERR_CANCELED;
    }
}

// The one key with the fingerprint, as the given listing mode shows it (the context's own mode
// comes back afterwards); with `secret`, only a key whose secret part the keyring holds. GPGME's
// error, and no key, when there is none.
struct LookedUpKey {
    gpgme_error_t err = 0;
    KeyPtr key;
};
inline LookedUpKey look_up_key(gpgme_ctx_t ctx, const char* fingerprint, gpgme_keylist_mode_t mode, bool secret) {
    KeylistModeScope scope(ctx, mode);
    if (scope.error()) return {scope.error(), nullptr};
    gpgme_key_t found = nullptr;
    const gpgme_error_t err = gpgme_get_key(ctx, fingerprint, &found, secret ? 1 : 0);
    return {err, KeyPtr(found)};
}

#endif
