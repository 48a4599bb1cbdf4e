// Native methods of com.quillmar.gnupg.KeyListNative: listings and look-ups of the local keyring
// as KeyInfo values.
#include "com_quillmar_gnupg_KeyListNative.h"

#include "engine/key_listing.h"
#include "engine/key_values.h"
#include "support/native_edge.h"

#include <vector>

namespace {

gpgme_keylist_mode_t listing_mode(bool signatures) {
    // WITH_SECRET makes gpg say of every key whether the agent holds its secret part.
    gpgme_keylist_mode_t mode = GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_WITH_SECRET;
    // SIG_NOTATIONS has an effect only together with SIGS, so the two are added as a pair.
    return signatures ? mode | GPGME_KEYLIST_MODE_SIGS | GPGME_KEYLIST_MODE_SIG_NOTATIONS : mode;
}

}  // namespace

JNIEXPORT jobjectArray JNICALL Java_com_quillmar_gnupg_KeyListNative_list(JNIEnv* env, jclass, jlong context,
                                                                          jobjectArray patterns,
                                                                          jboolean secretOnly,
                                                                          jboolean signatures) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return nullptr;
    KeyValueClasses classes;
    if (!classes.load(env)) return nullptr;
    // The patterns are optional here, unlike in the keyserver calls: a null pattern list makes
    // GPGME list every key of the keyring.
    UtfCharsArray texts(env, patterns);
    if (!texts.ok()) return nullptr;

    // All keys first, so that the array is made once with its length.
    std::vector<KeyPtr> keys;
    {
        // The block ends the life of the mode object as soon as the listing is over, before the
        // Java values are built.
        KeylistModeScope mode(ctx, listing_mode(signatures));
        if (UTILS_onErrorThrowException(env, mode.error())) return nullptr;
        // The start is passed as a function, so list_local_keys itself begins the listing. It
        // captures by reference, which holds because it is used only inside this block. The last
        // argument is reserved by GPGME and must be 0.
        const auto start = [&] { return gpgme_op_keylist_ext_start(ctx, texts.patterns(), secretOnly ? 1 : 0, 0); };
        const auto keep = [&](KeyPtr key) {
            keys.push_back(std::move(key));
            return true;
        };
        // An error part way through drops the keys gathered so far; the caller gets an exception,
        // never a partial list.
        if (UTILS_onErrorThrowException(env, list_local_keys(ctx, start, keep))) return nullptr;
    }

    return key_values(env, classes, keys);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyListNative_get(JNIEnv* env, jclass, jlong context,
                                                                    jstring fingerprint, jboolean secret) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, fingerprint, "fingerprint")) return nullptr;
    KeyValueClasses classes;
    if (!classes.load(env)) return nullptr;
    UtfChars fpr(env, fingerprint);
    if (fpr.failed()) return nullptr;
    // Asks for signatures every time, where list leaves that to its caller. The found key stays
    // owned by this local until its Java value has been made, and err is checked before the key is
    // used.
    const LookedUpKey found = look_up_key(ctx, fpr.get(), listing_mode(true), secret != JNI_FALSE);
    if (UTILS_onErrorThrowException(env, found.err)) return nullptr;
    return key_value(env, classes, found.key.get());
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
