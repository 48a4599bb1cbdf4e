// Native methods of com.quillmar.gnupg.MessageNative: signing in every mode, verification of
// normal, clear-text and detached signatures, decryption and encryption, each returning or
// raising with GPGME's whole result instead of only the first failure.
#include "com_quillmar_gnupg_MessageNative.h"

#include "engine/encrypt_operation.h"
#include "engine/passphrase_callback.h"
#include "engine/sign_operation.h"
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

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_MessageNative_sign(JNIEnv* env, jclass, jobject self, jlong context,
                                                                  jlongArray signers, jint mode, jlong plain,
                                                                  jlong signature) try {
    run_signing(env, self, context, signers, mode, {}, plain, signature);
} catch (...) {
    raise_escaped(env);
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

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_MessageNative_encrypt(JNIEnv* env, jclass, jobject self,
                                                                     jlong context, jlongArray recipients,
                                                                     jlong plain, jlong cipher, jboolean sign) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(cipher);
    if (throw_if_null(env, {{ctx, "context"}, {in, "plain"}, {out, "cipher"}})) return;
    KeyHandles keys(env, recipients);
    if (!keys.ok()) return;
    if (keys.empty()) {
        throw_java(env, "java/lang/IllegalArgumentException", "encryption needs at least one recipient");
        return;
    }
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {in, out})) return;
    const Encryption how{keys, GPGME_ENCRYPT_ALWAYS_TRUST, sign != JNI_FALSE, {}, RefusedKeys::with_user_ids};
    raise_outcome(env, encrypt_data(ctx, how, in, out));
} catch (...) {
    raise_escaped(env);
}
