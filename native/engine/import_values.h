// Imports whose whole result goes to Java as an ImportResult: from a buffer or from a keyserver.
#ifndef GPGMEBRIDGE_IMPORT_VALUES_H
#define GPGMEBRIDGE_IMPORT_VALUES_H

#include "support/gpgmeutils.h"
#include "engine/operation_loop.h"

// The result of the import that just ran on ctx, with its outcome, as an ImportResult. Raises
// for a failed outcome, and with nothing_found when gpg found no key at all; null then.
jobject import_result(JNIEnv* env, gpgme_ctx_t ctx, gpg_err_code_t nothing_found, const OperationOutcome& outcome);

#endif
