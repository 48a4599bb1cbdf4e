// A full disk under the engine's home directory, found where the engine's own error has lost
// its cause: gpg and its agent report a key file they could not write for want of space as an
// "Unknown system error" (an error value without its errno).
#ifndef GPGMEBRIDGE_HOME_SPACE_H
#define GPGMEBRIDGE_HOME_SPACE_H

#include "support/gpgmeutils.h"

#include <string>

// Whether err is a system error that names no errno.
bool is_unknown_system_error(gpgme_error_t err);

// Why the home directory of ctx's OpenPGP engine can take no more data ("the file system of
// the home directory DIR is full: N bytes free"), or empty when it has room or cannot be read.
std::string full_home_reason(gpgme_ctx_t ctx);

#endif
