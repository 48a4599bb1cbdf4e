// Copies of GPGME's verification and decryption results, taken right after an operation and
// before anything else runs on its context (the next operation frees GPGME's records), and their
// conversion into the Java values Verification, DataSignature, Decryption and Recipient.
#ifndef GPGMEBRIDGE_MESSAGE_RESULTS_H
#define GPGMEBRIDGE_MESSAGE_RESULTS_H

#include "support/gpgmeutils.h"
#include "engine/notation_values.h"
#include "engine/recipient_lines.h"
#include "engine/signer_lines.h"

#include <string>
#include <vector>

struct SignatureCopy {
    std::string fpr;          // the signing key or subkey; a key ID when the key is missing
    std::string primary_fpr;  // filled in from the keyring, empty when the key is not there
    std::string user_id;      // the key's primary user ID, from the keyring
    gpgme_error_t status = 0;
    unsigned summary = 0;
    int validity = 0;
    gpgme_error_t validity_reason = 0;
    unsigned long created = 0;
    unsigned long expires = 0;
    std::string pubkey_algo;
    std::string hash_algo;
    bool wrong_key_usage = false;
    std::vector<NotationCopy> notations;  // with the policy URLs
};

struct VerificationCopy {
    bool present = false;  // GPGME had a verification result at all
    std::vector<SignatureCopy> signatures;
    std::string file_name;
    bool has_file_name = false;
};

struct RecipientCopy {
    std::string key_id;
    std::string pubkey_algo;
    gpgme_error_t status = 0;
    std::string status_text;  // when not GPGME's description of status
};

struct DecryptionCopy {
    std::vector<RecipientCopy> recipients;
    std::string file_name;
    bool has_file_name = false;
    std::string symkey_algo;
    std::string unsupported_algorithm;
    bool wrong_key_usage = false;
    bool legacy_no_mdc = false;
};

VerificationCopy copy_verification(gpgme_ctx_t ctx);
DecryptionCopy copy_decryption(gpgme_ctx_t ctx);

// Gives each hidden recipient (a key ID of zeros, which GPGME cannot tell apart) the outcome
// the engine's lines say it had: the one whose session key worked none, the others "No secret
// key" where gpg said so of each; an outcome the lines do not settle is reported as unknown.
void attribute_hidden_recipients(DecryptionCopy& decryption, const RecipientLines& lines);

// Fills in the primary key and user ID of every signature whose key the keyring holds: from what
// the engine's status lines said of the signature where they name both (a good signature, an
// expired one), else by a key look-up on ctx, so it comes after every copy of the results.
void look_up_signers(gpgme_ctx_t ctx, VerificationCopy& verification, const std::vector<SignerLine>& lines);

// Whether gpg itself accepts the signature: it matches the data and the key was valid when it
// was made. gpg succeeds for GOODSIG and for EXPKEYSIG and REVKEYSIG (a key that expired or
// was revoked later), and fails for EXPSIG, BADSIG and ERRSIG.
bool is_good_signature(gpgme_error_t status);

// One line per signature, e.g. "signature by 1E27...C3: Bad signature", joined with "; ".
std::string describe_signatures(const VerificationCopy& verification);

// GPGME's description of an error value.
std::string error_text(gpgme_error_t err);

// The Java values; null with an exception pending when the virtual machine fails.
jobject new_verification(JNIEnv* env, const VerificationCopy& verification);
jobject new_decryption(JNIEnv* env, const DecryptionCopy& decryption, const VerificationCopy& verification);

#endif
