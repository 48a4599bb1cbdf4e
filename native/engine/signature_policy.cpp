/*
 * Turns copied signature statuses into one outcome under the caller's policy, without a context or
 * an engine run.
 */
#include "engine/signature_policy.h"

OperationOutcome judge_signatures(SignaturePolicy policy, const VerificationCopy& verification) {
    if (policy == SignaturePolicy::report) return {};
    const std::vector<SignatureCopy>& signatures = verification.signatures;
    // Without this check every_good would accept an empty list, its loop finding nothing to
    // refuse, and front() below would be undefined.
    if (signatures.empty())
        return {GPG_ERR_NO_DATA, policy == SignaturePolicy::one_good ? "no signature found" : "", ""};
    if (policy == SignaturePolicy::every_good) {
        for (const SignatureCopy& sig : signatures)
            if (sig.status != GPG_ERR_NO_ERROR) return {sig.status, "", ""};
        return {};
    }
    for (const SignatureCopy& sig : signatures)
        if (is_good_signature(sig.status)) return {};
    return {signatures.front().status, describe_signatures(verification), ""};
}
