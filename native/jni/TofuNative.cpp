// Native methods of com.quillmar.gnupg.TofuNative: the trust-on-first-use statistics of a key's
// user IDs copied into TofuInfo values, and a key's TOFU policy set.
#include "com_quillmar_gnupg_TofuNative.h"

#include "support/jni_guards.h"
#include "support/native_edge.h"
#include "engine/key_listing.h"
#include "engine/key_trust.h"

#include <vector>

namespace {

// The user IDs' statistics of the one key with the fingerprint; an empty array for a key
// without (a home not using TOFU). Null with an exception pending on failure.
jobjectArray tofu_values(JNIEnv* env, gpgme_key_t key) {
    // A failed lookup of the class or its constructor ends the call before anything is collected.
    JavaConstructor info;
    if (!info.find(env, "com/quillmar/gnupg/TofuInfo", "(Ljava/lang/String;IIJJJJJJLjava/lang/String;)V"))
        return nullptr;
    // The pairs are gathered first because a Java array needs its length when it is made. The
    // length counts statistics, not user IDs: with two entries on the first user ID and none on
    // the second, the array has two elements, both carrying the first user ID's text.
    std::vector<std::pair<gpgme_user_id_t, gpgme_tofu_info_t>> found;
    for (gpgme_user_id_t u = key->uids; u; u = u->next)
        for (gpgme_tofu_info_t t = u->tofu; t; t = t->next) found.emplace_back(u, t);
    LocalRef<jobjectArray> array(env, env->NewObjectArray(static_cast<jsize>(found.size()), info.cls, nullptr));
    if (!array.get()) return nullptr;
    for (size_t i = 0; i < found.size(); ++i) {
        const gpgme_tofu_info_t t = found[i].second;
        // A null from member_string can mean an absent text, which is fine, or a failed
        // allocation. Only the pending exception tells them apart, and it must be checked before
        // the next object is made.
        LocalRef<jstring> uid(env, member_string(env, found[i].first, &_gpgme_user_id::uid));
        LocalRef<jstring> description(env, member_string(env, t, &_gpgme_tofu_info::description));
        if (env->ExceptionCheck()) return nullptr;
        // The order must match the constructor signature: six longs stand side by side, so two
        // swapped ones would pass unnoticed.
        LocalRef<jobject> value(
            env, info.make(env, uid.get(), static_cast<jint>(t->validity), static_cast<jint>(t->policy),
                           static_cast<jlong>(t->signcount), static_cast<jlong>(t->encrcount),
                           static_cast<jlong>(t->signfirst), static_cast<jlong>(t->signlast),
                           static_cast<jlong>(t->encrfirst), static_cast<jlong>(t->encrlast), description.get()));
        if (!value.get()) return nullptr;
        env->SetObjectArrayElement(array.get(), static_cast<jsize>(i), value.get());
    }
    // Gives up ownership, so that the guard does not delete the reference being returned.
    return array.release();
}

}  // namespace

JNIEXPORT jobjectArray JNICALL Java_com_quillmar_gnupg_TofuNative_list(JNIEnv* env, jclass, jlong context,
                                                                       jstring fingerprint) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, fingerprint, "fingerprint")) return nullptr;
    UtfChars fpr(env, fingerprint);
    if (fpr.failed()) return nullptr;
    const gpgme_keylist_mode_t mode = GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_WITH_TOFU;
    const LookedUpKey found = look_up_key(ctx, fpr.get(), mode, false);
    if (UTILS_onErrorThrowException(env, found.err)) return nullptr;
    return tofu_values(env, found.key.get());
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_TofuNative_setPolicy(JNIEnv* env, jclass, jlong context, jlong key,
                                                                    jint policy) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null(env, ctx, "context") || throw_if_null_key(env, k)) return;
    raise_outcome(env, set_tofu_policy(ctx, k, static_cast<gpgme_tofu_policy_t>(policy)));
} catch (...) {
    raise_escaped(env);
}
