// What the key operations share: a failure worded with what the operation was about, in front of
// the engine's own reason, so that a caller learns which of its requests the engine refused.
#ifndef GPGMEBRIDGE_KEY_OPERATION_H
#define GPGMEBRIDGE_KEY_OPERATION_H

#include "engine/operation_loop.h"

#include <string>

// The outcome with `about` in front of its reason when it failed; a success, or an empty
// `about`, stays as it is.
OperationOutcome described(OperationOutcome outcome, const std::string& about);

#endif
