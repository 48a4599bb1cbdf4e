// The encryption of data, alone or with a signature, for the keys of one call or a passphrase.
#ifndef GPGMEBRIDGE_ENCRYPT_OPERATION_H
#define GPGMEBRIDGE_ENCRYPT_OPERATION_H

#include "engine/key_handles.h"
#include "engine/operation_loop.h"
#include "engine/refused_keys.h"
#include "engine/signing_scope.h"

#include <gpgme.h>

struct Encryption {
    const KeyHandles& recipients;  // none is GPGME's symmetric encryption
    gpgme_encrypt_flags_t flags;
    bool sign = false;               // with the context's signers
    SignatureExtras extras = {};     // for the signature
    RefusedKeys naming = RefusedKeys::unnamed;
};

OperationOutcome encrypt_data(gpgme_ctx_t ctx, const Encryption& how, gpgme_data_t in, gpgme_data_t out);

#endif
