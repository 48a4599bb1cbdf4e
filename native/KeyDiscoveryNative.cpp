// Native methods of com.quillmar.gnupg.KeyDiscoveryNative: keys from and to keyservers through
// the user's dirmngr, key look-ups by mail address, and imports that record a key origin.
#include "com_quillmar_gnupg_KeyDiscoveryNative.h"

#include "import_values.h"
#include "key_values.h"
#include "operation_loop.h"

#include <string>
#include <vector>

namespace {

// Sets one of the context's engine flags for one scope and puts the previous value back.
class ContextFlagScope {
public:
    ContextFlagScope(gpgme_ctx_t ctx, const char* name, const char* value) : ctx_(ctx), name_(name) {
        const char* previous = gpgme_get_ctx_flag(ctx, name);
        previous_ = previous ? previous : "";
        error_ = gpgme_set_ctx_flag(ctx, name, value);
    }
    ~ContextFlagScope() { gpgme_set_ctx_flag(ctx_, name_, previous_.c_str()); }
    ContextFlagScope(const ContextFlagScope&) = delete;
    ContextFlagScope& operator=(const ContextFlagScope&) = delete;

    gpgme_error_t error() const { return error_; }

private:
    gpgme_ctx_t ctx_;
    const char* name_;
    std::string previous_;
    gpgme_error_t error_ = 0;
};

// The patterns of a call that needs at least one; false with an exception pending otherwise.
bool some_patterns(JNIEnv* env, UtfCharsArray& texts) {
    if (!texts.ok()) return false;
    if (texts.patterns() == nullptr) {
        throw_java(env, "java/lang/IllegalArgumentException", "no key named");
        return false;
    }
    return true;
}

}  // namespace

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_importWithOrigin(JNIEnv* env, jclass,
                                                                                      jlong context, jlong keydata,
                                                                                      jstring origin) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t data = handle_to<gpgme_data_t>(keydata);
    if (throw_if_null(env, ctx, "context") || throw_if_null(env, data, "keydata") ||
        throw_if_null(env, origin, "origin"))
        return nullptr;
    UtfChars text(env, origin);
    if (text.failed()) return nullptr;
    if (UTILS_onErrorThrowException(env, gpgme_data_rewind(data))) return nullptr;
    ContextFlagScope flag(ctx, "key-origin", text.get());
    if (UTILS_onErrorThrowException(env, flag.error())) return nullptr;
    return run_import(env, ctx, GPG_ERR_UNUSABLE_PUBKEY, [&] { return gpgme_op_import_start(ctx, data); });
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_receive(JNIEnv* env, jclass, jlong context,
                                                                             jobjectArray fingerprints) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return nullptr;
    UtfCharsArray ids(env, fingerprints);
    if (!some_patterns(env, ids)) return nullptr;
    // A server without the key answers with no key at all: that key was not found.
    return run_import(env, ctx, GPG_ERR_NOT_FOUND, [&] { return gpgme_op_receive_keys_start(ctx, ids.patterns()); });
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_send(JNIEnv* env, jclass, jlong context,
                                                                       jobjectArray patterns) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return;
    UtfCharsArray texts(env, patterns);
    if (!some_patterns(env, texts)) return;
    raise_outcome(env, run_operation(ctx, completion::none, [&] {
                      return gpgme_op_export_ext_start(ctx, texts.patterns(), GPGME_EXPORT_MODE_EXTERN, nullptr);
                  }));
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_search(JNIEnv* env, jclass, jlong context,
                                                                            jobjectArray patterns, jboolean locate) {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return nullptr;
    UtfCharsArray texts(env, patterns);
    if (!some_patterns(env, texts)) return nullptr;
    KeyValueClasses classes;
    JavaConstructor result_class;
    if (!classes.load(env) ||
        !result_class.find(env, "com/quillmar/gnupg/KeySearchResult", "([Lcom/quillmar/gnupg/KeyInfo;Z)V"))
        return nullptr;

    std::vector<KeyPtr> keys;
    bool truncated = false;
    {
        // Locating looks in the keyring first and then by the configured mechanisms, importing
        // what it finds; a search asks the keyserver alone and imports nothing.
        KeylistModeScope mode(ctx, locate ? GPGME_KEYLIST_MODE_LOCATE : GPGME_KEYLIST_MODE_EXTERN);
        if (UTILS_onErrorThrowException(env, mode.error())) return nullptr;
        const OperationOutcome outcome = run_key_listing(
            ctx, [&] { return gpgme_op_keylist_ext_start(ctx, texts.patterns(), 0, 0); }, keys);
        if (raise_outcome(env, outcome)) return nullptr;
        gpgme_keylist_result_t r = gpgme_op_keylist_result(ctx);
        truncated = r != nullptr && r->truncated;
    }
    LocalRef<jobjectArray> values(env, key_values(env, classes, keys));
    if (!values.get()) return nullptr;
    return result_class.make(env, values.get(), truncated ? JNI_TRUE : JNI_FALSE);
}
