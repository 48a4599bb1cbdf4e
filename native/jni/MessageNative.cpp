// Native methods of com.quillmar.gnupg.MessageNative: verification of normal, clear-text and
// detached signatures, and decryption, each returning or raising with GPGME's whole result
// instead of only the first failure.
#include "com_quillmar_gnupg_MessageNative.h"

#include "engine/passphrase_callback.h"
#include "engine/verify_operation.h"
#include "support/gpgmeutils.h"
#include "support/native_edge.h"

namespace {

// With requireGood a signature that gpg accepts must cover the data; every signer is looked up.
Verifying verifying(jboolean requireGood) {
    return {requireGood ? SignaturePolicy::one_good : SignaturePolicy::report, true};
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
    if (throw_if_null(env, {{ctx, "context"}, {sig, "signature"}})) return nullptr;
    // A detached signature comes with its data and gives no output; the other kinds give it.
    if ((text == nullptr) == (out == nullptr)) {
        UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
        return nullptr;
    }
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {sig, text, out})) return nullptr;
    const VerifiedData done = verify_data(ctx, sig, text, out, verifying(requireGood));
    if (raise_outcome(env, done.outcome)) return nullptr;
    return new_verification(env, done.verification);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_MessageNative_decrypt(JNIEnv* env, jclass, jobject self,
                                                                        jlong context, jlong cipher, jlong plain,
                                                                        jboolean requireGood) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(cipher);
    gpgme_data_t out = handle_to<gpgme_data_t>(plain);
    if (throw_if_null(env, {{ctx, "context"}, {in, "cipher"}, {out, "plain"}})) return nullptr;
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {in, out})) return nullptr;
    // Always with verification: only then does GPGME record the signatures a message carries.
    const Verifying how = verifying(requireGood);
    const DecryptedData done = decrypt_data(ctx, in, out, &how);
    if (raise_outcome(env, done.outcome)) return nullptr;
    return new_decryption(env, done.decryption, done.verification);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
