// What a context adds to the signatures of one call: notations and policy URLs, and the sender.
// GPGME keeps both on the context, for every later operation; these scopes set them for one
// call and put the context's own back afterwards.
#ifndef GPGMEBRIDGE_SIGNING_SCOPE_H
#define GPGMEBRIDGE_SIGNING_SCOPE_H

#include <gpgme.h>

#include <optional>
#include <string>
#include <vector>

struct NotationText {
    std::string name;  // empty for a policy URL
    std::string value;
    gpgme_sig_notation_flags_t flags = 0;
};

// The context's notations replaced by the given ones until the scope ends. No notations leave
// the context's own in place.
class NotationScope {
public:
    NotationScope(gpgme_ctx_t ctx, const std::vector<NotationText>& notations) : ctx_(ctx) {
        if (notations.empty()) return;
        replaced_ = true;
        for (gpgme_sig_notation_t n = gpgme_sig_notation_get(ctx_); n; n = n->next)
            saved_.push_back({n->name ? n->name : "", n->value ? n->value : "", n->flags});
        error_ = install(notations);
    }
    ~NotationScope() {
        if (replaced_) install(saved_);
    }
    NotationScope(const NotationScope&) = delete;
    NotationScope& operator=(const NotationScope&) = delete;

    gpgme_error_t error() const { return error_; }

private:
    gpgme_error_t install(const std::vector<NotationText>& notations) {
        gpgme_sig_notation_clear(ctx_);
        for (const NotationText& n : notations) {
            const gpgme_error_t err = gpgme_sig_notation_add(ctx_, n.name.empty() ? nullptr : n.name.c_str(),
                                                             n.value.c_str(), n.flags);
            if (err) return err;
        }
        return 0;
    }

    gpgme_ctx_t ctx_;
    bool replaced_ = false;
    std::vector<NotationText> saved_;
    gpgme_error_t error_ = 0;
};

// The context's sender replaced by the given address until the scope ends; none leaves it alone.
class SenderScope {
public:
    SenderScope(gpgme_ctx_t ctx, const char* sender) : ctx_(ctx) {
        if (!sender) return;
        if (const char* own = gpgme_get_sender(ctx_)) saved_ = own;
        replaced_ = true;
        error_ = gpgme_set_sender(ctx_, sender);
    }
    ~SenderScope() {
        if (replaced_) gpgme_set_sender(ctx_, saved_ ? saved_->c_str() : nullptr);
    }
    SenderScope(const SenderScope&) = delete;
    SenderScope& operator=(const SenderScope&) = delete;

    gpgme_error_t error() const { return error_; }

private:
    gpgme_ctx_t ctx_;
    bool replaced_ = false;
    std::optional<std::string> saved_;
    gpgme_error_t error_ = 0;
};

// What one call adds to its signatures; empty leaves the context's own.
struct SignatureExtras {
    std::vector<NotationText> notations;
    const char* sender = nullptr;  // the context's sender for none
};

// The notations and sender of one call, on the context until the scope ends.
class CallSigning {
public:
    CallSigning(gpgme_ctx_t ctx, const SignatureExtras& extras)
        : notations_(ctx, extras.notations), sender_(ctx, extras.sender) {}
    gpgme_error_t error() const { return notations_.error() ? notations_.error() : sender_.error(); }

private:
    NotationScope notations_;
    SenderScope sender_;
};

#endif
