// Native methods of com.quillmar.gnupg.KeyDiscoveryNative: keys from and to keyservers through
// the user's dirmngr, key look-ups by mail address, and imports that record a key origin.
#include "com_quillmar_gnupg_KeyDiscoveryNative.h"

#include "engine/import_values.h"
#include "engine/key_discovery.h"
#include "engine/key_transfer.h"
#include "engine/key_values.h"
#include "support/native_edge.h"

namespace {

// The context and the key names of a keyserver call, which needs both: ok() is false with a
// NullPointerException for a 0 context (the names then unread), the conversion's exception, or an
// IllegalArgumentException when no key is named.
class NamedKeys {
public:
    // The initialisers depend on each other: the context is checked before the names are read, and
    // a null stands in for the names when that check has already thrown. Each early return leaves
    // ok_ false, so at most one of the three failures is reported.
    NamedKeys(JNIEnv* env, jlong context, jobjectArray names)
        : ctx_(handle_to<gpgme_ctx_t>(context)),
          has_context_(!throw_if_null(env, ctx_, "context")),
          texts_(env, has_context_ ? names : nullptr) {
        if (!has_context_ || !texts_.ok()) return;
        // GPGME takes a null pattern list in a key listing as a request for every key, so a call
        // that names nothing is refused here before it can reach a keyserver operation.
        if (texts_.patterns() == nullptr)
            throw_java(env, "java/lang/IllegalArgumentException", "no key named");
        else
            ok_ = true;
    }
    bool ok() const { return ok_; }
    gpgme_ctx_t ctx() const { return ctx_; }
    const char** names() { return texts_.patterns(); }

private:
    // Members are initialised in the order of declaration, so has_context_ must stay after ctx_
    // and before texts_, whose initialiser reads it.
    gpgme_ctx_t ctx_;
    bool has_context_;
    UtfCharsArray texts_;
    bool ok_ = false;
};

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
    // A named local, so the origin setting lives until the import in the return statement is done;
    // a temporary would end before the import starts.
    KeyOriginScope flag(ctx, text.get());
    if (UTILS_onErrorThrowException(env, flag.error())) return nullptr;
    return import_result(env, ctx, GPG_ERR_UNUSABLE_PUBKEY, import_keys(ctx, data));
} catch (...) {
    // A C++ exception must not leave a native method, so whatever escaped is handed to
    // raise_escaped and the call returns null.
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_receive(JNIEnv* env, jclass, jlong context,
                                                                             jobjectArray fingerprints) try {
    NamedKeys call(env, context, fingerprints);
    if (!call.ok()) return nullptr;
    // The keyserver call runs first, as an argument, and import_result then makes the Java value
    // from its outcome, as for importWithOrigin but with a different error code.
    return import_result(env, call.ctx(), GPG_ERR_NOT_FOUND, receive_keys(call.ctx(), call.names()));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}

JNIEXPORT void JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_send(JNIEnv* env, jclass, jlong context,
                                                                       jobjectArray patterns) try {
    NamedKeys call(env, context, patterns);
    // With ok() false the exception is already pending, so nothing is sent and the method just
    // returns to Java.
    if (call.ok()) raise_outcome(env, send_keys(call.ctx(), call.names()));
} catch (...) {
    raise_escaped(env);
}

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_KeyDiscoveryNative_search(JNIEnv* env, jclass, jlong context,
                                                                            jobjectArray patterns,
                                                                            jboolean locate) try {
    NamedKeys call(env, context, patterns);
    if (!call.ok()) return nullptr;
    KeyValueClasses classes;
    JavaConstructor result_class;
    // All classes are found before the keyserver is asked, so a missing class fails without any
    // network traffic. The second look-up is skipped when the first fails, since no further class
    // may be looked up with an exception pending.
    if (!classes.load(env) ||
        !result_class.find(env, "com/quillmar/gnupg/KeySearchResult", "([Lcom/quillmar/gnupg/KeyInfo;Z)V"))
        return nullptr;

    FoundKeys found = search_keys(call.ctx(), call.names(), locate != JNI_FALSE);
    if (raise_outcome(env, found.outcome)) return nullptr;
    LocalRef<jobjectArray> values(env, key_values(env, classes, found.keys));
    if (!values.get()) return nullptr;
    // Truncation is no error: the keys that were found are still returned, and the flag tells the
    // caller that the list is incomplete.
    return result_class.make(env, values.get(), found.truncated ? JNI_TRUE : JNI_FALSE);
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
