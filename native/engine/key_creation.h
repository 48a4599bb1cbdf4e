// The making of keys: a key pair from a parameter text, a key from a user ID and an algorithm,
// and a subkey on a key; each returns the engine's outcome and, where the caller learns it, a
// copy of the new key's fingerprint.
#ifndef GPGMEBRIDGE_KEY_CREATION_H
#define GPGMEBRIDGE_KEY_CREATION_H

#include "engine/operation_loop.h"

#include <gpgme.h>

#include <string>

// What a new key or subkey is to be: GPGME's algorithm text (null for the engine's default), its
// expiry in seconds from now (0 for the default) and GPGME's GPGME_CREATE_* flags.
struct NewKey {
    const char* algorithm;
    unsigned long expires;
    unsigned int flags;
};

// A creation's outcome, worded with the algorithm asked for, and the fingerprint GPGME reported.
// An engine that succeeded without reporting one fails with the bare GPG_ERR_NO_DATA.
struct CreatedKey {
    OperationOutcome outcome;
    std::string fingerprint;
};

// Generates a key pair from GPGME's parameter text (which may hold a passphrase: it goes to GPGME
// and nowhere else). The generation result stays on the context for the caller to read.
OperationOutcome generate_key(gpgme_ctx_t ctx, const char* parameters);

// Creates a key with one user ID.
CreatedKey create_key(gpgme_ctx_t ctx, const char* user_id, const NewKey& made);

// Adds a subkey to key in one attempt, with the flags as given: without GPGME_CREATE_NOPASSWD the
// engine asks for the key's passphrase and protects the subkey with it, and for a key without one
// it asks for a new passphrase instead, so the caller states the key's protection in the flags.
CreatedKey create_subkey(gpgme_ctx_t ctx, gpgme_key_t key, const NewKey& made);

// Adds a subkey that takes the key's protection whatever it is: first with GPGME_CREATE_NOPASSWD,
// which the engine refuses (General error) for a key that has a passphrase; then without it, when
// the engine asks for that passphrase and protects the subkey with it.
CreatedKey create_subkey_protected_like_key(gpgme_ctx_t ctx, gpgme_key_t key, const NewKey& made);

// The creating natives' conversion of a CreatedKey: the fingerprint as a Java string; null with
// the outcome's GnuPGException (raise_outcome) or an OutOfMemoryError pending.
jstring created_fingerprint(JNIEnv* env, const CreatedKey& created);

#endif
