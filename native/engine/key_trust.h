// What the keyring believes of keys: certifications of their user IDs, their revocation, and the
// trust-on-first-use policy of a key.
#ifndef GPGMEBRIDGE_KEY_TRUST_H
#define GPGMEBRIDGE_KEY_TRUST_H

#include "engine/key_handles.h"
#include "engine/operation_loop.h"

#include <gpgme.h>

// Certifies the user IDs of key (a newline-separated list with GPGME_KEYSIGN_LFSEP in flags; null
// for all) with the signer keys, all in one operation as gpg makes it with one --local-user per
// signer; no signers certify with the context's own. The context's signers come back afterwards.
// A context that refuses the signers fails the outcome with GPGME's error alone.
OperationOutcome certify_key(gpgme_ctx_t ctx, gpgme_key_t key, const KeyHandles& signers, const char* user_ids,
                             unsigned long expires, unsigned int flags);

// Revokes the certifications that signer made on the user IDs of key (a newline-separated list;
// null for all).
OperationOutcome revoke_certification(gpgme_ctx_t ctx, gpgme_key_t key, gpgme_key_t signer, const char* user_ids);

// Sets the TOFU policy of the bindings of all the key's user IDs.
OperationOutcome set_tofu_policy(gpgme_ctx_t ctx, gpgme_key_t key, gpgme_tofu_policy_t policy);

#endif
