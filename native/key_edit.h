// The key-edit dialogue that changes a passphrase.
#ifndef GPGMEBRIDGE_KEY_EDIT_H
#define GPGMEBRIDGE_KEY_EDIT_H

#include "gpgmeutils.h"

// Answers the prompts of the key-edit dialogue that changes a passphrase; opaque is the data
// buffer that collects the engine's output. Logs each step to standard output; always returns 0.
GPGMEBRIDGE_EXPORT gpgme_error_t edit_fnc(void* opaque, gpgme_status_code_t status,
                                          const char* args, int fd);

// Copies the whole buffer, from its first byte, to standard output.
void flush_data(gpgme_data_t dh);

#endif
