// Native methods of com.quillmar.gnupg.GnuPGContext and the callbacks handed to GPGME.
#include "com_quillmar_gnupg_GnuPGContext.h"

#include "gpgmeutils.h"
#include "jni_guards.h"

#include <clocale>

JavaVM* _jvm = nullptr;

// ---------------------------------------------------------------------------------------------
// Lifecycle and settings

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeCheckVersion(JNIEnv*, jclass) {
    gpgmebridge_init_gpgme();
    std::setlocale(LC_ALL, "");
    gpgme_set_locale(nullptr, LC_CTYPE, std::setlocale(LC_CTYPE, nullptr));
    gpgme_set_locale(nullptr, LC_MESSAGES, std::setlocale(LC_MESSAGES, nullptr));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetEngineInfo(JNIEnv* env,
                                                                              jobject self) {
    gpgme_engine_info_t info = nullptr;
    if (gpgme_get_engine_info(&info) != 0 || info == nullptr) return;
    jclass cls = env->GetObjectClass(self);
    UTILS_setStringMember(env, self, cls, "_version", info->version);
    UTILS_setStringMember(env, self, cls, "_filename", info->file_name);
    UTILS_setStringMember(env, self, cls, "_reqversion", info->req_version);
    UTILS_setIntMember(env, self, cls, "_protocol", static_cast<int>(info->protocol));
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeNew(JNIEnv* env, jobject) {
    gpgmebridge_init_gpgme();
    gpgme_ctx_t ctx = nullptr;
    if (UTILS_onErrorThrowException(env, gpgme_new(&ctx))) return 0;
    gpgme_set_armor(ctx, 1);
    gpgme_set_textmode(ctx, 1);
    gpgme_set_keylist_mode(ctx, GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_SIGS);
    env->GetJavaVM(&_jvm);
    return _jlongFromPtr(ctx);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeRelease(JNIEnv*, jobject,
                                                                        jlong context) {
    gpgme_release(handle_to<gpgme_ctx_t>(context));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeAddSigners(JNIEnv* env, jobject,
                                                                           jlong context,
                                                                           jlong key) {
    UTILS_onErrorThrowException(
        env, gpgme_signers_add(handle_to<gpgme_ctx_t>(context), handle_to<gpgme_key_t>(key)));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeClearSigners(JNIEnv*, jobject,
                                                                             jlong context) {
    gpgme_signers_clear(handle_to<gpgme_ctx_t>(context));
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetArmor(JNIEnv*, jobject,
                                                                          jlong context) {
    return static_cast<jlong>(gpgme_get_armor(handle_to<gpgme_ctx_t>(context)));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetArmor(JNIEnv*, jobject,
                                                                         jlong context,
                                                                         jlong armor_state) {
    gpgme_set_armor(handle_to<gpgme_ctx_t>(context), static_cast<int>(armor_state));
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetTextmode(JNIEnv*, jobject,
                                                                             jlong context) {
    return static_cast<jlong>(gpgme_get_textmode(handle_to<gpgme_ctx_t>(context)));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetTextmode(JNIEnv*, jobject,
                                                                            jlong context,
                                                                            jlong mode) {
    gpgme_set_textmode(handle_to<gpgme_ctx_t>(context), static_cast<int>(mode));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeCtxSetEngineInfo(
    JNIEnv* env, jobject, jlong ctx, jint proto, jstring fileName, jstring homeDir) {
    gpgme_error_t err;
    {
        UtfChars file(env, fileName);
        if (fileName && !file.get()) return;
        UtfChars home(env, homeDir);
        if (homeDir && !home.get()) return;
        err = gpgme_ctx_set_engine_info(handle_to<gpgme_ctx_t>(ctx),
                                        static_cast<gpgme_protocol_t>(proto), file.get(),
                                        home.get());
    }
    UTILS_onErrorThrowException(env, err);
}

// ---------------------------------------------------------------------------------------------
// Passphrase callback


// ---------------------------------------------------------------------------------------------
// Cryptographic operations


// ---------------------------------------------------------------------------------------------
// Key listing


// ---------------------------------------------------------------------------------------------
// Key import, export and deletion

#include <cstdio>
#include <cstring>

namespace {
// GPGME dereferences a null key in its delete operations: refuse it first, with a bare code like
// every error the bridge makes up itself.
bool throw_if_null_key(JNIEnv* env, gpgme_key_t key) {
    if (key != nullptr) return false;
    UTILS_onErrorThrowException(env, GPG_ERR_INV_VALUE);
    return true;
}
}  // namespace

// Imports the keys in keydata and accepts silently only the import of exactly one key with none
// refused; any other outcome is reported on standard error and may raise.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpImport(JNIEnv* env, jobject,
                                                                         jlong context,
                                                                         jlong keydata) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t data = handle_to<gpgme_data_t>(keydata);
    if (UTILS_onErrorThrowException(env, gpgme_data_rewind(data))) return;
    if (UTILS_onErrorThrowException(env, gpgme_op_import(ctx, data))) return;

    gpgme_import_result_t result = gpgme_op_import_result(ctx);
    if (result == nullptr) {
        UTILS_onErrorThrowException(env, GPG_ERR_NO_PUBKEY);
        return;
    }
    if (result->imported == 1 && result->not_imported == 0) return;
    if (result->imports == nullptr) {
        std::fprintf(stderr, "result->imports == NULL, result->imported = %d, result->not_imported = %d\n",
                     result->imported, result->not_imported);
        UTILS_onErrorThrowException(env, GPG_ERR_UNUSABLE_PUBKEY);
        return;
    }
    std::fprintf(stderr, "result->imports != NULL, result->imported = %d, result->not_imported = %d\n",
                 result->imported, result->not_imported);
    UTILS_onErrorThrowException(env, result->imports->result);
}

// Exports the public keys matching pattern into keydata. reserved is accepted and never read:
// the export mode is always 0, so secret keys never leave the keyring this way.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpExport(JNIEnv* env, jobject,
                                                                         jlong context,
                                                                         jstring pattern, jlong,
                                                                         jlong keydata) {
    if (throw_if_null(env, pattern, "pattern")) return;
    gpgme_error_t err;
    {
        UtfChars text(env, pattern);
        if (text.get() == nullptr) return;
        err = gpgme_op_export(handle_to<gpgme_ctx_t>(context), text.get(), 0,
                              handle_to<gpgme_data_t>(keydata));
    }
    UTILS_onErrorThrowException(env, err);
}

// Removes a key from the keyring. GnuPG 2.x wants a confirmation before it deletes a secret key
// and silently keeps the key when none comes, so allowSecret, which is the caller's confirmation,
// selects the forced deletion of both parts; without it a key with a secret part is refused.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDelete(JNIEnv* env, jobject,
                                                                         jlong ctx, jlong key,
                                                                         jboolean allowSecret) {
    gpgme_ctx_t context = handle_to<gpgme_ctx_t>(ctx);
    gpgme_key_t k = handle_to<gpgme_key_t>(key);
    if (throw_if_null_key(env, k)) return;
    const gpgme_error_t err =
        allowSecret ? gpgme_op_delete_ext(context, k, GPGME_DELETE_ALLOW_SECRET | GPGME_DELETE_FORCE)
                    : gpgme_op_delete(context, k, 0);
    UTILS_onErrorThrowException(env, err);
}

// ---------------------------------------------------------------------------------------------
// Key generation

// Generates a key pair into the keyring. The parameter text may hold a passphrase: it goes to
// GPGME and nowhere else.
JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenKey(JNIEnv* env, jobject,
                                                                         jlong context,
                                                                         jstring params) {
    if (throw_if_null(env, params, "params")) return;
    gpgme_error_t err;
    {
        UtfChars text(env, params);
        if (text.get() == nullptr) return;
        err = gpgme_op_genkey(handle_to<gpgme_ctx_t>(context), text.get(), nullptr, nullptr);
    }
    UTILS_onErrorThrowException(env, err);
}

// Copies the context's last generation result into a new GnuPGGenkeyResult; null when there is
// none or the virtual machine cannot make the object.
JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpGenkeyResult(JNIEnv* env,
                                                                                  jobject,
                                                                                  jlong ctx) {
    gpgme_genkey_result_t result = gpgme_op_genkey_result(handle_to<gpgme_ctx_t>(ctx));
    if (result == nullptr) return nullptr;
    jclass cls = env->FindClass("com/quillmar/gnupg/GnuPGGenkeyResult");
    if (cls == nullptr) return nullptr;
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    if (init == nullptr) return nullptr;
    jobject obj = env->NewObject(cls, init);
    if (obj == nullptr) return nullptr;

    // A setter that fails leaves the virtual machine's error pending, and no JNI call may follow.
    UTILS_setStringMember(env, obj, cls, "_fpr", result->fpr);
    if (env->ExceptionCheck()) return nullptr;
    UTILS_setBooleanMember(env, obj, cls, "_primary", result->primary);
    if (env->ExceptionCheck()) return nullptr;
    UTILS_setBooleanMember(env, obj, cls, "_sub", result->sub);
    if (env->ExceptionCheck()) return nullptr;
    return obj;
}


// ---------------------------------------------------------------------------------------------
// Passphrase change by key edit


// ---------------------------------------------------------------------------------------------
// Import result self-check

namespace {
void report(const char* format, int value) { std::fprintf(stderr, format, value); }

void report(const char* line) { std::fwrite(line, 1, std::strlen(line), stderr); }

// GPGME leaves an entry's fingerprint null when the engine named none; that never matches.
bool same_fingerprint(const char* found, const char* expected) {
    return found != nullptr && std::strcmp(found, expected) == 0;
}

const char* printable(const char* text) { return text ? text : "(null)"; }
}  // namespace

// Compares an import result with what importing exactly one key should give, a public key when
// secret is 0, a secret key otherwise, each either new or already present, and writes one line to
// standard error for every expectation that is not met.
GPGMEBRIDGE_EXPORT void check_result(gpgme_import_result_t result, const char* fpr, int secret) {
    const gpgme_import_result_t r = result;
    if (r->considered != 1) report("Unexpected number of considered keys %i\n", r->considered);
    if (r->no_user_id != 0) report("Unexpected number of user ids %i\n", r->no_user_id);
    if (secret ? r->imported != 0 : (r->imported != 0 && r->imported != 1))
        report("Unexpected number of imported keys %i\n", r->imported);
    if (r->imported_rsa != 0) report("Unexpected number of imported RSA keys %i\n", r->imported_rsa);
    if (secret ? r->unchanged != 0
               : (r->imported == 0 && r->unchanged != 1) || (r->imported == 1 && r->unchanged != 0))
        report("Unexpected number of unchanged keys %i\n", r->unchanged);
    if (r->new_user_ids != 0) report("Unexpected number of new user IDs %i\n", r->new_user_ids);
    if (r->new_sub_keys != 0) report("Unexpected number of new sub keys %i\n", r->new_sub_keys);
    if (secret ? (r->secret_imported == 0 && r->new_signatures != 0) ||
                     (r->secret_imported == 1 && r->new_signatures > 1)
               : r->new_signatures != 0) {
        report("Unexpected number of new signatures %i\n", r->new_signatures);
        if (r->new_signatures == 2) report("### ignored due to gpg 1.3.4 problems\n");
    }
    if (r->new_revocations != 0) report("Unexpected number of new revocations %i\n", r->new_revocations);
    if (secret ? r->secret_read != 1 : r->secret_read != 0)
        report("Unexpected number of secret keys read %i\n", r->secret_read);
    if (secret ? (r->secret_imported != 0 && r->secret_imported != 1) : r->secret_imported != 0)
        report("Unexpected number of secret keys imported %i\n", r->secret_imported);
    if (secret ? (r->secret_imported == 0 && r->secret_unchanged != 1) ||
                     (r->secret_imported == 1 && r->secret_unchanged != 0)
               : r->secret_unchanged != 0)
        report("Unexpected number of secret keys unchanged %i\n", r->secret_unchanged);
    if (r->not_imported != 0) report("Unexpected number of secret keys not imported %i\n", r->not_imported);

    int entries = 0;
    for (gpgme_import_status_t s = r->imports; s != nullptr; s = s->next) ++entries;
    if (entries == 0 || entries > (secret ? 2 : 1)) report("Unexpected number of status reports\n");
    if (entries == 0) return;

    const gpgme_import_status_t first = r->imports;
    const gpgme_import_status_t second = first->next;
    if (!same_fingerprint(first->fpr, fpr))
        std::fprintf(stderr, "Unexpected fingerprint %s\n", printable(first->fpr));
    if (second != nullptr && !same_fingerprint(second->fpr, fpr))
        std::fprintf(stderr, "Unexpected fingerprint on second status %s\n", printable(second->fpr));
    if (first->result != 0) std::fprintf(stderr, "Unexpected status result %s\n", gpgme_strerror(first->result));
    bool status_wrong;
    if (!secret)
        status_wrong = (r->imported == 0 && first->status != 0) || (r->imported == 1 && first->status != 1);
    else if (r->secret_imported == 0)
        status_wrong = first->status != GPGME_IMPORT_SECRET;
    else
        status_wrong = first->status != (GPGME_IMPORT_SECRET | GPGME_IMPORT_NEW) ||
                       (second != nullptr && second->status != GPGME_IMPORT_SIG);
    if (status_wrong) report("Unexpected status %i\n", static_cast<int>(first->status));
}

