// Native method of com.quillmar.gnupg.ImportNative: an import that hands its whole result to
// Java as an ImportResult and writes nothing.
#include "com_quillmar_gnupg_ImportNative.h"

#include "engine/import_values.h"
#include "engine/key_transfer.h"
#include "support/native_edge.h"

JNIEXPORT jobject JNICALL Java_com_quillmar_gnupg_ImportNative_importKeys(JNIEnv* env, jclass, jlong context,
                                                                          jlong keydata) try {
    gpgme_ctx_t ctx = handle_to<gpgme_ctx_t>(context);
    gpgme_data_t data = handle_to<gpgme_data_t>(keydata);
    if (throw_if_null(env, {{ctx, "context"}, {data, "keydata"}}) || !rewind_buffers(env, {data})) return nullptr;
    return import_result(env, ctx, GPG_ERR_UNUSABLE_PUBKEY, import_keys(ctx, data));
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
