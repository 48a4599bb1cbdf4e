// Native methods of com.quillmar.gnupg.GnuPGContext and the callbacks handed to GPGME.
#include "com_quillmar_gnupg_GnuPGContext.h"

#include "context_callbacks.h"
#include "gpgmeutils.h"
#include "jni_guards.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string.h>
#include <unistd.h>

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
    // GPGME's getter dereferences its context unchecked; a 0 handle reads as off.
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    return ctx ? static_cast<jlong>(gpgme_get_armor(ctx)) : 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeSetArmor(JNIEnv*, jobject,
                                                                         jlong context,
                                                                         jlong armor_state) {
    gpgme_set_armor(handle_to<gpgme_ctx_t>(context), static_cast<int>(armor_state));
}

JNIEXPORT jlong JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeGetTextmode(JNIEnv*, jobject,
                                                                             jlong context) {
    // GPGME's getter dereferences its context unchecked; a 0 handle reads as off.
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    return ctx ? static_cast<jlong>(gpgme_get_textmode(ctx)) : 0;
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

namespace {
constexpr const char* kPassphraseMethod = "passphraseCallback";
constexpr const char* kPassphraseSignature = "(Ljava/lang/String;Ljava/lang/String;I)Ljava/lang/String;";

// Writes all of buf to fd: a short write goes on with the rest and an interrupted one is
// repeated, since the engine waits for a whole line. False when the descriptor fails.
bool write_fully(int fd, const char* buf, size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, buf, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;  // no progress: give up rather than spin
        buf += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// A heap buffer for a passphrase line, wiped before its memory is given back.
class SecretBuffer {
public:
    explicit SecretBuffer(size_t size) : data_(new (std::nothrow) char[size]), size_(size) {}
    ~SecretBuffer() {
        if (data_) {
            explicit_bzero(data_, size_);
            delete[] data_;
        }
    }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    char* get() const { return data_; }

private:
    char* data_;
    size_t size_;
};

// A Java string of a GPGME text; a null text is a null string. False when the virtual machine
// could not make one.
bool java_text(JNIEnv* env, const char* text, jstring* out) {
    *out = text ? env->NewStringUTF(text) : nullptr;
    return text == nullptr || *out != nullptr;
}

// Routes the context's passphrase requests to self.passphraseCallback while the native method
// that made it runs. The hook is a local reference that dies when that method returns, so the
// callback is removed again on the way out, and the context's own pinentry mode comes back.
// GnuPG 2.x hands passphrase requests to the callback only in loopback mode.
class PassphraseHook {
public:
    // A null context is left for the operation to refuse: GPGME's pinentry-mode getter would
    // dereference it.
    PassphraseHook(gpgme_ctx_t ctx, jobject self)
        : ctx_(ctx), mode_(ctx ? gpgme_get_pinentry_mode(ctx) : GPGME_PINENTRY_MODE_DEFAULT) {
        if (ctx_ == nullptr) return;
        gpgme_set_passphrase_cb(ctx_, passphrase_cb, self);
        gpgme_set_pinentry_mode(ctx_, GPGME_PINENTRY_MODE_LOOPBACK);
    }
    ~PassphraseHook() {
        if (ctx_ == nullptr) return;
        gpgme_set_passphrase_cb(ctx_, nullptr, nullptr);
        gpgme_set_pinentry_mode(ctx_, mode_);
    }
    PassphraseHook(const PassphraseHook&) = delete;
    PassphraseHook& operator=(const PassphraseHook&) = delete;

private:
    gpgme_ctx_t ctx_;
    gpgme_pinentry_mode_t mode_;
};
}  // namespace

gpgme_error_t passphrase_cb(void* hook, const char* uid_hint, const char* passphrase_info,
                            int /*prev_was_bad*/, int fd) {
    if (hook == nullptr || _jvm == nullptr) return GPG_ERR_GENERAL;
    JNIEnv* env = nullptr;
    if (_jvm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || env == nullptr)
        return GPG_ERR_GENERAL;
    // An exception from an earlier request of this operation is what the Java caller should
    // see; no other JNI call is allowed on top of it.
    if (env->ExceptionCheck()) return GPG_ERR_GENERAL;

    // GPGME may ask several times in one operation, so the callback's references go when it
    // returns rather than piling up in the native method's frame.
    jobject self = static_cast<jobject>(hook);
    LocalRef<jclass> cls(env, env->GetObjectClass(self));
    if (cls.get() == nullptr) return GPG_ERR_GENERAL;
    jmethodID method = env->GetMethodID(cls.get(), kPassphraseMethod, kPassphraseSignature);
    if (method == nullptr) return GPG_ERR_GENERAL;

    jstring made = nullptr;
    const bool hint_ok = java_text(env, uid_hint, &made);
    LocalRef<jstring> hint(env, made);
    if (!hint_ok) return GPG_ERR_GENERAL;
    const bool info_ok = java_text(env, passphrase_info, &made);
    LocalRef<jstring> info(env, made);
    if (!info_ok) return GPG_ERR_GENERAL;

    LocalRef<jstring> answer(env, static_cast<jstring>(env->CallObjectMethod(
                                      self, method, hint.get(), info.get(), jint{0})));
    if (env->ExceptionCheck() || answer.get() == nullptr) return GPG_ERR_CANCELED;

    const jsize length = env->GetStringUTFLength(answer.get());
    if (length < 0) return GPG_ERR_GENERAL;
    const size_t n = static_cast<size_t>(length);
    SecretBuffer line(n + 1);
    if (line.get() == nullptr) return GPG_ERR_GENERAL;
    env->GetStringUTFRegion(answer.get(), 0, env->GetStringLength(answer.get()), line.get());
    if (env->ExceptionCheck()) return GPG_ERR_GENERAL;
    line.get()[n] = '\n';
    return write_fully(fd, line.get(), n + 1) ? GPG_ERR_NO_ERROR : GPG_ERR_GENERAL;
}


// ---------------------------------------------------------------------------------------------
// Cryptographic operations

namespace {
// Rewinds the buffers in order; raises and reports false at the first that fails, leaving the
// later ones where they are.
bool rewind_all(JNIEnv* env, std::initializer_list<jlong> buffers) {
    for (jlong buffer : buffers)
        if (UTILS_onErrorThrowException(env, gpgme_data_rewind(handle_to<gpgme_data_t>(buffer))))
            return false;
    return true;
}

// The recipients as GPGME's NULL-terminated key list, on the heap since the array may be large.
// Empty when there is nothing to encrypt to; a pending exception then says whether the virtual
// machine failed.
std::unique_ptr<gpgme_key_t[]> recipient_list(JNIEnv* env, jlongArray recipients) {
    const jsize len = recipients ? env->GetArrayLength(recipients) : 0;
    if (len <= 0) return nullptr;
    std::unique_ptr<gpgme_key_t[]> keys(new (std::nothrow) gpgme_key_t[static_cast<size_t>(len) + 1]);
    if (!keys) {
        throw_java(env, "java/lang/OutOfMemoryError", "recipient list");
        return nullptr;
    }
    if (UTILS_copyRecipientsFromJvm(env, recipients, keys.get()) <= 0) return nullptr;
    return keys;
}

// Raises the status of the first signature that is not good.
void raise_bad_signature(JNIEnv* env, gpgme_ctx_t ctx) {
    gpgme_verify_result_t result = gpgme_op_verify_result(ctx);
    if (result == nullptr) return;
    for (gpgme_signature_t sig = result->signatures; sig != nullptr; sig = sig->next) {
        if (sig->status != GPG_ERR_NO_ERROR) {
            UTILS_onErrorThrowException(env, sig->status);
            return;
        }
    }
}
}  // namespace

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncrypt(JNIEnv* env, jobject,
                                                                          jlong context,
                                                                          jlongArray recipients,
                                                                          jlong plain, jlong cipher) {
    std::unique_ptr<gpgme_key_t[]> keys = recipient_list(env, recipients);
    if (!keys) return;
    if (!rewind_all(env, {plain, cipher})) return;
    UTILS_onErrorThrowException(
        env, gpgme_op_encrypt(handle_to<gpgme_ctx_t>(context), keys.get(), GPGME_ENCRYPT_ALWAYS_TRUST,
                              handle_to<gpgme_data_t>(plain), handle_to<gpgme_data_t>(cipher)));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpEncryptSign(
    JNIEnv* env, jobject self, jlong context, jlongArray recipients, jlong plain, jlong cipher) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    std::unique_ptr<gpgme_key_t[]> keys = recipient_list(env, recipients);
    if (!keys) return;
    if (!rewind_all(env, {plain, cipher})) return;
    UTILS_onErrorThrowException(
        env, gpgme_op_encrypt_sign(ctx, keys.get(), GPGME_ENCRYPT_ALWAYS_TRUST,
                                   handle_to<gpgme_data_t>(plain), handle_to<gpgme_data_t>(cipher)));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecrypt(JNIEnv* env, jobject self,
                                                                          jlong context, jlong cipher,
                                                                          jlong plain) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    if (!rewind_all(env, {cipher, plain})) return;
    UTILS_onErrorThrowException(
        env, gpgme_op_decrypt(ctx, handle_to<gpgme_data_t>(cipher), handle_to<gpgme_data_t>(plain)));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpDecryptVerify(JNIEnv* env,
                                                                                jobject self,
                                                                                jlong context,
                                                                                jlong cipher,
                                                                                jlong plain) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    if (!rewind_all(env, {cipher, plain})) return;
    if (UTILS_onErrorThrowException(env, gpgme_op_decrypt_verify(ctx, handle_to<gpgme_data_t>(cipher),
                                                                 handle_to<gpgme_data_t>(plain))))
        return;
    raise_bad_signature(env, ctx);
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpSign(JNIEnv* env, jobject self,
                                                                       jlong context, jlong plain,
                                                                       jlong signature) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    if (!rewind_all(env, {plain, signature})) return;
    UTILS_onErrorThrowException(env, gpgme_op_sign(ctx, handle_to<gpgme_data_t>(plain),
                                                   handle_to<gpgme_data_t>(signature),
                                                   GPGME_SIG_MODE_CLEAR));
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpVerify(JNIEnv* env, jobject self,
                                                                         jlong context, jlong signature,
                                                                         jlong signedtxt, jlong plain) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    if (!rewind_all(env, {signature, signedtxt, plain})) return;
    if (UTILS_onErrorThrowException(env, gpgme_op_verify(ctx, handle_to<gpgme_data_t>(signature),
                                                         handle_to<gpgme_data_t>(signedtxt),
                                                         handle_to<gpgme_data_t>(plain))))
        return;
    raise_bad_signature(env, ctx);
}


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

namespace {
// GPGME dereferences a null key in its delete and edit operations: refuse it first, with a bare code like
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

namespace {
// Copies the whole buffer, from its first byte, to standard output.
void flush_data(gpgme_data_t dh) {
    char buf[100];
    gpgme_data_seek(dh, 0, SEEK_SET);
    ssize_t n;
    while ((n = gpgme_data_read(dh, buf, sizeof buf)) > 0)
        std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
}

// The answer to a key-edit request, or null for none. Key-edit prompts alternate between asking
// for the change and saving it; the step counter is shared by every dialogue of the process.
const char* edit_answer(const char* request) {
    static std::atomic<int> switcher{0};
    if (std::strcmp(request, "keyedit.prompt") == 0)
        return switcher.fetch_xor(1) == 0 ? "passwd" : "save";
    if (std::strcmp(request, "keyedit.save.okay") == 0) return "Y";
    if (std::strcmp(request, "keygen.valid") == 0) return "0";
    if (std::strcmp(request, "change_passwd.empty.okay") == 0) return "N";
    return nullptr;
}
}  // namespace

gpgme_error_t edit_fnc(void* opaque, gpgme_status_code_t status, const char* args, int fd) {
    const char* text = args ? args : "";
    std::fputs("[-- Response --]\n", stdout);
    flush_data(static_cast<gpgme_data_t>(opaque));
    std::printf("[-- Code: %i, %s --]\n", static_cast<int>(status), text);
    const char* answer = fd >= 0 && args ? edit_answer(args) : nullptr;
    if (answer) std::printf("[-- Command: %s --]\n", answer);
    // Out before the engine gets the answer, so that the transcript stays in order with what
    // the virtual machine prints.
    std::fflush(stdout);
    if (answer) {
        // The text and its newline go as two writes; neither result changes the dialogue.
        (void)write_fully(fd, answer, std::strlen(answer));
        (void)write_fully(fd, "\n", 1);
    }
    return 0;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_GnuPGContext_gpgmeOpChangePassphrase(JNIEnv* env,
                                                                                   jobject self,
                                                                                   jlong context,
                                                                                   jlong keydata) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    PassphraseHook hook(ctx, self);
    gpgme_key_t key = handle_to<gpgme_key_t>(keydata);
    if (throw_if_null_key(env, key)) return;  // GPGME's key edit does not survive a null key
    gpgme_data_t made = nullptr;
    if (UTILS_onErrorThrowException(env, gpgme_data_new(&made))) return;
    DataPtr out(made);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const gpgme_error_t err = gpgme_op_edit(ctx, key, edit_fnc, out.get(), out.get());
#pragma GCC diagnostic pop
    if (UTILS_onErrorThrowException(env, err)) return;
    std::fputs("[-- Last response --]\n", stdout);
    flush_data(out.get());
    std::fflush(stdout);
}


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

