// The passphrase callback that the context operations hand to GPGME, and the guard that
// installs it for the length of one native method.
#ifndef GPGMEBRIDGE_PASSPHRASE_CALLBACK_H
#define GPGMEBRIDGE_PASSPHRASE_CALLBACK_H

#include "support/gpgmeutils.h"

// Answers a passphrase request by calling hook.passphraseChars(uid_hint, passphrase_info) when
// the hook's class has it, else hook.passphraseCallback(uid_hint, passphrase_info, 0), hook
// being the GnuPGContext object of the running operation, and writes the answer as UTF-8 and a
// newline to fd. Returns 0, GPG_ERR_CANCELED (null answer, a throwing method, or an answer with
// a line feed, carriage return or NUL, which is never written: IllegalArgumentException
// pending) or GPG_ERR_GENERAL (anything else).
GPGMEBRIDGE_EXPORT gpgme_error_t passphrase_cb(void* hook, const char* uid_hint,
                                               const char* passphrase_info, int prev_was_bad,
                                               int fd);

// Routes the context's passphrase requests to self.passphraseCallback while the native method
// that made it runs. The hook is a local reference that dies when that method returns, so the
// callback is removed again on the way out, and the context's own pinentry mode comes back.
// GnuPG 2.x hands passphrase requests to the callback only in loopback mode.
class PassphraseHook {
public:
    // A null context is left for the operation to refuse: GPGME's pinentry-mode getter would
    // dereference it.
    PassphraseHook(gpgme_ctx_t ctx, jobject self);
    ~PassphraseHook();
    PassphraseHook(const PassphraseHook&) = delete;
    PassphraseHook& operator=(const PassphraseHook&) = delete;

private:
    gpgme_ctx_t ctx_;
    gpgme_pinentry_mode_t mode_;
};

#endif
