// The one decision on whether the signatures of a verified or decrypted message are accepted.
// Callers choose one of its settings; each keeps the verdict its natives have always given.
#ifndef GPGMEBRIDGE_SIGNATURE_POLICY_H
#define GPGMEBRIDGE_SIGNATURE_POLICY_H

#include "engine/message_results.h"
#include "engine/operation_loop.h"

enum class SignaturePolicy {
    // Every signature is reported, none is judged: a message without a good one succeeds.
    report,
    // Fails with the status of the first signature that is not good, and with GPG_ERR_NO_DATA
    // when there is none at all: gpg finds none in an unsigned or damaged message and still
    // succeeds, which must not read as a verified text. The reasons stay empty.
    every_good,
    // Succeeds when one signature that gpg accepts covers the data (is_good_signature); fails
    // with NO_DATA ("no signature found") when there is none, else with the status of the first
    // signature and every signature named in the reason.
    one_good,
};

// The verdict of the policy: an outcome without error when the signatures are accepted.
OperationOutcome judge_signatures(SignaturePolicy policy, const VerificationCopy& verification);

#endif
