/*
 * Plays a key-edit dialogue from a prepared script. GPGME calls scripted_edit during the
 * interaction; for the three kinds of question it handles, it asks the EditScript for the answer
 * and writes that to the engine's descriptor. The script object carries the dialogue's progress,
 * so a used one does not start over. After the operation, run_edit_script looks for a prompt that
 * got no answer and words the failure with it.
 */
#include "engine/edit_script.h"

#include "engine/engine_line.h"
#include "engine/key_operation.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

#include <cstring>
#include <utility>

EditScript::EditScript(std::vector<std::string> commands, const std::vector<std::string>& prompts,
                       const std::vector<std::string>& replies)
    : commands_(std::move(commands)) {
    // A prompt listed twice collects both replies in order; entries beyond the shorter of the two
    // lists are dropped.
    for (size_t i = 0; i < prompts.size() && i < replies.size(); ++i) replies_[prompts[i]].push_back(replies[i]);
}

bool EditScript::answer(const std::string& prompt, std::string& answer) {
    if (prompt == "keyedit.prompt") {
        if (next_ < commands_.size()) {
            answer = commands_[next_++];
            return true;
        }
        if (!saved_) {
            answer = "save";
            saved_ = true;
            return true;
        }
    } else if (auto it = replies_.find(prompt); it != replies_.end()) {
        size_t& times = asked_[prompt];
        // With replies a and b, the counts 0, 1 and 2 give a, b and b. The list is never empty,
        // since the constructor creates an entry only to append to it.
        answer = it->second[times < it->second.size() ? times : it->second.size() - 1];
        ++times;
        return true;
    }
    // Reached by an unknown prompt and by a main prompt that returns after "save".
    astray_ = prompt;
    return false;
}

namespace {

gpgme_error_t scripted_edit(void* opaque, const char* keyword, const char* args, int fd) {
    EditScript& script = *static_cast<EditScript*>(opaque);
    if (keyword == nullptr || fd < 0) return 0;  // a status line, not a question
    if (std::strcmp(keyword, "GET_LINE") != 0 && std::strcmp(keyword, "GET_BOOL") != 0 &&
        std::strcmp(keyword, "GET_HIDDEN") != 0)
        return 0;
    std::string answer;
    if (!script.answer(args ? args : "", answer)) return GPG_ERR_GENERAL;
    answer += '\n';
    return write_fully(fd, answer.data(), answer.size()) ? 0 : gpg_error_from_syserror();
}

}  // namespace

OperationOutcome run_edit_script(gpgme_ctx_t ctx, gpgme_key_t key, EditScript& script) {
    gpgme_data_t made = nullptr;
    if (const gpgme_error_t err = gpgme_data_new(&made)) return {err, {}, {}};
    DataPtr transcript(made);  // the dialogue's screen output, which nobody reads
    OperationOutcome outcome = run_operation(ctx, completion::none, [&] {
        return gpgme_op_interact_start(ctx, key, 0, gpgme_edge<scripted_edit>, &script, transcript.get());
    });
    if (script.astray().empty()) return outcome;
    // A stray prompt counts as a failure even if the operation itself reported success.
    if (outcome.err == 0) outcome.err = GPG_ERR_GENERAL;
    return described(std::move(outcome),
                     "the key-edit dialogue asked \"" + script.astray() + "\", which the script does not answer");
}
