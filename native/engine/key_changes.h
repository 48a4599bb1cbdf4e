// Changes to a key of the keyring: its user IDs, its expiry, its passphrase, and its removal.
#ifndef GPGMEBRIDGE_KEY_CHANGES_H
#define GPGMEBRIDGE_KEY_CHANGES_H

#include "engine/operation_loop.h"

#include <gpgme.h>

// What happens to a user ID. The underlying type is fixed so that any number a caller hands over
// is a value; one that names none of these fails the operation with GPG_ERR_INV_VALUE.
enum class UserIdChange : int { add = 1, revoke = 2, make_primary = 3 };

// Adds, revokes or makes primary the user ID; a failure names the user ID.
OperationOutcome change_user_id(gpgme_ctx_t ctx, gpgme_key_t key, UserIdChange change, const char* user_id);

// Sets the expiry (seconds from now, 0 for never) of the key, or of the subkeys whose fingerprints
// the newline-separated list names (null for the primary key).
OperationOutcome set_expiry(gpgme_ctx_t ctx, gpgme_key_t key, unsigned long expires, const char* subkeys);

// Changes the key's passphrase through the agent, which asks for the old and the new one.
OperationOutcome change_passphrase(gpgme_ctx_t ctx, gpgme_key_t key);

// Removes a key from the keyring. GnuPG 2.x wants a confirmation before it deletes a secret key
// and silently keeps the key when none comes, so allow_secret, the caller's confirmation, selects
// the forced deletion of both parts; without it a key with a secret part is refused.
OperationOutcome delete_key(gpgme_ctx_t ctx, gpgme_key_t key, bool allow_secret);

#endif
