// Native methods of com.quillmar.gnupg.KeyDiscoveryNative: keys from and to keyservers through
// the user's dirmngr, key look-ups by mail address, and imports that record a key origin.
#include "com_quillmar_gnupg_KeyDiscoveryNative.h"

#include "engine/import_values.h"
#include "engine/key_transfer.h"
#include "engine/key_values.h"
#include "support/native_edge.h"
#include "engine/operation_loop.h"

#include <string>
#include <vector>

namespace {

// Sets the origin that gpg records for the keys of one import and puts the previous one back.
// GPGME hands any value it holds to gpg, an empty one too, and none can be unset: without a
// previous value the scope leaves gpg's own default, "unknown", which is what an import records
// when no origin is given.
class KeyOriginScope {
public:
    KeyOriginScope(gpgme_ctx_t ctx, const char* origin) : ctx_(ctx) {
        const char* previous = gpgme_get_ctx_flag(ctx, "key-origin");
        previous_ = previous && *previous ? previous : "unknown";
        error_ = gpgme_set_ctx_flag(ctx, "key-origin", origin);
    }
    ~KeyOriginScope() { gpgme_set_ctx_flag(ctx_, "key-origin", previous_.c_str()); }
    KeyOriginScope(const KeyOriginScope&) = delete;
    KeyOriginScope& operator=(const KeyOriginScope&) = delete;

    gpgme_error_t error() const { return error_; }

private:
    gpgme_ctx_t ctx_;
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

// GPGME reports success for a keyserver operation that dirmngr could not carry out (a server
// that is down, a key that is not there to send); gpg's FAILURE line says what went wrong.
OperationOutcome failed_on_failure(OperationOutcome outcome) {
    if (outcome.err == 0) outcome.err = outcome.failure;
    return outcome;
}

}  // namespace

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_importWithOrigin(JNIEnv* env, jclass,
                                                                                      jlong context, jlong keydata,
                                                                                      jstring origin) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t data = handle_to<gpgme_data_t>(keydata);
    if (throw_if_null(env, {{ctx, "context"}, {data, "keydata"}, {origin, "origin"}})) return nullptr;
    UtfChars text(env, origin);
    if (text.failed()) return nullptr;
    if (!rewind_buffers(env, {data})) return nullptr;
    KeyOriginScope flag(ctx, text.get());
    if (UTILS_onErrorThrowException(env, flag.error())) return nullptr;
    return import_result(env, ctx, GPG_ERR_UNUSABLE_PUBKEY, import_keys(ctx, data));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_receive(JNIEnv* env, jclass, jlong context,
                                                                             jobjectArray fingerprints) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return nullptr;
    UtfCharsArray ids(env, fingerprints);
    if (!some_patterns(env, ids)) return nullptr;
    // Bounded by dirmngr's own timeouts rather than the context's time limit: see
    // run_synchronous_operation.
    OperationOutcome outcome = failed_on_failure(run_synchronous_operation(
        ctx, completion::none, [&] { return gpgme_op_receive_keys(ctx, ids.patterns()); }));
    // A server without the key answers with no data: that key was not found.
    if (gpg_err_code(outcome.err) == GPG_ERR_NO_DATA) outcome.err = gpg_error(GPG_ERR_NOT_FOUND);
    return import_result(env, ctx, GPG_ERR_NOT_FOUND, outcome);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_send(JNIEnv* env, jclass, jlong context,
                                                                       jobjectArray patterns) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    if (throw_if_null(env, ctx, "context")) return;
    UtfCharsArray texts(env, patterns);
    if (!some_patterns(env, texts)) return;
    raise_outcome(env, failed_on_failure(export_keys(ctx, texts.patterns(), GPGME_EXPORT_MODE_EXTERN, nullptr)));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_search(JNIEnv* env, jclass, jlong context,
                                                                            jobjectArray patterns,
                                                                            jboolean locate) try {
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
        const OperationOutcome outcome = failed_on_failure(run_key_listing(
            ctx, [&] { return gpgme_op_keylist_ext_start(ctx, texts.patterns(), 0, 0); }, keys));
        // gpg fails a search that matched nothing: that is an empty answer.
        if (gpg_err_code(outcome.err) != GPG_ERR_NOT_FOUND && raise_outcome(env, outcome)) return nullptr;
        gpgme_keylist_result_t r = gpgme_op_keylist_result(ctx);
        truncated = r != nullptr && r->truncated;
    }
    LocalRef<jobjectArray> values(env, key_values(env, classes, keys));
    if (!values.get()) return nullptr;
    return result_class.make(env, values.get(), truncated ? JNI_TRUE : JNI_FALSE);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
