// Native methods of com.quillmar.gnupg.MessageNative: signing in every mode, verification of
// normal, clear-text and detached signatures, decryption and encryption, each returning or
// raising with GPGME's whole result instead of only the first failure.
#include "com_quillmar_gnupg_MessageNative.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "engine/message_results.h"
#include "engine/operation_loop.h"
#include "engine/passphrase_callback.h"
#include "support/native_edge.h"
#include "engine/refused_keys.h"
#include "engine/sign_operation.h"
#include "engine/key_handles.h"

#include <string>

namespace {

// Raises unless a signature that gpg accepts covers the data: NO_DATA when there is none at all,
// else the status of the first signature, with every signature named in the reason.
bool raise_without_good_signature(JNIEnv* env, const VerificationCopy& verification) {
    // One accepted signature settles it, wherever it stands in the list: with a bad signature
    // first and a good one second, the loop returns false at the second and the bad one raises
    // nothing.
    for (const SignatureCopy& sig : verification.signatures)
        if (is_good_signature(sig.status)) return false;
    // This test has to come before the final return, because front() on an empty vector is
    // undefined.
    if (verification.signatures.empty())
        return raise_outcome(env, {GPG_ERR_NO_DATA, "no signature found", ""});
    return raise_outcome(env, {verification.signatures.front().status, describe_signatures(verification), ""});
}

}  // namespace

// Returns the signatures as a Java object, or null with an exception pending. The signatures are
// read from the context only after the operation has ended without an error.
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
        // Equal null tests mean that both or neither were given: two handles compare false with
        // false, two nulls true with true. Exactly one of them non-null goes on.
        UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
        return nullptr;
    }
    PassphraseHook hook(ctx, self);
    // GPGME reads a data object from its current position, so the rewind must precede the start.
    // One of text and out is null here after the check above, so rewind_buffers is handed a null
    // entry on every call.
    if (!rewind_buffers(env, {sig, text, out})) return nullptr;
    // The start function only launches the engine; run_operation sees it through to its end. The
    // lambda captures by reference, which holds because the call returns before these locals go.
    const OperationOutcome outcome =
        run_operation(ctx, completion::none, [&] { return gpgme_op_verify_start(ctx, sig, text, out); });
    if (raise_outcome(env, outcome)) return nullptr;
    VerificationCopy verification = copy_verification(ctx);
    // Done before the requireGood check, so the copy that describe_signatures reads for the
    // exception's reason has already been through the signer lookup.
    look_up_signers(ctx, verification, outcome.signers);
    // Without requireGood a bad or missing signature raises nothing here: the caller gets the
    // result and has to look at each status itself.
    if (requireGood && raise_without_good_signature(env, verification)) return nullptr;
    return new_verification(env, verification);
} catch (...) {
    // The function's try block covers its whole body, so the locals, hook included, are already
    // destroyed here, while the parameter env may still be used. A C++ exception must not unwind
    // into the virtual machine.
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_MessageNative_sign(JNIEnv* env, jclass, jobject self, jlong context,
                                                                  jlongArray signers, jint mode, jlong plain,
                                                                  jlong signature) try {
    // No notations and no sender for this call. The result can be dropped, since nothing follows:
    // an exception left pending is thrown when the native returns to Java.
    run_signing(env, self, context, signers, mode, {}, nullptr, plain, signature);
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
    // Works on the copy, with the recipients gathered while the operation ran, so it has to come
    // before new_decryption builds the Java object.
    attribute_hidden_recipients(decryption, outcome.recipients);
    VerificationCopy verification = copy_verification(ctx);
    look_up_signers(ctx, verification, outcome.signers);
    // The operation has already written its output to plain by now; raising here withholds the
    // result object, not those bytes.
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
    // Must outlive the operation: list() is handed to GPGME at the start, and keys() is needed
    // again afterwards to name refused recipients.
    KeyHandles keys(env, recipients);
    // Asked before empty(), so that a failure to read the array is not reported as a missing
    // recipient.
    if (!keys.ok()) return;
    if (keys.empty()) {
        throw_java(env, "java/lang/IllegalArgumentException", "encryption needs at least one recipient");
        return;
    }
    PassphraseHook hook(ctx, self);
    if (!rewind_buffers(env, {in, out})) return;
    OperationOutcome outcome = run_operation(ctx, completion::encrypt, [&] {
        // ALWAYS_TRUST makes the engine skip its check of key validity, so a recipient key that
        // nobody has certified does not fail the operation.
        return sign ? gpgme_op_encrypt_sign_start(ctx, keys.list(), GPGME_ENCRYPT_ALWAYS_TRUST, in, out)
                    : gpgme_op_encrypt_start(ctx, keys.list(), GPGME_ENCRYPT_ALWAYS_TRUST, in, out);
    });
    // The outcome is not const because it is completed here, and this must happen before
    // raise_outcome turns it into the exception.
    if (outcome.err) name_refused_recipients(ctx, outcome, keys.keys(), sign);
    raise_outcome(env, outcome);
} catch (...) {
    raise_escaped(env);
}
