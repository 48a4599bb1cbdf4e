/*
 * Only failures are reworded: about "certification" with reason "X" gives "certification; X".
 */
#include "engine/key_operation.h"

OperationOutcome described(OperationOutcome outcome, const std::string& about) {
    if (outcome.err != 0 && !about.empty())
        outcome.reason = about + (outcome.reason.empty() ? "" : "; " + outcome.reason);
    return outcome;
}
