// Native methods of com.quillmar.gnupg.MessageNative: signing in every mode, verification of
// normal, clear-text and detached signatures, decryption and encryption, each returning or
// raising with GPGME's whole result instead of only the first failure.
#include "com_quillmar_gnupg_MessageNative.h"

#include "gpgmeutils.h"
#include "jni_guards.h"
#include "message_results.h"
#include "operation_loop.h"
#include "passphrase_callback.h"
#include "signers_scope.h"
#include "native_edge.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

bool rewind_buffers(JNIEnv* env, std::initializer_list<gpgme_data_t> buffers) {
    for (gpgme_data_t data : buffers)
        if (data && UTILS_onErrorThrowException(env, gpgme_data_rewind(data))) return false;
    return true;
}

// Whether a fingerprint or key ID as GPGME names a refused key is this subkey's.
bool names_subkey(const std::string& wanted, gpgme_subkey_t sub) {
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

// The fingerprints GPGME gives the refusals of a list, in order.
std::vector<std::string> refused_fingerprints(gpgme_invalid_key_t first) {
    std::vector<std::string> fprs;
    for (gpgme_invalid_key_t k = first; k; k = k->next) fprs.emplace_back(k->fpr ? k->fpr : "");
    return fprs;
}

// "recipient FPR (user ID): reason" for each key GPGME refused, joined with "; ". GPGME's signing
// result takes in the engine's INV_RECP lines too, so that encrypting and signing lists each
// refused recipient among the signers as well: one signer refusal per entry of `also_recipients`
// is left out for that key.
std::string describe_invalid(const char* role, gpgme_invalid_key_t first, const std::vector<gpgme_key_t>& keys,
                             std::vector<std::string> also_recipients = {}) {
    std::string text;
    for (gpgme_invalid_key_t k = first; k; k = k->next) {
        const std::string fpr = k->fpr ? k->fpr : "";
        auto recipient = std::find(also_recipients.begin(), also_recipients.end(), fpr);
        if (recipient != also_recipients.end()) {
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
    outcome.reason = text + (outcome.reason.empty() ? "" : "; " + outcome.reason);
}

// Raises unless a signature that gpg accepts covers the data: NO_DATA when there is none at all,
// else the status of the first signature, with every signature named in the reason.
bool raise_without_good_signature(JNIEnv* env, const VerificationCopy& verification) {
    for (const SignatureCopy& sig : verification.signatures)
        if (is_good_signature(sig.status)) return false;
    if (verification.signatures.empty())
        return raise_outcome(env, {GPG_ERR_NO_DATA, "no signature found", ""});
    return raise_outcome(env, {verification.signatures.front().status, describe_signatures(verification), ""});
}

}  // namespace

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_MessageNative_verify(JNIEnv* env, jclass, jobject self,
                                                                       jlong context, jlong signature,
                                                                       jlong signedText, jlong plain,
                                                                       jboolean requireGood) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t sig = handle_to<gpgme_data_t>(signature);
    gpgme_data_t text = handle_to<gpgme_data_t>(signedText);
    gpgme_data_t out = handle_to<gpgme_data_t>(plain);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, sig, "signature")) return nullptr;
    // A detached signature comes with its data and gives no output; the other kinds give it.
    if ((text == nullptr) == (out == nullptr)) {
        UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
        return nullptr;
    }
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {sig, text, out})) return nullptr;
    const OperationOutcome outcome =
        run_operation(ctx, completion::none, [&] { return gpgme_op_verify_start(ctx, sig, text, out); });
    if (raise_outcome(env, outcome)) return nullptr;
    VerificationCopy verification = copy_verification(ctx);
    look_up_signers(ctx, verification, outcome.signers);
    if (requireGood && raise_without_good_signature(env, verification)) return nullptr;
    return new_verification(env, verification);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_MessageNative_sign(JNIEnv* env, jclass, jobject self, jlong context,
                                                                  jlongArray signers, jint mode, jlong plain,
                                                                  jlong signature) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(signature);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, in, "plain") ||
        throw_if_null(env, out, "signature"))
        return;
    if (mode != GPGME_SIG_MODE_NORMAL && mode != GPGME_SIG_MODE_DETACH && mode != GPGME_SIG_MODE_CLEAR) {
        UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
        return;
    }
    KeyHandles keys(env, signers);
    if (!keys.ok()) return;
    SignersScope scope(ctx, keys.keys());
    if (UTILS_onErrorThrowException(env, scope.error())) return;
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {in, out})) return;
    OperationOutcome outcome = run_operation(ctx, completion::sign, [&] {
        return gpgme_op_sign_start(ctx, in, out, static_cast<gpgme_sig_mode_t>(mode));
    });
    if (outcome.err) {
        gpgme_sign_result_t result = gpgme_op_sign_result(ctx);
        if (result)
            add_reason(outcome, describe_invalid("signer", result->invalid_signers, ContextSigners(ctx).keys()));
    }
    raise_outcome(env, outcome);
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_MessageNative_decrypt(JNIEnv* env, jclass, jobject self,
                                                                        jlong context, jlong cipher, jlong plain,
                                                                        jboolean requireGood) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(cipher);
    gpgme_data_t out = handle_to<gpgme_data_t>(plain);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, in, "cipher") || throw_if_null(env, out, "plain"))
        return nullptr;
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {in, out})) return nullptr;
    // Always with verification: only then does GPGME record the signatures a message carries.
    const OperationOutcome outcome =
        run_operation(ctx, completion::decrypt, [&] { return gpgme_op_decrypt_verify_start(ctx, in, out); });
    if (raise_outcome(env, outcome)) return nullptr;
    DecryptionCopy decryption = copy_decryption(ctx);
    attribute_hidden_recipients(decryption, outcome.recipients);
    VerificationCopy verification = copy_verification(ctx);
    look_up_signers(ctx, verification, outcome.signers);
    if (requireGood && raise_without_good_signature(env, verification)) return nullptr;
    return new_decryption(env, decryption, verification);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_MessageNative_encrypt(JNIEnv* env, jclass, jobject self,
                                                                     jlong context, jlongArray recipients,
                                                                     jlong plain, jlong cipher, jboolean sign) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(cipher);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, in, "plain") || throw_if_null(env, out, "cipher"))
        return;
    KeyHandles keys(env, recipients);
    if (!keys.ok()) return;
    if (keys.empty()) {
        throw_java(env, "java/lang/IllegalArgumentException", "encryption needs at least one recipient");
        return;
    }
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {in, out})) return;
    OperationOutcome outcome = run_operation(ctx, completion::encrypt, [&] {
        return sign ? gpgme_op_encrypt_sign_start(ctx, keys.list(), GPGME_ENCRYPT_ALWAYS_TRUST, in, out)
                    : gpgme_op_encrypt_start(ctx, keys.list(), GPGME_ENCRYPT_ALWAYS_TRUST, in, out);
    });
    if (outcome.err) {
        gpgme_encrypt_result_t result = gpgme_op_encrypt_result(ctx);
        std::string refused = result ? describe_invalid("recipient", result->invalid_recipients, keys.keys()) : "";
        if (sign) {
            gpgme_sign_result_t signing = gpgme_op_sign_result(ctx);
            if (signing) {
                const std::string signers =
                    describe_invalid("signer", signing->invalid_signers, ContextSigners(ctx).keys(),
                                     refused_fingerprints(result ? result->invalid_recipients : nullptr));
                if (!signers.empty()) refused += (refused.empty() ? "" : "; ") + signers;
            }
        }
        add_reason(outcome, refused);
    }
    raise_outcome(env, outcome);
} catch (...) {
    raise_escaped(env);
}
