/*
 * Moves GPGME's verification and decryption results out of a context and into Java objects, in
 * stages. The copy functions first turn GPGME's linked records into structs that own their text.
 * attribute_hidden_recipients and look_up_signers then refine those structs with what the engine's
 * status lines said; the second may also search the keyring through the same context, so it has to
 * follow both copies. The functions that build Java objects read just the structs, so they no
 * longer depend on what the context holds.
 */
#include "engine/message_results.h"

#include "support/java_text.h"
#include "support/jni_guards.h"

#include <optional>

namespace {

// Constructing a std::string from a null pointer is undefined, so the texts that GPGME may leave
// null pass through here. The result no longer tells null from empty; where that matters, a
// separate flag is kept.
std::string text_or_empty(const char* text) { return text ? text : ""; }

std::string pubkey_algo_name(gpgme_pubkey_algo_t algo) { return text_or_empty(gpgme_pubkey_algo_name(algo)); }

// An empty copy reads as null in Java: GPGME leaves these texts null when it has none. The whole
// copy is taken, so that a NUL decoded from a file name does not cut it short.
jstring optional_string(JNIEnv* env, const std::string& text, bool present) {
    return present ? java_string_from_utf8(env, text.data(), text.size()) : nullptr;
}

// A null string is an error only if one was wanted and an exception is pending. A text that is
// absent on purpose gives null too, and must not stop the record.
bool failed(JNIEnv* env, const void* made, bool wanted) { return wanted && made == nullptr && env->ExceptionCheck(); }

// Makes one string of a record into `made`; false with the virtual machine's OutOfMemoryError
// pending. Chained with ||, the strings of a record stop at the first that fails, so that no JNI
// call is made with that error pending.
bool make_string(JNIEnv* env, jstring& made, const std::string& text, bool present) {
    made = optional_string(env, text, present);
    return !failed(env, made, present);
}

// Builds one DataSignature per copy, in the same order. The constructor's descriptor lists its
// parameters in the order in which make() receives them below, so a field added to one has to go
// to the same place in the other.
jobjectArray new_signatures(JNIEnv* env, const std::vector<SignatureCopy>& signatures) {
    JavaConstructor signature;
    if (!signature.find(env, "com/quillmar/gnupg/DataSignature",
                        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IZLjava/lang/String;IIIJJ"
                        "Ljava/lang/String;Ljava/lang/String;Z[Lcom/quillmar/gnupg/Notation;)V"))
        return nullptr;
    jobjectArray array = env->NewObjectArray(static_cast<jsize>(signatures.size()), signature.cls, nullptr);
    if (!array) return nullptr;
    jsize i = 0;
    for (const SignatureCopy& s : signatures) {
        // One signature needs up to eight local references: the notation array, six strings and
        // the object itself. A frame for each round keeps a message with many signatures from
        // piling them up; the array was created before the frame and outlives it.
        JniLocalFrame frame(env, 10);
        if (!frame.ok()) return nullptr;
        jobjectArray notations = new_notations(env, s.notations);
        if (!notations) return nullptr;
        jstring fpr = nullptr, primary = nullptr, uid = nullptr, status_text = nullptr, pk = nullptr, hash = nullptr;
        if (!make_string(env, fpr, s.fpr, !s.fpr.empty()) ||
            !make_string(env, primary, s.primary_fpr, !s.primary_fpr.empty()) ||
            !make_string(env, uid, s.user_id, !s.user_id.empty()) ||
            !make_string(env, status_text, error_text(s.status), true) ||
            !make_string(env, pk, s.pubkey_algo, !s.pubkey_algo.empty()) ||
            !make_string(env, hash, s.hash_algo, !s.hash_algo.empty()))
            return nullptr;
        jobject sig = signature.make(env, fpr, primary, uid, static_cast<jint>(s.status),
                                     static_cast<jboolean>(is_good_signature(s.status)), status_text,
                                     static_cast<jint>(s.summary), static_cast<jint>(s.validity),
                                     static_cast<jint>(s.validity_reason), static_cast<jlong>(s.created),
                                     static_cast<jlong>(s.expires), pk, hash,
                                     static_cast<jboolean>(s.wrong_key_usage), notations);
        if (!sig) return nullptr;
        // The array holds its own reference to the object, which therefore stays alive when the
        // frame ends with this round.
        env->SetObjectArrayElement(array, i++, sig);
    }
    return array;
}

}  // namespace

