// The signers of a context replaced by the keys of one call (key_handles.h) for one scope.
#ifndef GPGMEBRIDGE_SIGNERS_SCOPE_H
#define GPGMEBRIDGE_SIGNERS_SCOPE_H

#include "engine/key_handles.h"
#include "support/gpgmeutils.h"
#include "support/jni_guards.h"

#include <optional>
#include <vector>

// The signers of a context as they stand, each held by a reference of its own.
class ContextSigners {
public:
    explicit ContextSigners(gpgme_ctx_t ctx) {
        for (int i = 0; gpgme_key_t key = gpgme_signers_enum(ctx, i); ++i) {
            held_.emplace_back(key);
            keys_.push_back(key);
        }
    }
    const std::vector<gpgme_key_t>& keys() const { return keys_; }

private:
    std::vector<KeyPtr> held_;  // gpgme_signers_enum hands out references of their own
    std::vector<gpgme_key_t> keys_;
};

// Makes the given keys a context's signers until the scope ends, then puts the context's own
// signers back. An empty list leaves the context's signers alone.
class SignersScope {
public:
    SignersScope(gpgme_ctx_t ctx, const KeyHandles& keys) : ctx_(ctx) {
        if (keys.empty()) return;
        replaced_ = true;
        saved_.emplace(ctx_);
        gpgme_signers_clear(ctx_);
        for (gpgme_key_t key : keys.keys())
            if (key && !error_) error_ = gpgme_signers_add(ctx_, key);
    }
    ~SignersScope() {
        if (!replaced_) return;
        gpgme_signers_clear(ctx_);
        for (gpgme_key_t key : saved_->keys()) gpgme_signers_add(ctx_, key);
    }
    SignersScope(const SignersScope&) = delete;
    SignersScope& operator=(const SignersScope&) = delete;

    gpgme_error_t error() const { return error_; }

private:
    gpgme_ctx_t ctx_;
    bool replaced_ = false;
    std::optional<ContextSigners> saved_;
    gpgme_error_t error_ = 0;
};

#endif
