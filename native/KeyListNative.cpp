// Native methods of com.quillmar.gnupg.KeyListNative: GPGME's key records copied into
// KeyInfo, UserId, Subkey and KeySignature values, so that nothing in Java points into GPGME.
#include "com_quillmar_gnupg_KeyListNative.h"

#include "gpgmeutils.h"
#include "jni_guards.h"
#include "native_edge.h"
#include "notation_values.h"

#include <vector>

namespace {

// Bits of the Java side's KeyFlags.
enum : jint {
    kRevoked = 1,
    kExpired = 1 << 1,
    kDisabled = 1 << 2,
    kInvalid = 1 << 3,
    kCanEncrypt = 1 << 4,
    kCanSign = 1 << 5,
    kCanCertify = 1 << 6,
    kCanAuthenticate = 1 << 7,
    kSecret = 1 << 8,
    kCardKey = 1 << 9,
    kExportable = 1 << 10,
};

jint bit(unsigned int set, jint flag) {
    return set ? flag : 0;
}

// Keys and subkeys carry the same flag bits.
template <typename Record>
jint usage_flags(const Record* r) {
    return bit(r->revoked, kRevoked) | bit(r->expired, kExpired) | bit(r->disabled, kDisabled) |
           bit(r->invalid, kInvalid) | bit(r->can_encrypt, kCanEncrypt) | bit(r->can_sign, kCanSign) |
           bit(r->can_certify, kCanCertify) | bit(r->can_authenticate, kCanAuthenticate) |
           bit(r->secret, kSecret);
}

// The value classes and constructors, looked up once per call. False with the lookup error pending.
struct ValueClasses {
    JavaConstructor key, uid, subkey, sig;

    bool load(JNIEnv* env) {
        return key.find(env, "com/quillmar/gnupg/KeyInfo",
                        "(IIILjava/lang/String;[Lcom/quillmar/gnupg/Subkey;[Lcom/quillmar/gnupg/UserId;)V") &&
               uid.find(env, "com/quillmar/gnupg/UserId",
                        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZ"
                        "[Lcom/quillmar/gnupg/KeySignature;)V") &&
               subkey.find(env, "com/quillmar/gnupg/Subkey",
                           "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;I"
                           "Ljava/lang/String;JJILjava/lang/String;)V") &&
               sig.find(env, "com/quillmar/gnupg/KeySignature",
                        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                        "Ljava/lang/String;JJIIII[Lcom/quillmar/gnupg/Notation;)V");
    }
};

// Fills a new array of cls with one converted value per list entry; null with an exception
// pending when the virtual machine fails.
template <typename Entry, typename Convert>
jobjectArray convert_list(JNIEnv* env, jclass cls, Entry* first, Convert convert) {
    LocalRef<jobjectArray> array(env, env->NewObjectArray(list_length(first), cls, nullptr));
    if (!array.get()) return nullptr;
    jsize i = 0;
    for (Entry* e = first; e; e = e->next, ++i) {
        LocalRef<jobject> value(env, convert(e, i));
        if (!value.get()) return nullptr;
        env->SetObjectArrayElement(array.get(), i, value.get());
    }
    return array.release();
}

// Makes the value from its parts, made first as the arguments, and hands it out of the frame.
// Null with the error pending when the virtual machine could not make a part (out of memory).
template <typename... Args>
jobject new_value(JNIEnv* env, JniLocalFrame& frame, const JavaConstructor& value_class, Args... args) {
    if (env->ExceptionCheck()) return nullptr;
    jobject value = value_class.make(env, args...);
    return value ? frame.pop(value) : nullptr;
}

jobject signature_value(JNIEnv* env, const ValueClasses& c, gpgme_key_sig_t s) {
    JniLocalFrame frame(env, 10);
    if (!frame.ok()) return nullptr;
    const jint flags = bit(s->revoked, kRevoked) | bit(s->expired, kExpired) | bit(s->invalid, kInvalid) |
                       bit(s->exportable, kExportable);
    return new_value(
        env, frame, c.sig, member_string(env, s, &_gpgme_key_sig::keyid),
        member_string(env, s, &_gpgme_key_sig::uid), member_string(env, s, &_gpgme_key_sig::name),
        member_string(env, s, &_gpgme_key_sig::email), member_string(env, s, &_gpgme_key_sig::comment),
        static_cast<jlong>(s->timestamp), static_cast<jlong>(s->expires), static_cast<jint>(s->sig_class),
        flags, static_cast<jint>(gpg_err_code(s->status)), static_cast<jint>(s->pubkey_algo),
        new_notations(env, copy_notations(s->notations)));
}

jobject user_id_value(JNIEnv* env, const ValueClasses& c, gpgme_user_id_t u, bool primary) {
    JniLocalFrame frame(env, 8);
    if (!frame.ok()) return nullptr;
    jobjectArray sigs = convert_list(env, c.sig.cls, u->signatures,
                                     [&](gpgme_key_sig_t s, jsize) { return signature_value(env, c, s); });
    if (!sigs) return nullptr;
    const jint flags = bit(u->revoked, kRevoked) | bit(u->invalid, kInvalid);
    return new_value(env, frame, c.uid, member_string(env, u, &_gpgme_user_id::uid),
                     member_string(env, u, &_gpgme_user_id::name),
                     member_string(env, u, &_gpgme_user_id::email),
                     member_string(env, u, &_gpgme_user_id::comment), static_cast<jint>(u->validity), flags,
                     primary ? JNI_TRUE : JNI_FALSE, sigs);
}

jobject subkey_value(JNIEnv* env, const ValueClasses& c, gpgme_subkey_t k) {
    JniLocalFrame frame(env, 8);
    if (!frame.ok()) return nullptr;
    const jint flags = usage_flags(k) | bit(k->is_cardkey, kCardKey);
    return new_value(env, frame, c.subkey, member_string(env, k, &_gpgme_subkey::fpr),
                     member_string(env, k, &_gpgme_subkey::keyid),
                     member_string(env, k, &_gpgme_subkey::keygrip), static_cast<jint>(k->pubkey_algo),
                     new_string_or_null(env, gpgme_pubkey_algo_name(k->pubkey_algo)),
                     static_cast<jint>(k->length), member_string(env, k, &_gpgme_subkey::curve),
                     static_cast<jlong>(k->timestamp), static_cast<jlong>(k->expires), flags,
                     member_string(env, k, &_gpgme_subkey::card_number));
}

// The whole key as a KeyInfo; null with an exception pending when the virtual machine fails.
jobject key_value(JNIEnv* env, const ValueClasses& c, gpgme_key_t key) {
    JniLocalFrame frame(env, 8);
    if (!frame.ok()) return nullptr;
    jobjectArray subkeys = convert_list(env, c.subkey.cls, key->subkeys,
                                        [&](gpgme_subkey_t k, jsize) { return subkey_value(env, c, k); });
    if (!subkeys) return nullptr;
    // gpg lists the primary user ID first.
    jobjectArray uids = convert_list(
        env, c.uid.cls, key->uids, [&](gpgme_user_id_t u, jsize i) { return user_id_value(env, c, u, i == 0); });
    if (!uids) return nullptr;
    const char* fpr = key->fpr ? key->fpr : (key->subkeys ? key->subkeys->fpr : nullptr);
    return new_value(env, frame, c.key, static_cast<jint>(key->protocol),
                     static_cast<jint>(key->owner_trust), usage_flags(key), new_string_or_null(env, fpr),
                     subkeys, uids);
}

// Ends a listing on every path, so that an error leaves no listing open in the context.
class ListingScope {
public:
    explicit ListingScope(gpgme_ctx_t ctx) : ctx_(ctx) {}
    ~ListingScope() { gpgme_op_keylist_end(ctx_); }
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;

private:
    gpgme_ctx_t ctx_;
};

gpgme_keylist_mode_t listing_mode(bool signatures) {
    // WITH_SECRET makes gpg say of every key whether the agent holds its secret part.
    gpgme_keylist_mode_t mode = GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_WITH_SECRET;
    return signatures ? mode | GPGME_KEYLIST_MODE_SIGS | GPGME_KEYLIST_MODE_SIG_NOTATIONS : mode;
}

}  // namespace

