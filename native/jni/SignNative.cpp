// Native methods of com.quillmar.gnupg.SignNative: signing, and encryption with a signature,
// that return the signatures made, with notations, policy URLs and a sender for the call; and
// the context's sender.
#include "com_quillmar_gnupg_SignNative.h"

#include "engine/encrypt_flags.h"
#include "engine/encrypt_operation.h"
#include "engine/passphrase_callback.h"
#include "engine/sign_operation.h"
#include "engine/sign_results.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// The notations of the three parallel arrays; nullopt with an exception pending when they do
// not match or the virtual machine fails. A null name is a policy URL.
std::optional<std::vector<NotationText>> read_notations(JNIEnv* env, jobjectArray names, jobjectArray values,
                                                        jintArray flags) {
    // A null array counts as an empty one, so a call without notations may pass three nulls. With
    // two names and null values, the comparison is 0 against 2 and the call is refused.
    const jsize count = names ? env->GetArrayLength(names) : 0;
    if ((values ? env->GetArrayLength(values) : 0) != count || (flags ? env->GetArrayLength(flags) : 0) != count) {
        throw_java(env, "java/lang/IllegalArgumentException", "notation names, values and flags differ in number");
        return std::nullopt;
    }
    // The flags are copied out in one call. With a count of 0 the array may itself be null, which
    // JNI must not be given, so the copy is skipped.
    std::vector<jint> bits(static_cast<size_t>(count));
    if (count > 0) env->GetIntArrayRegion(flags, 0, count, bits.data());
    std::vector<NotationText> notations;
    // The exception check stops the loop before another JNI call is made with an exception
    // pending.
    for (jsize i = 0; i < count && !env->ExceptionCheck(); ++i) {
        LocalRef<jstring> name(env, static_cast<jstring>(env->GetObjectArrayElement(names, i)));
        LocalRef<jstring> value(env, static_cast<jstring>(env->GetObjectArrayElement(values, i)));
        // Only the name may be null; an entry without a value ends the whole call, and the
        // notations gathered so far are dropped.
        if (throw_if_null(env, value.get(), "notation value")) return std::nullopt;
        UtfChars name_text(env, name.get());
        UtfChars value_text(env, value.get());
        if (name_text.failed() || value_text.failed()) return std::nullopt;
        notations.push_back({name_text.get() ? name_text.get() : "", value_text.get(),
                             static_cast<gpgme_sig_notation_flags_t>(bits[static_cast<size_t>(i)])});
    }
    // The loop also ends when an exception is pending, so without this check a partly filled list
    // would pass as complete.
    if (env->ExceptionCheck()) return std::nullopt;
    return notations;
}

}  // namespace

// The notations and the sender are converted before the signing starts, so arrays of different
// lengths raise before GPGME is asked to do anything.
JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_SignNative_sign(JNIEnv* env, jclass, jobject answers, jlong context,
                                                                  jlongArray signers, jint mode, jobjectArray names,
                                                                  jobjectArray values, jintArray flags, jstring sender,
                                                                  jlong plain, jlong signature) try {
    auto notations = read_notations(env, names, values, flags);
    if (!notations) return nullptr;
    // Declared at method level because the pointer taken from it below must stay valid until the
    // signing has ended.
    UtfChars sender_text(env, sender);
    if (sender_text.failed()) return nullptr;
    if (!run_signing(env, answers, context, signers, mode, {std::move(*notations), sender_text.get()}, plain,
                     signature))
        return nullptr;
    // The signatures are read from the context, which keeps only its latest operation's result, so
    // this must come after a successful run and before any other operation on that context.
    return new_signing(env, copy_created_signatures(handle_to<gpgme_ctx_t>(context)));
} catch (...) {
    // The locals are already destroyed here, but env is a parameter and still usable. No C++
    // exception may travel on into the virtual machine.
    raise_escaped(env);
    return nullptr;
}

// Here flags holds the encryption flags, while those of the notations come in notationFlags.
JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_SignNative_encryptAndSign(
    JNIEnv* env, jclass, jobject answers, jlong context, jlongArray recipients, jint flags, jobjectArray names,
    jobjectArray values, jintArray notationFlags, jstring sender, jlong plain, jlong cipher) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(cipher);
    // The short circuit matters: once a null handle has raised, the flags are not examined with
    // that exception pending.
    if (throw_if_null(env, {{ctx, "context"}, {in, "plain"}, {out, "cipher"}}) || refuse_flags(env, flags))
        return nullptr;
    auto notations = read_notations(env, names, values, notationFlags);
    if (!notations) return nullptr;
    UtfChars sender_text(env, sender);
    if (sender_text.failed()) return nullptr;
    KeyHandles keys(env, recipients);
    // Recipients are judged together with the flags, and only once every key handle was read
    // successfully.
    if (!keys.ok() || refuse_recipients(env, flags, keys)) return nullptr;
    // Installed after the arguments are checked and kept in scope until the method returns, so it
    // covers the whole operation.
    PassphraseHook hook(ctx, answers);
    if (!rewind_buffers(env, {in, out})) return nullptr;
    // The move empties the notations, so they must not be used again below this point.
    const Encryption how{keys, static_cast<gpgme_encrypt_flags_t>(flags), true,
                         {std::move(*notations), sender_text.get()}, RefusedKeys::with_user_ids};
    if (raise_outcome(env, encrypt_data(ctx, how, in, out))) return nullptr;
    return new_signing(env, copy_created_signatures(ctx));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_SignNative_setSender(JNIEnv* env, jclass, jlong context,
                                                                    jstring sender) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return;
    UtfChars text(env, sender);
    if (text.failed()) return;
    // A null sender clears the one set on the context. GPGME's error code for an address it
    // rejects becomes a Java exception.
    UTILS_onErrorThrowException(env, gpgme_set_sender(ctx, text.get()));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_SignNative_getSender(JNIEnv* env, jclass, jlong context) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return nullptr;
    // GPGME returns null when no sender is set, and Java then receives null instead of a string.
    return new_string_or_null(env, gpgme_get_sender(ctx));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
