// Keys into and out of the keyring: the import of a key block and the export of the keys that
// match a list of patterns.
#ifndef GPGMEBRIDGE_KEY_TRANSFER_H
#define GPGMEBRIDGE_KEY_TRANSFER_H

#include "engine/operation_loop.h"

#include <gpgme.h>

// Imports the keys in data; GPGME's import result then describes them.
OperationOutcome import_keys(gpgme_ctx_t ctx, gpgme_data_t data);

// Exports the keys matching patterns (a null-terminated list; null for every key) in GPGME's
// mode into data (null for the extern mode, which sends them to the keyserver).
OperationOutcome export_keys(gpgme_ctx_t ctx, const char* patterns[], gpgme_export_mode_t mode, gpgme_data_t data);

#endif
