// What the key-management natives share: running one key operation with the passphrase hook of
// the answering object, and reporting its failure with what it was about.
#ifndef GPGMEBRIDGE_KEY_OPERATION_H
#define GPGMEBRIDGE_KEY_OPERATION_H

#include "engine/operation_loop.h"
#include "engine/passphrase_callback.h"

#include <string>

// Raises a failed outcome with what it was about in front of the engine's reason. Reports
// whether it raised.
bool raise_about(JNIEnv* env, OperationOutcome outcome, const std::string& about);

// Runs one key operation with the answering object's passphrase hook and raises its failure
// (raise_about). Reports whether it succeeded.
template <typename Start>
bool run_key_operation(JNIEnv* env, jobject answers, gpgme_ctx_t ctx, const char* completion,
                       const std::string& about, Start start) {
    PassphraseHook hook(ctx, answers);
    return !raise_about(env, run_operation(ctx, completion, start), about);
}

// The fingerprint of the key that the last creation made, as a Java string; null with a
// GnuPGException (no result) or OutOfMemoryError pending.
jstring created_fingerprint(JNIEnv* env, gpgme_ctx_t ctx);

// What a subkey creation is about, for its failure: the algorithm asked for.
std::string subkey_about(const char* algorithm);

#endif