JNIEXPORT jobjectArray JNICALL Java_com_quillmar_gnupg_KeyListNative_list(JNIEnv* env, jclass, jlong context,
                                                                          jobjectArray patterns,
                                                                          jboolean secretOnly,
                                                                          jboolean signatures) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return nullptr;
    ValueClasses classes;
    if (!classes.load(env)) return nullptr;
    UtfCharsArray texts(env, patterns);
    if (!texts.ok()) return nullptr;

    // All keys first, so that the array is made once with its length.
    std::vector<KeyPtr> keys;
    {
        KeylistModeScope mode(ctx, listing_mode(signatures));
        if (UTILS_onErrorThrowException(env, mode.error())) return nullptr;
        ListingScope listing(ctx);
        if (UTILS_onErrorThrowException(
                env, gpgme_op_keylist_ext_start(ctx, texts.patterns(), secretOnly ? 1 : 0, 0)))
            return nullptr;
        for (;;) {
            gpgme_key_t next = nullptr;
            const gpgme_error_t err = gpgme_op_keylist_next(ctx, &next);
            KeyPtr key(next);
            if (gpg_err_code(err) == GPG_ERR_EOF) break;
            if (UTILS_onErrorThrowException(env, err)) return nullptr;
            if (key) keys.push_back(std::move(key));
        }
    }

    LocalRef<jobjectArray> result(env, env->NewObjectArray(static_cast<jsize>(keys.size()), classes.key.cls, nullptr));
    if (!result.get()) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
        LocalRef<jobject> value(env, key_value(env, classes, keys[i].get()));
        if (!value.get()) return nullptr;
        env->SetObjectArrayElement(result.get(), static_cast<jsize>(i), value.get());
        keys[i].reset();  // the copy is made: give the key back to GPGME now
    }
    return result.release();
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyListNative_get(JNIEnv* env, jclass, jlong context,
                                                                    jstring fingerprint, jboolean secret) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, fingerprint, "fingerprint")) return nullptr;
    ValueClasses classes;
    if (!classes.load(env)) return nullptr;
    gpgme_key_t found = nullptr;
    gpgme_error_t err;
    {
        UtfChars fpr(env, fingerprint);
        if (fpr.failed()) return nullptr;
        KeylistModeScope mode(ctx, listing_mode(true));
        err = mode.error() ? mode.error() : gpgme_get_key(ctx, fpr.get(), &found, secret ? 1 : 0);
    }
    KeyPtr key(found);
    if (UTILS_onErrorThrowException(env, err)) return nullptr;
    return key_value(env, classes, key.get());
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
