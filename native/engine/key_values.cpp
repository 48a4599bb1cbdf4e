// GPGME's key records as Java values: one pass over each record, copies only.
#include "engine/key_values.h"

#include "engine/notation_values.h"

namespace {

// Bits of the Java side's KeyFlags.
enum : jint {
    // These values cross into Java as plain numbers, so a bit changed here must change there too.
    // A key both revoked and expired gives 1 + 2 = 3.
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

// Turns a GPGME bit field into its flag at full value: bit(1, kCanSign) is 32, bit(0, kCanSign) is
// 0.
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

// Fills a new array of cls with one converted value per list entry; null with an exception
// pending when the virtual machine fails.
template <typename Entry, typename Convert>
jobjectArray convert_list(JNIEnv* env, jclass cls, Entry* first, Convert convert) {
    // Java arrays cannot grow, so the list is counted first and walked a second time to fill the
    // array.
    LocalRef<jobjectArray> array(env, env->NewObjectArray(list_length(first), cls, nullptr));
    if (!array.get()) return nullptr;
    jsize i = 0;
    for (Entry* e = first; e; e = e->next, ++i) {
        // Each element's local reference ends with its round, the array itself keeping the object
        // alive; otherwise a key with many signatures would fill the local reference table.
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
    // The parts were built while the arguments were evaluated, so a failure among them shows up
    // here as a pending exception. Constructing an object with one pending is not allowed in JNI.
    if (env->ExceptionCheck()) return nullptr;
    jobject value = value_class.make(env, args...);
    // Popping the frame frees the parts and gives the value a reference that is valid in the
    // caller's frame.
    return value ? frame.pop(value) : nullptr;
}

jobject signature_value(JNIEnv* env, const KeyValueClasses& c, gpgme_key_sig_t s) {
    // Ten references cover the five strings, the notation array and the finished value.
    JniLocalFrame frame(env, 10);
    if (!frame.ok()) return nullptr;
    const jint flags = bit(s->revoked, kRevoked) | bit(s->expired, kExpired) | bit(s->invalid, kInvalid) |
                       bit(s->exportable, kExportable);
    // The argument order and the integer widths must match the constructor signature in
    // KeyValueClasses::load. gpg_err_code strips the error source from the status, so Java gets
    // the bare code.
    return new_value(
        env, frame, c.sig, member_string(env, s, &_gpgme_key_sig::keyid),
        member_string(env, s, &_gpgme_key_sig::uid), member_string(env, s, &_gpgme_key_sig::name),
        member_string(env, s, &_gpgme_key_sig::email), member_string(env, s, &_gpgme_key_sig::comment),
        openpgp_time(s->timestamp), openpgp_time(s->expires), static_cast<jint>(s->sig_class),
        flags, static_cast<jint>(gpg_err_code(s->status)), static_cast<jint>(s->pubkey_algo),
        new_notations(env, copy_notations(s->notations)));
}

jobject user_id_value(JNIEnv* env, const KeyValueClasses& c, gpgme_user_id_t u, bool primary) {
    JniLocalFrame frame(env, 8);
    if (!frame.ok()) return nullptr;
    // Each signature opens its own frame inside this one, so its strings are gone before the next
    // is converted. The array stays in this frame until the user ID has been constructed.
    jobjectArray sigs = convert_list(env, c.sig.cls, u->signatures,
                                     [&](gpgme_key_sig_t s, jsize) { return signature_value(env, c, s); });
    if (!sigs) return nullptr;
    const jint flags = bit(u->revoked, kRevoked) | bit(u->invalid, kInvalid);
    return new_value(env, frame, c.uid, member_string(env, u, &_gpgme_user_id::uid),
                     member_string(env, u, &_gpgme_user_id::name),
                     member_string(env, u, &_gpgme_user_id::email),
                     member_string(env, u, &_gpgme_user_id::comment), static_cast<jint>(u->validity), flags,
                     primary ? JNI_TRUE : JNI_FALSE, sigs, static_cast<jint>(u->origin),
                     static_cast<jlong>(u->last_update));
}

jobject subkey_value(JNIEnv* env, const KeyValueClasses& c, gpgme_subkey_t k) {
    JniLocalFrame frame(env, 8);
    if (!frame.ok()) return nullptr;
    // The card bit is added here because it belongs to subkeys and is not among the flags shared
    // with keys.
    const jint flags = usage_flags(k) | bit(k->is_cardkey, kCardKey);
    // The algorithm goes over twice, as GPGME's number and as its name. With six strings and the
    // value itself, seven of the frame's eight references are used.
    return new_value(env, frame, c.subkey, member_string(env, k, &_gpgme_subkey::fpr),
                     member_string(env, k, &_gpgme_subkey::keyid),
                     member_string(env, k, &_gpgme_subkey::keygrip), static_cast<jint>(k->pubkey_algo),
                     new_string_or_null(env, gpgme_pubkey_algo_name(k->pubkey_algo)),
                     static_cast<jint>(k->length), member_string(env, k, &_gpgme_subkey::curve),
                     openpgp_time(k->timestamp), openpgp_time(k->expires), flags,
                     member_string(env, k, &_gpgme_subkey::card_number));
}

}  // namespace

bool KeyValueClasses::load(JNIEnv* env) {
    return key.find(env, "com/quillmar/gnupg/KeyInfo",
                    "(IIILjava/lang/String;[Lcom/quillmar/gnupg/Subkey;[Lcom/quillmar/gnupg/UserId;IJ)V") &&
           uid.find(env, "com/quillmar/gnupg/UserId",
                    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIZ"
                    "[Lcom/quillmar/gnupg/KeySignature;IJ)V") &&
           subkey.find(env, "com/quillmar/gnupg/Subkey",
                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ILjava/lang/String;I"
                       "Ljava/lang/String;JJILjava/lang/String;)V") &&
           sig.find(env, "com/quillmar/gnupg/KeySignature",
                    "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                    "Ljava/lang/String;JJIIII[Lcom/quillmar/gnupg/Notation;)V");
}

// Builds from the inside out: subkeys and user IDs become arrays first, because the KeyInfo
// constructor takes them finished. A failure at any depth comes up as null, and the frame drops
// what was made so far.
jobject key_value(JNIEnv* env, const KeyValueClasses& c, gpgme_key_t key) {
    JniLocalFrame frame(env, 8);
    if (!frame.ok()) return nullptr;
    jobjectArray subkeys = convert_list(env, c.subkey.cls, key->subkeys,
                                        [&](gpgme_subkey_t k, jsize) { return subkey_value(env, c, k); });
    if (!subkeys) return nullptr;
    // gpg lists the primary user ID first.
    jobjectArray uids = convert_list(
        env, c.uid.cls, key->uids, [&](gpgme_user_id_t u, jsize i) { return user_id_value(env, c, u, i == 0); });
    if (!uids) return nullptr;
    // A record without a fingerprint of its own takes that of its first subkey, which in GPGME is
    // the primary key. With no subkeys either, it stays null.
    const char* fpr = key->fpr ? key->fpr : (key->subkeys ? key->subkeys->fpr : nullptr);
    return new_value(env, frame, c.key, static_cast<jint>(key->protocol),
                     static_cast<jint>(key->owner_trust), usage_flags(key), new_string_or_null(env, fpr),
                     subkeys, uids, static_cast<jint>(key->origin), static_cast<jlong>(key->last_update));
}

// Empties the caller's vector entry by entry while keeping its size. If the third key fails, the
// first two entries are already null and the others still own their keys.
jobjectArray key_values(JNIEnv* env, const KeyValueClasses& classes, std::vector<KeyPtr>& keys) {
    LocalRef<jobjectArray> result(env, env->NewObjectArray(static_cast<jsize>(keys.size()), classes.key.cls, nullptr));
    if (!result.get()) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
        LocalRef<jobject> value(env, key_value(env, classes, keys[i].get()));
        if (!value.get()) return nullptr;
        env->SetObjectArrayElement(result.get(), static_cast<jsize>(i), value.get());
        keys[i].reset();  // the copy is made: give the key back to GPGME now
    }
    return result.release();
}
