// The self-check of an import result against the import of exactly one key.
#ifndef GPGMEBRIDGE_IMPORT_CHECK_H
#define GPGMEBRIDGE_IMPORT_CHECK_H

#include "support/gpgmeutils.h"

// Compares an import result with what importing exactly one key should give, a public key when
// secret is 0, a secret key otherwise, each either new or already present, and writes one line to
// standard error for every expectation that is not met.
GPGMEBRIDGE_EXPORT void check_result(gpgme_import_result_t result, const char* fpr, int secret);

#endif
