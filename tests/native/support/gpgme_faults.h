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

// A callback the library hands to GPGME that runs with every allocation failing
// (StarvedAllocations) while `starved` names it; GPGME gets the callback's answer.
enum class Callback { none, io_add, status, interact };
extern Callback starved;
// The first non-zero answer of the starved callback since `starved` was set; 0 for none.
extern gpgme_error_t starved_answer;
// The allocations the starved callback attempted (and that failed) since `starved` was set.
extern int starved_allocations;
}  // namespace faults

#endif
