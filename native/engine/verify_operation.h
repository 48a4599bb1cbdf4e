// The verification of signed data and the decryption of a message, with copies of what GPGME
// found and the verdict of the signature policy.
#ifndef GPGMEBRIDGE_VERIFY_OPERATION_H
#define GPGMEBRIDGE_VERIFY_OPERATION_H

#include "engine/message_results.h"
#include "engine/operation_loop.h"
#include "engine/signature_policy.h"

#include <gpgme.h>

struct Verifying {
    SignaturePolicy policy = SignaturePolicy::report;
    bool look_up_signers = false;  // fill in each signer's key from the keyring (look_up_signers)
};

// The outcome fails when the engine failed or the policy refuses the signatures; the copies are
// taken when the engine succeeded.
struct VerifiedData {
    OperationOutcome outcome;
    VerificationCopy verification;
};

struct DecryptedData {
    OperationOutcome outcome;
    DecryptionCopy decryption;
    VerificationCopy verification;
};

// Verifies a signature: a detached one over signed_text (out null), or a normal or clear-text
// one whose data goes to out (signed_text null).
VerifiedData verify_data(gpgme_ctx_t ctx, gpgme_data_t signature, gpgme_data_t signed_text, gpgme_data_t out,
                         const Verifying& how);

// Decrypts in into out; with `verifying`, verifies the signatures the message carries too.
DecryptedData decrypt_data(gpgme_ctx_t ctx, gpgme_data_t in, gpgme_data_t out, const Verifying* verifying);

#endif
