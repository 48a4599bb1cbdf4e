// The callbacks that the context operations hand to GPGME, exported so that they can be driven
// directly.
#ifndef GPGMEBRIDGE_CONTEXT_CALLBACKS_H
#define GPGMEBRIDGE_CONTEXT_CALLBACKS_H

#include "gpgmeutils.h"

// Answers a passphrase request by calling hook.passphraseCallback(uid_hint, passphrase_info, 0),
// hook being the GnuPGContext object of the running operation, and writes the answer and a
// newline to fd. Returns 0, GPG_ERR_CANCELED (null answer or a throwing method) or
// GPG_ERR_GENERAL (anything else).
GPGMEBRIDGE_EXPORT gpgme_error_t passphrase_cb(void* hook, const char* uid_hint,
                                               const char* passphrase_info, int prev_was_bad,
                                               int fd);

// Answers the prompts of the key-edit dialogue that changes a passphrase; opaque is the data
// buffer that collects the engine's output. Logs each step to standard output; always returns 0.
GPGMEBRIDGE_EXPORT gpgme_error_t edit_fnc(void* opaque, gpgme_status_code_t status,
                                          const char* args, int fd);

#endif
