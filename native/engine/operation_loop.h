// Runs GPGME operations on the bridge's own event loop instead of GPGME's private one.
//
// GPGME 1.18's private loop polls the pipe into the engine for POLLOUT only. When the engine
// dies while that pipe is full, poll reports POLLERR at once on every round, the write handler
// never runs, the descriptor is never closed, and the loop spins forever at full CPU with the
// context locked. This loop hands every readiness, error and hang-up to GPGME's handler, which
// then meets EPIPE or end of file and closes the descriptor, so the operation ends. The loop also
// ends an operation on request from another thread and at a per-context time limit, and keeps
// the engine's own account of a failure (its ERROR, FAILURE and IMPORT_PROBLEM status lines).
#ifndef GPGMEBRIDGE_OPERATION_LOOP_H
#define GPGMEBRIDGE_OPERATION_LOOP_H

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "engine/recipient_lines.h"
#include "engine/signer_lines.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The status keyword whose arrival proves that an operation ran to its end, or null for an
// operation that has no such line (its output may legitimately be empty).
namespace completion {
inline constexpr const char* encrypt = "END_ENCRYPTION";
inline constexpr const char* decrypt = "END_DECRYPTION";
inline constexpr const char* sign = "SIG_CREATED";
inline constexpr const char* import = "IMPORT_RES";
inline constexpr const char* genkey = "KEY_CREATED";
inline constexpr const char* none = nullptr;
}  // namespace completion

struct OperationOutcome {
    OperationOutcome() = default;
    OperationOutcome(gpgme_error_t e, std::string why, std::string said)
        : err(e), reason(std::move(why)), engine_said(std::move(said)) {}

    gpgme_error_t err = 0;
    std::string reason;       // the engine's status lines on the failure, and how the loop ended
    std::string engine_said;  // the failure lines of the engine's diagnostics
    gpgme_error_t failure = 0;  // the error value of the engine's first FAILURE status line
    std::vector<SignerLine> signers;  // what the status lines said of each signature verified
    RecipientLines recipients;        // what they said of the recipients of a decrypted message
};

// Starts the operation with `start` (a gpgme_op_*_start call on ctx) and runs it to its end on
// the calling thread. An engine that ended without the completion line fails the operation,
// even where GPGME reports success.
OperationOutcome run_operation(gpgme_ctx_t ctx, const char* completion_keyword,
                               const std::function<gpgme_error_t()>& start);

// Runs an operation that GPGME drives on its own loop whatever the context's I/O callbacks
// (gpgme_op_receive_keys in GPGME 1.18, even in its _start form), with the bridge's account of
// the engine's status lines and cancellation, but no time limit: `operation` is the whole
// synchronous call.
OperationOutcome run_synchronous_operation(gpgme_ctx_t ctx, const char* completion_keyword,
                                           const std::function<gpgme_error_t()>& operation);

// Runs a key listing that `start` begins (a gpgme_op_keylist_*_start call on ctx) to its end
// like any other operation, under the context's time limit and cancellation; the listed keys
// are appended to keys in the engine's order.
OperationOutcome run_key_listing(gpgme_ctx_t ctx, const std::function<gpgme_error_t()>& start,
                                 std::vector<KeyPtr>& keys);

// Raises a GnuPGException for a failed outcome, by the usual rule, and hands the engine's
// reason to the exception. Reports whether it raised.
bool raise_outcome(JNIEnv* env, const OperationOutcome& outcome);

// Whether the operation running on the calling thread was cancelled or ran out of its time
// limit. A callback that calls into Java (a stream, a passphrase provider) asks between two
// calls and fails when it should end, so that the operation ends as soon as Java returns.
bool operation_should_end() noexcept;

// Marks a call into the caller's code (a stream, a passphrase provider, a listener) on the
// thread of a running operation, for the scope's length: a cancel, or a time limit that passes,
// meanwhile cuts the engine's pipes at once, so the engine ends while that code still runs and
// the operation ends as soon as it returns. Ask operation_should_end() after making the scope,
// and make no call into Java when it says so: a request that came just before is seen there.
class CallerCode {
public:
    CallerCode() noexcept;
    ~CallerCode();
    CallerCode(const CallerCode&) = delete;
    CallerCode& operator=(const CallerCode&) = delete;

private:
    std::atomic<int>* depth_;  // the operation's count of such calls; null outside an operation
};

// Ends the operation running on ctx from any thread. Reports whether one was running.
bool cancel_operation(gpgme_ctx_t ctx);

// Limits every later operation on ctx to the given milliseconds; 0 removes the limit.
void set_time_limit(gpgme_ctx_t ctx, long long millis);

// Drops what the loop keeps for ctx; called when the context is released.
void forget_context(gpgme_ctx_t ctx);

#endif
