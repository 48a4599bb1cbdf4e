// The engine's account of the keys it refused for an operation (GPGME's invalid recipients and
// signers), written into the reason of the operation's exception: one description for every
// operation, with the keys' user IDs, or none where a caller keeps the engine's outcome as it is.
#ifndef GPGMEBRIDGE_REFUSED_KEYS_H
#define GPGMEBRIDGE_REFUSED_KEYS_H

#include "engine/operation_loop.h"

#include <gpgme.h>

#include <string>
#include <vector>

// Whether a failed operation names the keys the engine refused.
enum class RefusedKeys {
    unnamed,        // the engine's outcome as it is
    with_user_ids,  // "recipient FPR (user ID): reason", and the refused signers of a signature
};

// "ROLE FPR (user ID): reason" for each refused key, joined with "; "; the user ID comes from
// the given keys (a null-terminated list, or empty) when one of them has the refused subkey.
// GPGME's signing result takes in the engine's INV_RECP lines too, so that encrypting and
// signing lists each refused recipient among the signers as well: one signer refusal per entry
// of `also_recipients` is left out for that key.
std::string describe_refused(const char* role, gpgme_invalid_key_t first, const std::vector<gpgme_key_t>& keys,
                             std::vector<std::string> also_recipients = {});

// The fingerprints GPGME gives the refusals of a list, in order.
std::vector<std::string> refused_fingerprints(gpgme_invalid_key_t first);

// Puts text in front of the outcome's reason; nothing for an empty text.
void add_reason(OperationOutcome& outcome, const std::string& text);

// The signers that the engine refused for the last signing on ctx, if any, in front of the
// outcome's reason, with the user IDs of the context's signers; the recipients as for
// describe_refused. Nothing for RefusedKeys::unnamed.
void name_refused_signers(RefusedKeys wording, gpgme_ctx_t ctx, OperationOutcome& outcome,
                          std::vector<std::string> also_recipients = {});

// The recipients that the engine refused for the last encryption on ctx, with the user IDs of
// the given recipients, in front of the outcome's reason; for an encryption that also signed,
// the refused signers after them, a refused recipient not listed
// again among the signers. Nothing for RefusedKeys::unnamed.
void name_refused_recipients(RefusedKeys wording, gpgme_ctx_t ctx, OperationOutcome& outcome,
                             const std::vector<gpgme_key_t>& recipients, bool signed_too);

#endif
