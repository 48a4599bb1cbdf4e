// Native methods of com.quillmar.gnupg.GnuPGContext.
#include "com_quillmar_gnupg_GnuPGContext.h"

#include "engine/encrypt_operation.h"
#include "engine/key_changes.h"
#include "engine/key_creation.h"
#include "engine/key_edit.h"
#include "engine/key_listing.h"
#include "engine/key_transfer.h"
#include "engine/operation_loop.h"
#include "engine/passphrase_callback.h"
#include "engine/sign_operation.h"
#include "engine/verify_operation.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

#include <clocale>
#include <cstdio>
#include <memory>
#include <new>

// ---------------------------------------------------------------------------------------------
// Lifecycle and settings

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeCheckVersion(JNIEnv* env, jclass) try {
    gpgmebridge_init_gpgme();
    std::setlocale(LC_ALL, "");
    gpgme_set_locale(nullptr, LC_CTYPE, std::setlocale(LC_CTYPE, nullptr));
    gpgme_set_locale(nullptr, LC_MESSAGES, std::setlocale(LC_MESSAGES, nullptr));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetEngineInfo(JNIEnv* env,
                                                                              jobject self) try {
    gpgme_engine_info_t info = nullptr;
    if (gpgme_get_engine_info(&info) != 0 || info == nullptr) return;
    // A setter that fails leaves its error pending, and the later ones make no JNI call.
    jclass cls = env->GetObjectClass(self);
    UTILS_setStringMember(env, self, cls, "_version", info->version);
    UTILS_setStringMember(env, self, cls, "_filename", info->file_name);
    UTILS_setStringMember(env, self, cls, "_reqversion", info->req_version);
    UTILS_setIntMember(env, self, cls, "_protocol", static_cast<int>(info->protocol));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(JNIEnv* env, jobject) try {
    gpgmebridge_init_gpgme();
    gpgme_ctx_t ctx = nullptr;
    if (UTILS_onErrorThrowException(env, gpgme_new(&ctx))) return 0;
    gpgme_set_armor(ctx, 1);
    gpgme_set_textmode(ctx, 1);
    gpgme_set_keylist_mode(ctx, GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_SIGS);
    env->GetJavaVM(&_jvm);
    return _jlongFromPtr(ctx);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(JNIEnv* env, jobject,
                                                                        jlong context) try {
    forget_context(handle_to<gpgme_ctx_t>(context));
    gpgme_release(handle_to<gpgme_ctx_t>(context));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(JNIEnv* env, jobject,
                                                                           jlong context,
                                                                           jlong key) try {
    UTILS_onErrorThrowException(
        env, gpgme_signers_add(handle_to<gpgme_ctx_t>(context), handle_to<gpgme_key_t>(key)));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeClearSigners(JNIEnv* env, jobject,
                                                                             jlong context) try {
    gpgme_signers_clear(handle_to<gpgme_ctx_t>(context));
} catch (...) {
    raise_escaped(env);
}

namespace {
// GPGME's getters dereference their context unchecked; a 0 handle reads as off.
jlong context_setting(jlong context, int (*get)(gpgme_ctx_t)) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    return ctx ? static_cast<jlong>(get(ctx)) : 0;
}
}  // namespace

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetArmor(JNIEnv* env, jobject,
                                                                          jlong context) try {
    return context_setting(context, gpgme_get_armor);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetArmor(JNIEnv* env, jobject,
                                                                         jlong context,
                                                                         jlong armor_state) try {
    gpgme_set_armor(handle_to<gpgme_ctx_t>(context), static_cast<int>(armor_state));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetTextmode(JNIEnv* env, jobject,
                                                                             jlong context) try {
    return context_setting(context, gpgme_get_textmode);
} catch (...) {
    raise_escaped(env);
    return 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetTextmode(JNIEnv* env, jobject,
                                                                            jlong context,
                                                                            jlong mode) try {
    gpgme_set_textmode(handle_to<gpgme_ctx_t>(context), static_cast<int>(mode));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(
    JNIEnv* env, jobject, jlong context, jint proto, jstring fileName, jstring homeDir) try {
    gpgme_error_t err;
    {
        UtfChars file(env, fileName);
        if (file.failed()) return;
        UtfChars home(env, homeDir);
        if (home.failed()) return;
        err = gpgme_ctx_set_engine_info(handle_to<gpgme_ctx_t>(context),
                                        static_cast<gpgme_protocol_t>(proto), file.get(),
                                        home.get());
    }
    UTILS_onErrorThrowException(env, err);
} catch (...) {
    raise_escaped(env);
}


// ---------------------------------------------------------------------------------------------
// Cryptographic operations

namespace {
// Every signature must be good, and one at least must be there.
constexpr Verifying kEveryGood{SignaturePolicy::every_good};
}  // namespace

// A recipient array that is null or empty, or that the virtual machine cannot hand over (its
// exception pending), encrypts nothing.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(JNIEnv* env, jobject,
                                                                          jlong context,
                                                                          jlongArray recipients,
                                                                          jlong plain, jlong cipher) try {
    KeyHandles keys(env, recipients);
    if (!keys.ok() || keys.empty()) return;
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(cipher);
    if (!rewind_buffers(env, {in, out}, NullBuffer::refuse)) return;
    raise_outcome(env, encrypt_data(handle_to<gpgme_ctx_t>(context), {keys, GPGME_ENCRYPT_ALWAYS_TRUST}, in, out));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncryptSign(
    JNIEnv* env, jobject self, jlong context, jlongArray recipients, jlong plain, jlong cipher) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    KeyHandles keys(env, recipients);
    if (!keys.ok() || keys.empty()) return;
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(cipher);
    if (!rewind_buffers(env, {in, out}, NullBuffer::refuse)) return;
    raise_outcome(env, encrypt_data(ctx, {keys, GPGME_ENCRYPT_ALWAYS_TRUST, true}, in, out));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(JNIEnv* env, jobject self,
                                                                          jlong context, jlong cipher,
                                                                          jlong plain) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    gpgme_data_t in = handle_to<gpgme_data_t>(cipher);
    gpgme_data_t out = handle_to<gpgme_data_t>(plain);
    if (!rewind_buffers(env, {in, out}, NullBuffer::refuse)) return;
    raise_outcome(env, decrypt_data(ctx, in, out, nullptr).outcome);
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecryptVerify(JNIEnv* env,
                                                                                jobject self,
                                                                                jlong context,
                                                                                jlong cipher,
                                                                                jlong plain) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    gpgme_data_t in = handle_to<gpgme_data_t>(cipher);
    gpgme_data_t out = handle_to<gpgme_data_t>(plain);
    if (!rewind_buffers(env, {in, out}, NullBuffer::refuse)) return;
    raise_outcome(env, decrypt_data(ctx, in, out, &kEveryGood).outcome);
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpSign(JNIEnv* env, jobject self,
                                                                       jlong context, jlong plain,
                                                                       jlong signature) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    gpgme_data_t in = handle_to<gpgme_data_t>(plain);
    gpgme_data_t out = handle_to<gpgme_data_t>(signature);
    if (!rewind_buffers(env, {in, out}, NullBuffer::refuse)) return;
    raise_outcome(env, sign_data(ctx, KeyHandles(), GPGME_SIG_MODE_CLEAR, {}, RefusedKeys::unnamed, in, out));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpVerify(JNIEnv* env, jobject self,
                                                                         jlong context, jlong signature,
                                                                         jlong signedtxt, jlong plain) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    gpgme_data_t sig = handle_to<gpgme_data_t>(signature);
    gpgme_data_t text = handle_to<gpgme_data_t>(signedtxt);
    gpgme_data_t out = handle_to<gpgme_data_t>(plain);
    if (!rewind_buffers(env, {sig, text, out}, NullBuffer::refuse)) return;
    raise_outcome(env, verify_data(ctx, sig, text, out, kEveryGood).outcome);
} catch (...) {
    raise_escaped(env);
}


// ---------------------------------------------------------------------------------------------
// Key listing

namespace {

// Lists the public keys matching pattern with take (list_local_keys). False when the listing
// failed (GnuPGException raised) or take reported a failure (its exception pending).
template <typename Take>
bool for_each_public_key(JNIEnv* env, gpgme_ctx_t ctx, const char* pattern, Take take) {
    const auto start = [&] { return gpgme_op_keylist_start(ctx, pattern, 0); };
    return !UTILS_onErrorThrowException(env, list_local_keys(ctx, start, take));
}

// How many public keys match pattern, capped at the longest Java array; -1 when the listing
// failed (GnuPGException raised).
jsize count_public_keys(JNIEnv* env, gpgme_ctx_t ctx, const char* pattern) {
    int64_t found = 0;
    if (!for_each_public_key(env, ctx, pattern, [&](KeyPtr) {
            ++found;
            return true;
        }))
        return -1;
    return found < INT32_MAX ? static_cast<jsize>(found) : INT32_MAX;
}

// The GnuPGKey array of one listing, with the counted length, made at the listing's first key so
// that a listing that meets none gives null. Each object owns its key's reference; should the
// listing fail later on, those objects never reach the caller and nothing could ever drop their
// references, so they are dropped here unless hand_over() ran.
class KeyObjects {
public:
    KeyObjects(const JavaConstructor& key_class, jsize capacity) : class_(key_class), capacity_(capacity) {}
    KeyObjects(const KeyObjects&) = delete;
    KeyObjects& operator=(const KeyObjects&) = delete;
    ~KeyObjects() {
        for (jsize i = 0; i < filled_; ++i) gpgme_key_unref(keys_[i]);
    }

    // Wraps key in a new GnuPGKey at the next index; a key the array has no room for (one added
    // between the passes) is dropped. False with an exception pending when the virtual machine
    // fails; the key is then dropped.
    bool add(JNIEnv* env, KeyPtr key) {
        if (filled_ >= capacity_) return true;
        if (array_ == nullptr && !make_array(env)) return false;
        LocalRef<jobject> object(env, class_.make(env, _jlongFromPtr(key.get())));
        if (object.get() == nullptr) return false;
        keys_[filled_] = key.release();
        // The array holds the object; deleting its reference keeps a long listing's references few.
        env->SetObjectArrayElement(array_, filled_++, object.get());
        return true;
    }
    // The listing succeeded: the array goes to the caller and its objects own their references.
    jobjectArray hand_over() {
        filled_ = 0;
        return array_;
    }

private:
    bool make_array(JNIEnv* env) {
        array_ = env->NewObjectArray(capacity_, class_.cls, nullptr);
        if (array_ == nullptr) return false;
        keys_.reset(new (std::nothrow) gpgme_key_t[static_cast<size_t>(capacity_)]);
        if (keys_ == nullptr) throw_java(env, "java/lang/OutOfMemoryError", "no memory for the key listing");
        return keys_ != nullptr;
    }

    const JavaConstructor& class_;
    const jsize capacity_;
    jobjectArray array_ = nullptr;
    std::unique_ptr<gpgme_key_t[]> keys_;
    jsize filled_ = 0;
};

}  // namespace

// Lists the public keys matching query in two passes: the first counts them, the second wraps
// each in a new GnuPGKey that owns its reference.
JNIEXPORT jobjectArray JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(JNIEnv* env,
                                                                               jobject,
                                                                               jlong context,
                                                                               jstring query) try {
    if (throw_if_null(env, query, "query")) return nullptr;
    UtfChars pattern(env, query);
    if (pattern.failed()) return nullptr;
    JavaConstructor key_class;
    if (!key_class.find(env, "com/quillmar/gnupg/GnuPGKey", "(J)V")) return nullptr;

    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    const jsize capacity = count_public_keys(env, ctx, pattern.get());
    if (capacity < 0) return nullptr;
    KeyObjects objects(key_class, capacity);
    if (!for_each_public_key(env, ctx, pattern.get(), [&](KeyPtr key) { return objects.add(env, std::move(key)); }))
        return nullptr;
    return objects.hand_over();
} catch (...) {
    raise_escaped(env);
    return nullptr;
}


// ---------------------------------------------------------------------------------------------
// Key import, export and deletion

// Imports the keys in keydata and accepts silently only the import of exactly one key with none
// refused; any other outcome is reported on standard error and may raise.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpImport(JNIEnv* env, jobject,
                                                                         jlong context,
                                                                         jlong keydata) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t data = handle_to<gpgme_data_t>(keydata);
    if (!rewind_buffers(env, {data}, NullBuffer::refuse)) return;
    const OperationOutcome outcome = import_keys(ctx, data);
    if (raise_outcome(env, outcome)) return;

    gpgme_import_result_t result = gpgme_op_import_result(ctx);
    if (result == nullptr) {
        UTILS_onErrorThrowException(env, GPG_ERR_NO_PUBKEY);
        return;
    }
    if (result->imported == 1 && result->not_imported == 0) return;
    if (result->imports == nullptr) {
        std::fprintf(stderr, "result->imports == NULL, result->imported = %d, result->not_imported = %d\n",
                     result->imported, result->not_imported);
        raise_outcome(env, {GPG_ERR_UNUSABLE_PUBKEY, outcome.reason, outcome.engine_said});
        return;
    }
    std::fprintf(stderr, "result->imports != NULL, result->imported = %d, result->not_imported = %d\n",
                 result->imported, result->not_imported);
    raise_outcome(env, {result->imports->result, outcome.reason, outcome.engine_said});
} catch (...) {
    raise_escaped(env);
}

// Exports the public keys matching pattern into keydata. reserved is accepted and never read:
// the export mode is always 0, so secret keys never leave the keyring this way.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(JNIEnv* env, jobject,
                                                                         jlong context,
                                                                         jstring pattern, jlong,
                                                                         jlong keydata) try {
    if (throw_if_null(env, pattern, "pattern")) return;
    OperationOutcome outcome;
    {
        UtfChars text(env, pattern);
        if (text.failed()) return;
        const char* patterns[] = {text.get(), nullptr};
        outcome = export_keys(handle_to<gpgme_ctx_t>(context), patterns, 0, handle_to<gpgme_data_t>(keydata));
    }
    raise_outcome(env, outcome);
} catch (...) {
    raise_escaped(env);
}

// Removes a key from the keyring; allowSecret confirms the removal of a secret part (delete_key).
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(JNIEnv* env, jobject,
                                                                         jlong context, jlong key,
                                                                         jboolean allowSecret) try {
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return;
    raise_outcome(env, delete_key(handle_to<gpgme_ctx_t>(context), k, allowSecret != JNI_FALSE));
} catch (...) {
    raise_escaped(env);
}

// ---------------------------------------------------------------------------------------------
// Key generation

// Generates a key pair into the keyring. The parameter text may hold a passphrase: it goes to
// GPGME and nowhere else.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(JNIEnv* env, jobject,
                                                                         jlong context,
                                                                         jstring params) try {
    if (throw_if_null(env, params, "params")) return;
    OperationOutcome outcome;
    {
        UtfChars text(env, params);
        if (text.failed()) return;
        outcome = generate_key(handle_to<gpgme_ctx_t>(context), text.get());
    }
    raise_outcome(env, outcome);
} catch (...) {
    raise_escaped(env);
}

// Copies the context's last generation result into a new GnuPGGenkeyResult; null when there is
// none or the virtual machine cannot make the object.
JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenkeyResult(JNIEnv* env,
                                                                                  jobject,
                                                                                  jlong context) try {
    gpgme_genkey_result_t result = gpgme_op_genkey_result(handle_to<gpgme_ctx_t>(context));
    if (result == nullptr) return nullptr;
    JavaConstructor genkey_result;
    if (!genkey_result.find(env, "com/quillmar/gnupg/GnuPGGenkeyResult", "()V")) return nullptr;
    LocalRef<jobject> obj(env, genkey_result.make(env));
    if (obj.get() == nullptr) return nullptr;

    // A setter that fails leaves its error pending, and the later ones make no JNI call.
    UTILS_setStringMember(env, obj.get(), genkey_result.cls, "_fpr", result->fpr);
    UTILS_setBooleanMember(env, obj.get(), genkey_result.cls, "_primary", result->primary);
    UTILS_setBooleanMember(env, obj.get(), genkey_result.cls, "_sub", result->sub);
    return env->ExceptionCheck() ? nullptr : obj.release();
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Passphrase change by key edit

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpChangePassphrase(JNIEnv* env,
                                                                                   jobject self,
                                                                                   jlong context,
                                                                                   jlong keydata) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    gpgme_key_t key = handle_to<gpgme_key_t>(keydata);
    if (throw_if_null_key(env, key)) return;
    raise_outcome(env, change_passphrase_by_edit(ctx, key));
} catch (...) {
    raise_escaped(env);
}
