// Key-edit dialogues answered from a script, for what GPGME has no operation of its own for
// (owner trust, revocation and the like).
#ifndef GPGMEBRIDGE_EDIT_SCRIPT_H
#define GPGMEBRIDGE_EDIT_SCRIPT_H

#include "engine/operation_loop.h"

#include <gpgme.h>

#include <map>
#include <string>
#include <vector>

// The answers of one dialogue: the commands go to the main prompt in order, followed by "save";
// every other prompt is answered from the replies, where a prompt with several replies gets them
// in order and then the last again.
class EditScript {
public:
    // prompts and replies are parallel: the i-th reply answers the i-th prompt.
    EditScript(std::vector<std::string> commands, const std::vector<std::string>& prompts,
               const std::vector<std::string>& replies);

    // The answer to one prompt, or false when the script does not know the prompt or the main
    // prompt keeps coming back after "save": the prompt is then kept as where it went astray.
    bool answer(const std::string& prompt, std::string& answer);
    const std::string& astray() const { return astray_; }

private:
    std::vector<std::string> commands_;
    std::map<std::string, std::vector<std::string>> replies_;
    std::map<std::string, size_t> asked_;
    size_t next_ = 0;
    bool saved_ = false;
    std::string astray_;
};

// Runs the dialogue on key with GPGME's interactive key edit. A prompt the script does not answer
// ends the dialogue and fails the outcome with that prompt named, so that a dialogue that went
// astray never answers questions it was not written for.
OperationOutcome run_edit_script(gpgme_ctx_t ctx, gpgme_key_t key, EditScript& script);

#endif
