// The signing of data: the signers, notations and sender of the call in place for the call
// only, the engine run, and the refused signers named as the caller asks.
#ifndef GPGMEBRIDGE_SIGN_OPERATION_H
#define GPGMEBRIDGE_SIGN_OPERATION_H

#include "engine/key_handles.h"
#include "engine/operation_loop.h"
#include "engine/refused_keys.h"
#include "engine/signing_scope.h"

#include <gpgme.h>

// Signs in with the given keys (the context's signers for none) and the extras replacing the
// context's for the call. A context that refuses the signers or extras fails the outcome.
OperationOutcome sign_data(gpgme_ctx_t ctx, const KeyHandles& signers, gpgme_sig_mode_t mode,
                           const SignatureExtras& extras, RefusedKeys naming, gpgme_data_t in, gpgme_data_t out);

// The signing natives' conversion of their arguments around sign_data, with the refused signers
// named with their user IDs: the context and buffers must be there, mode one the bridge makes
// (else GPG_ERR_INV_VALUE), the signers a Java long[] (null for the context's); the passphrase
// hook of answers for the call. False with an exception pending when anything fails.
bool run_signing(JNIEnv* env, jobject answers, jlong context, jlongArray signers, jint mode,
                 const SignatureExtras& extras, jlong plain, jlong signature);

#endif