// gpg_err_code drops the error source from the value, so the same code counts the same whichever
// component reported it. GPG_ERR_SIG_EXPIRED, where the signature itself expired and not the key,
// falls to the default and is not good.
bool is_good_signature(gpgme_error_t status) {
    switch (gpg_err_code(status)) {
    case GPG_ERR_NO_ERROR:
    case GPG_ERR_KEY_EXPIRED:
    case GPG_ERR_CERT_REVOKED:
        return true;
    default:
        return false;
    }
}

std::string error_text(gpgme_error_t err) {
    char buffer[256];
    gpgme_strerror_r(err, buffer, sizeof buffer);
    // The result of gpgme_strerror_r is not looked at: a description of more than 255 bytes is
    // cut, and this byte ends the string in any case.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// Without a result the copy keeps its defaults, and `present` stays false; a result that lists no
// signatures differs from that by `present` alone. The primary fingerprint and user ID stay empty
// here, for look_up_signers to fill in.
VerificationCopy copy_verification(gpgme_ctx_t ctx) {
    VerificationCopy copy;
    gpgme_verify_result_t result = gpgme_op_verify_result(ctx);
    if (!result) return copy;
    copy.present = true;
    // Recorded from the pointer, since a null name and an empty one both become an empty string in
    // the next step. Java gets null for the first and an empty string for the second.
    copy.has_file_name = result->file_name != nullptr;
    copy.file_name = SignerLines::unescape(text_or_empty(result->file_name));
    for (gpgme_signature_t s = result->signatures; s; s = s->next) {
        SignatureCopy sig;
        sig.fpr = text_or_empty(s->fpr);
        sig.status = s->status;
        sig.summary = static_cast<unsigned>(s->summary);
        sig.validity = static_cast<int>(s->validity);
        sig.validity_reason = s->validity_reason;
        sig.created = s->timestamp;
        sig.expires = s->exp_timestamp;
        sig.pubkey_algo = pubkey_algo_name(s->pubkey_algo);
        sig.hash_algo = text_or_empty(gpgme_hash_algo_name(s->hash_algo));
        sig.wrong_key_usage = s->wrong_key_usage;
        sig.notations = copy_notations(s->notations);
        copy.signatures.push_back(std::move(sig));
    }
    return copy;
}

// Without a result the copy is returned with its defaults: no recipients and no file name.
DecryptionCopy copy_decryption(gpgme_ctx_t ctx) {
    DecryptionCopy copy;
    gpgme_decrypt_result_t result = gpgme_op_decrypt_result(ctx);
    if (!result) return copy;
    // gpg's PLAINTEXT line escapes the name's '%', blanks and control characters as %XX.
    copy.has_file_name = result->file_name != nullptr;
    copy.file_name = SignerLines::unescape(text_or_empty(result->file_name));
    copy.symkey_algo = text_or_empty(result->symkey_algo);
    copy.unsupported_algorithm = text_or_empty(result->unsupported_algorithm);
    copy.wrong_key_usage = result->wrong_key_usage;
    copy.legacy_no_mdc = result->legacy_cipher_nomdc;
    // GPGME's order is kept, because attribute_hidden_recipients matches recipients to the
    // engine's lines by position. The empty status text makes new_decryption describe the status
    // with error_text.
    for (gpgme_recipient_t r = result->recipients; r; r = r->next)
        copy.recipients.push_back({text_or_empty(r->keyid), pubkey_algo_name(r->pubkey_algo), r->status, ""});
    return copy;
}

// Works by position: hidden recipients share one key ID, so the index is all that separates them.
// Recipients with a key ID of their own keep the status GPGME gave them.
void attribute_hidden_recipients(DecryptionCopy& decryption, const RecipientLines& lines) {
    std::vector<RecipientCopy>& recipients = decryption.recipients;
    int hidden = 0;
    for (const RecipientCopy& r : recipients) hidden += r.key_id == RecipientLines::kHidden;
    if (hidden == 0) return;
    // The lines name the recipients in GPGME's order when they name as many.
    bool ordered = lines.key_ids().size() == recipients.size();
    for (size_t i = 0; ordered && i < recipients.size(); ++i) ordered = lines.key_ids()[i] == recipients[i].key_id;
    // When the lines and the recipients do not match, `used` is -1, which equals no index, and
    // each_said is false. Every hidden recipient then takes the last branch and is reported as
    // unknown.
    const int used = ordered ? lines.used() : -1;
    const bool used_hidden = used >= 0 && recipients[static_cast<size_t>(used)].key_id == RecipientLines::kHidden;
    // With three recipients, the last two hidden, and used() at 1, `hidden` is 2 and one of them
    // worked, so hidden_without_secret() has to be 1. Index 1 then gets status 0 and index 2 "No
    // secret key". Were the count 0, index 2 would be reported as unknown.
    const bool each_said = ordered && lines.hidden_without_secret() == hidden - (used_hidden ? 1 : 0);
    for (size_t i = 0; i < recipients.size(); ++i) {
        RecipientCopy& r = recipients[i];
        if (r.key_id != RecipientLines::kHidden) continue;
        if (static_cast<int>(i) == used) {
            r.status = 0;
            r.status_text = "";
        } else if (each_said) {
            r.status = gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_NO_SECKEY);
            r.status_text = "";
        } else {
            r.status = gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_NO_VALUE);
            r.status_text = "unknown: the engine did not say which of the hidden recipients this is";
        }
    }
}

