// The key-edit dialogue that changes a passphrase, with its transcript on standard output.
#ifndef GPGMEBRIDGE_KEY_EDIT_H
#define GPGMEBRIDGE_KEY_EDIT_H

#include "engine/operation_loop.h"
#include "support/gpgmeutils.h"

// Answers the prompts of the key-edit dialogue that changes a passphrase; opaque is the data
// buffer that collects the engine's output. Logs each step to standard output; always returns 0.
// Its step between asking for the change and saving it is shared by every dialogue that goes
// through this function; the library's own passphrase change uses edit_session_fnc instead.
GPGMEBRIDGE_EXPORT gpgme_error_t edit_fnc(void* opaque, gpgme_status_code_t status,
                                          const char* args, int fd);

// Changes the key's passphrase through the key-edit dialogue (edit_session_fnc), the passphrases
// going through the context's passphrase callback. Each step of the dialogue is logged to standard
// output as it comes, and after a dialogue that succeeded the whole transcript once more.
OperationOutcome change_passphrase_by_edit(gpgme_ctx_t ctx, gpgme_key_t key);

#endif
