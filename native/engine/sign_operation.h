// One signing on a context: the signers, notations and sender of the call in place, the
// engine run, and a refused signer named in the exception.
#ifndef GPGMEBRIDGE_SIGN_OPERATION_H
#define GPGMEBRIDGE_SIGN_OPERATION_H

#include "engine/signing_scope.h"

#include <gpgme.h>
#include <jni.h>

#include <vector>

// Signs in GPGME's mode with the given keys (the context's signers for none), the notations
// and sender (null for the context's) replacing the context's for the call. False with an
// exception pending when anything fails, arguments included.
bool run_signing(JNIEnv* env, jobject answers, jlong context, jlongArray signers, jint mode,
                 const std::vector<NotationText>& notations, const char* sender, jlong plain, jlong signature);

#endif