void look_up_signers(gpgme_ctx_t ctx, VerificationCopy& verification, const std::vector<SignerLine>& lines) {
    std::optional<KeylistModeScope> local;
    for (size_t i = 0; i < verification.signatures.size(); ++i) {
        SignatureCopy& sig = verification.signatures[i];
        if (sig.fpr.empty()) continue;
        // The lines belong to this signature only when they name its key.
        if (i < lines.size() && lines[i].fpr == sig.fpr && !lines[i].primary_fpr.empty() &&
            !lines[i].user_id.empty()) {
            sig.primary_fpr = lines[i].primary_fpr;
            sig.user_id = lines[i].user_id;
            continue;
        }
        // The local mode is set at the first signature that needs a look-up, so nothing changes on
        // the context when the lines name every signer.
        if (!local) local.emplace(ctx, GPGME_KEYLIST_MODE_LOCAL);
        // If the mode could not be set, no look-up is made: the signatures already filled in keep
        // their names and the rest stay without.
        if (local->error()) return;
        gpgme_key_t found = nullptr;
        // A key that cannot be fetched is no failure of the verification: this signature keeps its
        // empty fields and the loop goes on. The final 0 asks for the public key.
        if (gpgme_get_key(ctx, sig.fpr.c_str(), &found, 0) != 0) continue;
        KeyPtr key(found);
        // sig.fpr may name a subkey, while key->fpr is the fingerprint of the primary key; the
        // first user ID in the list is the primary one.
        if (key->fpr) sig.primary_fpr = key->fpr;
        if (key->uids && key->uids->uid) sig.user_id = key->uids->uid;
    }
}

