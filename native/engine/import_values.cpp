// The import result copied into ImportResult and ImportStatus values.
#include "engine/import_values.h"

#include "support/jni_guards.h"

namespace {

// Whether gpg found no key at all in the data, or the server had none.
bool found_nothing(gpgme_import_result_t r) {
    return r->considered == 0 && r->secret_read == 0 && r->imports == nullptr;
}

// The status entries as ImportStatus values; null with an exception pending on failure.
jobjectArray statuses(JNIEnv* env, gpgme_import_status_t first) {
    JavaConstructor status_class;
    if (!status_class.find(env, "com/quillmar/gnupg/ImportStatus", "(Ljava/lang/String;II)V")) return nullptr;
    LocalRef<jobjectArray> array(env, env->NewObjectArray(list_length(first), status_class.cls, nullptr));
    if (!array.get()) return nullptr;
    jsize i = 0;
    for (gpgme_import_status_t s = first; s; s = s->next, ++i) {
        LocalRef<jstring> fpr(env, member_string(env, s, &_gpgme_import_status::fpr));
        if (env->ExceptionCheck()) return nullptr;
        LocalRef<jobject> status(env, status_class.make(env, fpr.get(), static_cast<jint>(s->status),
                                                        static_cast<jint>(s->result)));
        if (!status.get()) return nullptr;
        env->SetObjectArrayElement(array.get(), i, status.get());
    }
    return array.release();
}

// The counts and statuses as an ImportResult; null with an exception pending on failure.
jobject result_value(JNIEnv* env, gpgme_import_result_t r) {
    // In the order of ImportResult's counter indices.
    const jint counts[] = {r->considered,       r->no_user_id,   r->imported,        r->imported_rsa,
                           r->unchanged,        r->new_user_ids, r->new_sub_keys,    r->new_signatures,
                           r->new_revocations,  r->secret_read,  r->secret_imported, r->secret_unchanged,
                           r->skipped_new_keys, r->not_imported, r->skipped_v3_keys};
    constexpr jsize kCounters = sizeof counts / sizeof counts[0];
    LocalRef<jintArray> countArray(env, env->NewIntArray(kCounters));
    if (!countArray.get()) return nullptr;
    env->SetIntArrayRegion(countArray.get(), 0, kCounters, counts);
    LocalRef<jobjectArray> statusArray(env, statuses(env, r->imports));
    if (!statusArray.get()) return nullptr;

    JavaConstructor result_class;
    if (!result_class.find(env, "com/quillmar/gnupg/ImportResult", "([I[Lcom/quillmar/gnupg/ImportStatus;)V"))
        return nullptr;
    LocalRef<jclass> cls(env, result_class.cls);
    return result_class.make(env, countArray.get(), statusArray.get());
}

// Raises the failure of an import. When the engine got as far as some keys, the exception is an
// ImportFailedException that carries what it did with them: those keys are in the keyring.
void raise_import_failure(JNIEnv* env, const OperationOutcome& outcome, gpgme_import_result_t r) {
    if (!raise_outcome(env, outcome)) return;
    if (r == nullptr || found_nothing(r)) return;
    LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
    if (failure.get() == nullptr) return;
    env->ExceptionClear();
    LocalRef<jobject> so_far(env, result_value(env, r));
    JavaConstructor partial;
    if (so_far.get() != nullptr &&
        partial.find(env, "com/quillmar/gnupg/ImportFailedException",
                     "(Lcom/quillmar/gnupg/GnuPGException;Lcom/quillmar/gnupg/ImportResult;)V")) {
        LocalRef<jclass> cls(env, partial.cls);
        LocalRef<jthrowable> carried(env, static_cast<jthrowable>(partial.make(env, failure.get(), so_far.get())));
        if (carried.get() != nullptr) {
            env->Throw(carried.get());
            return;
        }
    }
    // Without the memory for the result, the failure itself still goes to the caller.
    env->ExceptionClear();
    env->Throw(failure.get());
}

}  // namespace

jobject import_result(JNIEnv* env, gpgme_ctx_t ctx, gpg_err_code_t nothing_found, const OperationOutcome& outcome) {
    gpgme_import_result_t r = gpgme_op_import_result(ctx);
    if (outcome.err != 0) {
        raise_import_failure(env, outcome, r);
        return nullptr;
    }
    if (!r) {
        raise_outcome(env, {GPG_ERR_NO_DATA, outcome.reason, outcome.engine_said});
        return nullptr;
    }
    // Finding no key is no outcome to report.
    if (found_nothing(r)) {
        raise_outcome(env, {nothing_found, outcome.reason, outcome.engine_said});
        return nullptr;
    }
    return result_value(env, r);
}
