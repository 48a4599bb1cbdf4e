// Imports whose whole result goes to Java as an ImportResult: from a buffer or from a keyserver.
#ifndef GPGMEBRIDGE_IMPORT_VALUES_H
#define GPGMEBRIDGE_IMPORT_VALUES_H

#include "gpgmeutils.h"

#include <functional>

// Runs the import that `start` begins on ctx and returns its result as an ImportResult. Raises
// for a failed operation, and with nothing_found when gpg found no key at all; null then.
jobject run_import(JNIEnv* env, gpgme_ctx_t ctx, gpg_err_code_t nothing_found,
                   const std::function<gpgme_error_t()>& start);

#endif
