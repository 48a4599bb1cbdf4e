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


// ---------------------------------------------------------------------------------------------
// Key generation


// ---------------------------------------------------------------------------------------------
// Passphrase change by key edit


// ---------------------------------------------------------------------------------------------
// Import result self-check

