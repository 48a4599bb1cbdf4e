// What every native that changes a key starts with: the context, the key, and the passphrase hook
// of the answering object for the native's length.
#ifndef GPGMEBRIDGE_KEY_CALL_H
#define GPGMEBRIDGE_KEY_CALL_H

#include "engine/passphrase_callback.h"
#include "support/gpgmeutils.h"

#include <optional>

// How a native takes a 0 context: handed to GPGME, which refuses it with GPG_ERR_INV_VALUE (the
// first key-management natives), or refused with a NullPointerException naming "context".
enum class NullContext { to_gpgme, refused };

// The context and key handles of one call. A 0 key is refused with the bare GPG_ERR_INV_VALUE,
// since GPGME dereferences it; ok() is false with that exception (or the context's) pending. When
// the handles pass, the passphrase requests of the call go to `answers` until the call ends.
class KeyCall {
public:
    KeyCall(JNIEnv* env, jobject answers, jlong context, jlong key, NullContext null = NullContext::to_gpgme)
        : ctx_(handle_to<gpgme_ctx_t>(context)), key_(handle_to<gpgme_key_t>(key)) {
        if (null == NullContext::refused && throw_if_null(env, ctx_, "context")) return;
        if (throw_if_null_key(env, key_)) return;
        hook_.emplace(ctx_, answers);
    }

    bool ok() const { return hook_.has_value(); }
    gpgme_ctx_t ctx() const { return ctx_; }
    gpgme_key_t key() const { return key_; }

private:
    gpgme_ctx_t ctx_;
    gpgme_key_t key_;
    std::optional<PassphraseHook> hook_;
};

#endif
