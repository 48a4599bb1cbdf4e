// Failure injection for GPGME calls the library makes. The test binary defines these GPGME
// functions itself and exports them, so the library's calls bind here first; each forwards to
// GPGME unless a test has asked it to fail.
#ifndef GPGMEBRIDGE_GPGME_FAULTS_H
#define GPGMEBRIDGE_GPGME_FAULTS_H

#include <gpgme.h>

namespace faults {
// The error the next gpgme_new returns instead of making a context; 0 forwards to GPGME.
extern gpgme_error_t gpgme_new_error;
// When true, the next gpgme_op_import_result reports no result.
extern bool no_import_result;
}  // namespace faults

#endif