// Gives an empty string when there are no signatures. User IDs appear only if look_up_signers has
// filled them in before.
std::string describe_signatures(const VerificationCopy& verification) {
    std::string text;
    for (const SignatureCopy& sig : verification.signatures) {
        if (!text.empty()) text += "; ";
        text += "signature by " + (sig.fpr.empty() ? std::string("an unknown key") : sig.fpr);
        if (!sig.user_id.empty()) text += " (" + sig.user_id + ")";
        text += ": " + error_text(sig.status);
    }
    return text;
}

// `present` is not passed on: a copy without a result becomes a Verification with an empty
// signature array and a null file name.
jobject new_verification(JNIEnv* env, const VerificationCopy& verification) {
    LocalRef<jobjectArray> signatures(env, new_signatures(env, verification.signatures));
    if (!signatures.get()) return nullptr;
    LocalRef<jstring> file_name(env, optional_string(env, verification.file_name, verification.has_file_name));
    if (failed(env, file_name.get(), verification.has_file_name)) return nullptr;
    JavaConstructor result;
    if (!result.find(env, "com/quillmar/gnupg/Verification",
                     "([Lcom/quillmar/gnupg/DataSignature;Ljava/lang/String;)V"))
        return nullptr;
    return result.make(env, signatures.get(), file_name.get());
}

jobject new_decryption(JNIEnv* env, const DecryptionCopy& decryption, const VerificationCopy& verification) {
    JavaConstructor recipient;
    if (!recipient.find(env, "com/quillmar/gnupg/Recipient",
                        "(Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;)V"))
        return nullptr;
    LocalRef<jobjectArray> recipients(
        env, env->NewObjectArray(static_cast<jsize>(decryption.recipients.size()), recipient.cls, nullptr));
    if (!recipients.get()) return nullptr;
    jsize i = 0;
    for (const RecipientCopy& r : decryption.recipients) {
        // Four references are what one recipient takes: three strings and the object.
        JniLocalFrame frame(env, 4);
        if (!frame.ok()) return nullptr;
        jstring key_id = nullptr, algo = nullptr, status_text = nullptr;
        if (!make_string(env, key_id, r.key_id, true) ||
            !make_string(env, algo, r.pubkey_algo, !r.pubkey_algo.empty()) ||
            !make_string(env, status_text, r.status_text.empty() ? error_text(r.status) : r.status_text, true))
            return nullptr;
        jobject made = recipient.make(env, key_id, algo, static_cast<jint>(r.status), status_text);
        if (!made) return nullptr;
        env->SetObjectArrayElement(recipients.get(), i++, made);
    }
    // Made even when the message carried no signature, so the Decryption holds a Verification
    // object and not null.
    LocalRef<jobject> verified(env, new_verification(env, verification));
    if (!verified.get()) return nullptr;
    jstring made_file_name = nullptr, made_symkey = nullptr, made_unsupported = nullptr;
    const bool made = make_string(env, made_file_name, decryption.file_name, decryption.has_file_name) &&
                      make_string(env, made_symkey, decryption.symkey_algo, !decryption.symkey_algo.empty()) &&
                      make_string(env, made_unsupported, decryption.unsupported_algorithm,
                                  !decryption.unsupported_algorithm.empty());
    // The references are taken over before `made` is checked, so that strings created ahead of a
    // failing one are released too. Those never reached are still null from their declaration.
    LocalRef<jstring> file_name(env, made_file_name), symkey(env, made_symkey), unsupported(env, made_unsupported);
    if (!made) return nullptr;
    JavaConstructor result;
    if (!result.find(env, "com/quillmar/gnupg/Decryption",
                     "([Lcom/quillmar/gnupg/Recipient;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ"
                     "Lcom/quillmar/gnupg/Verification;)V"))
        return nullptr;
    return result.make(env, recipients.get(), file_name.get(), symkey.get(), unsupported.get(),
                          static_cast<jboolean>(decryption.wrong_key_usage),
                          static_cast<jboolean>(decryption.legacy_no_mdc), verified.get());
}
