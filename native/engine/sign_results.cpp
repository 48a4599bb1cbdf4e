/*
 * Carries a signing result from GPGME to Java in two steps. The first copies the context's list
 * into plain strings and numbers, which stay valid when a later operation replaces that result;
 * the second builds the Java objects from the copies alone, without the context.
 */
#include "engine/sign_results.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"

std::vector<CreatedSignatureCopy> copy_created_signatures(gpgme_ctx_t ctx) {
    std::vector<CreatedSignatureCopy> copies;
    gpgme_sign_result_t result = gpgme_op_sign_result(ctx);
    // A null result gives an empty vector, which new_signing turns into a Signing with an empty
    // array.
    for (gpgme_new_signature_t s = result ? result->signatures : nullptr; s; s = s->next) {
        const char* pk = gpgme_pubkey_algo_name(s->pubkey_algo);
        const char* hash = gpgme_hash_algo_name(s->hash_algo);
        // An algorithm GPGME cannot name is stored as "" and reaches Java as null.
        copies.push_back({s->fpr ? s->fpr : "", pk ? pk : "", hash ? hash : "", s->sig_class,
                          openpgp_time(s->timestamp), static_cast<int>(s->type)});
    }
    return copies;
}

jobject new_signing(JNIEnv* env, const std::vector<CreatedSignatureCopy>& signatures) {
    JavaConstructor created;
    if (!created.find(env, "com/quillmar/gnupg/CreatedSignature",
                      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IJI)V"))
        return nullptr;
    LocalRef<jobjectArray> array(env, env->NewObjectArray(static_cast<jsize>(signatures.size()), created.cls, nullptr));
    if (!array.get()) return nullptr;
    jsize i = 0;
    for (const CreatedSignatureCopy& s : signatures) {
        // Room for three strings and the object made from them; releasing them each round keeps
        // local references from piling up with many signatures.
        JniLocalFrame frame(env, 4);
        if (!frame.ok()) return nullptr;
        jstring fpr = new_string_or_null(env, s.fpr.c_str());
        jstring pk = s.pubkey_algo.empty() ? nullptr : new_string_or_null(env, s.pubkey_algo.c_str());
        jstring hash = s.hash_algo.empty() ? nullptr : new_string_or_null(env, s.hash_algo.c_str());
        // A null string may just mean an unnamed algorithm, so only the pending exception tells a
        // failure.
        if (env->ExceptionCheck()) return nullptr;
        jobject made = created.make(env, fpr, pk, hash, static_cast<jint>(s.sig_class), static_cast<jlong>(s.created),
                                    static_cast<jint>(s.mode));
        if (!made) return nullptr;
        env->SetObjectArrayElement(array.get(), i++, made);
    }
    JavaConstructor signing;
    if (!signing.find(env, "com/quillmar/gnupg/Signing", "([Lcom/quillmar/gnupg/CreatedSignature;)V")) return nullptr;
    return signing.make(env, array.get());
}
