// Native methods of com.quillmar.gnupg.GnuPGContext and the callbacks handed to GPGME.
#include "com_quillmar_gnupg_GnuPGContext.h"

#include "gpgmeutils.h"
#include "jni_guards.h"

#include <clocale>
#include <new>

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

namespace {

// The key references that one listing has handed to GnuPGKey objects. Should the listing fail
// later on, those objects never reach the caller and nothing could ever drop their references,
// so they are dropped here.
class HandedKeys {
public:
    HandedKeys() = default;
    HandedKeys(const HandedKeys&) = delete;
    HandedKeys& operator=(const HandedKeys&) = delete;
    ~HandedKeys() {
        for (jsize i = 0; i < count_; ++i) gpgme_key_unref(keys_[i]);
    }

    bool reserve(jsize capacity) {
        keys_.reset(new (std::nothrow) gpgme_key_t[static_cast<size_t>(capacity)]);
        return keys_ != nullptr;
    }
    void add(gpgme_key_t key) { keys_[count_++] = key; }
    // The listing succeeded: the objects, now the caller's, own their references.
    void hand_over() { count_ = 0; }

private:
    std::unique_ptr<gpgme_key_t[]> keys_;
    jsize count_ = 0;
};

}  // namespace

// Lists the public keys matching query in two passes: the first counts them, the second wraps
// each in a new GnuPGKey that owns its reference and stores it in an array of the counted
// length. A key the array has no room for (one added between the passes) is dropped.
JNIEXPORT jobjectArray JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeKeylist(JNIEnv* env,
                                                                               jobject,
                                                                               jlong context,
                                                                               jstring query) {
    if (throw_if_null(env, query, "query")) return nullptr;
    UtfChars query_str(env, query);
    if (query_str.get() == nullptr) return nullptr;  // OutOfMemoryError pending

    jclass keyClass = env->FindClass("com/quillmar/gnupg/GnuPGKey");
    if (keyClass == nullptr) return nullptr;
    jmethodID cid = env->GetMethodID(keyClass, "<init>", "(J)V");
    if (cid == nullptr) return nullptr;

    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    constexpr int is_counting = 0;
    constexpr int is_working = 1;
    int64_t num_keys_found = 0;
    jsize capacity = 0;
    jobjectArray result = nullptr;
    jsize j = 0;
    HandedKeys handed;

    for (int i = is_counting; i <= is_working; ++i) {
        if (UTILS_onErrorThrowException(env, gpgme_op_keylist_start(ctx, query_str.get(), 0)))
            return nullptr;
        for (;;) {
            gpgme_key_t next = nullptr;
            const gpgme_error_t err = gpgme_op_keylist_next(ctx, &next);
            KeyPtr key(next);  // dropped at the end of the step unless an object takes it
            if (gpg_err_code(err) == GPG_ERR_EOF) break;
            if (UTILS_onErrorThrowException(env, err)) return nullptr;
            if (!key) continue;

            if (i == is_counting) {
                ++num_keys_found;
                continue;
            }
            if (j >= capacity) continue;  // no room: the key's reference goes with `key`
            if (result == nullptr) {
                result = env->NewObjectArray(capacity, keyClass, nullptr);
                if (result == nullptr) return nullptr;  // OutOfMemoryError pending
                if (!handed.reserve(capacity)) {
                    throw_java(env, "java/lang/OutOfMemoryError", "no memory for the key listing");
                    return nullptr;
                }
            }
            jobject keyObj = env->NewObject(keyClass, cid, _jlongFromPtr(key.get()));
            if (keyObj == nullptr) return nullptr;  // its exception is pending; `key` drops the key
            handed.add(key.release());
            env->SetObjectArrayElement(result, j++, keyObj);
            env->DeleteLocalRef(keyObj);  // the array holds it; keeps a long listing's references few
        }
        if (i == is_counting) {
            capacity = num_keys_found < INT32_MAX ? static_cast<jsize>(num_keys_found) : INT32_MAX;
        }
    }
    handed.hand_over();
    return result;
}


// ---------------------------------------------------------------------------------------------
// Key import, export and deletion


// ---------------------------------------------------------------------------------------------
// Key generation


// ---------------------------------------------------------------------------------------------
// Passphrase change by key edit


// ---------------------------------------------------------------------------------------------
// Import result self-check

