/*
 * Describes the keys GPGME refused, as its sign and encrypt results list them, and puts that text
 * in front of the outcome's reason. Each refused key is looked up among the context's signers or
 * the caller's recipients to add a user ID. The results belong to the context's latest operation,
 * so they must be read before another one starts on it.
 */
#include "engine/refused_keys.h"

#include "engine/message_results.h"
#include "engine/signers_scope.h"

#include <algorithm>

namespace {

// Whether a fingerprint or key ID as GPGME names a refused key is this subkey's.
bool names_subkey(const std::string& wanted, gpgme_subkey_t sub) {
    // The match is exact: a shortened key ID or another letter case finds nothing, and the text
    // then goes without a user ID.
    if (sub->fpr && wanted == sub->fpr) return true;
    return sub->keyid && wanted == sub->keyid;
}

// The user ID of the key among keys that has a subkey of the given fingerprint or key ID.
std::string user_id_of(const std::vector<gpgme_key_t>& keys, const char* fpr) {
    if (!fpr) return "";
    const std::string wanted(fpr);
    for (gpgme_key_t key : keys) {
        if (!key) continue;
        for (gpgme_subkey_t sub = key->subkeys; sub; sub = sub->next)
            if (names_subkey(wanted, sub)) return key->uids && key->uids->uid ? key->uids->uid : "";
    }
    return "";
}

}  // namespace

std::vector<std::string> refused_fingerprints(gpgme_invalid_key_t first) {
    std::vector<std::string> fprs;
    // An entry without a fingerprint becomes an empty string, which can still cancel one unnamed
    // entry in describe_refused.
    for (gpgme_invalid_key_t k = first; k; k = k->next) fprs.emplace_back(k->fpr ? k->fpr : "");
    return fprs;
}

std::string describe_refused(const char* role, gpgme_invalid_key_t first, const std::vector<gpgme_key_t>& keys,
                             std::vector<std::string> also_recipients) {
    std::string text;
    for (gpgme_invalid_key_t k = first; k; k = k->next) {
        const std::string fpr = k->fpr ? k->fpr : "";
        auto recipient = std::find(also_recipients.begin(), also_recipients.end(), fpr);
        if (recipient != also_recipients.end()) {
            // One match uses up one entry: if A is here once but refused twice as signer, the
            // second A is still described.
            also_recipients.erase(recipient);
            continue;
        }
        if (!text.empty()) text += "; ";
        text += std::string(role) + " " + (k->fpr ? k->fpr : "(unnamed)");
        const std::string uid = user_id_of(keys, k->fpr);
        if (!uid.empty()) text += " (" + uid + ")";
        text += ": " + error_text(k->reason);
    }
    return text;
}

void add_reason(OperationOutcome& outcome, const std::string& text) {
    if (text.empty()) return;
    // Adding "a" to the reason "b" gives "a; b".
    outcome.reason = text + (outcome.reason.empty() ? "" : "; " + outcome.reason);
}

void name_refused_signers(RefusedKeys wording, gpgme_ctx_t ctx, OperationOutcome& outcome,
                          std::vector<std::string> also_recipients) {
    if (wording == RefusedKeys::unnamed) return;
    gpgme_sign_result_t result = gpgme_op_sign_result(ctx);
    if (result)
        add_reason(outcome, describe_refused("signer", result->invalid_signers, ContextSigners(ctx).keys(),
                                             std::move(also_recipients)));
}

void name_refused_recipients(RefusedKeys wording, gpgme_ctx_t ctx, OperationOutcome& outcome,
                             const std::vector<gpgme_key_t>& recipients, bool signed_too) {
    if (wording == RefusedKeys::unnamed) return;
    gpgme_encrypt_result_t result = gpgme_op_encrypt_result(ctx);
    gpgme_invalid_key_t refused = result ? result->invalid_recipients : nullptr;
    // Signers go first because add_reason prepends, so the recipients' text ends up leading. A key
    // refused in both lists is named as recipient only.
    if (signed_too) name_refused_signers(wording, ctx, outcome, refused_fingerprints(refused));
    add_reason(outcome, describe_refused("recipient", refused, recipients));
}
