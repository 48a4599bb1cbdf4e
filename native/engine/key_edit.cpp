// The key-edit dialogue that changes a passphrase: answers each prompt and keeps a transcript
// on standard output.
#include "engine/key_edit.h"

#include "engine/engine_line.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// One passphrase-change dialogue: its transcript buffer and its own step, so that dialogues
// running at the same time on other threads cannot answer each other's prompts.
struct EditSession {
    gpgme_data_t transcript;
    int step = 0;
};

// Copies the whole buffer, from its first byte, to standard output.
void flush_data(gpgme_data_t dh) {
    char buf[100];
    gpgme_data_seek(dh, 0, SEEK_SET);
    ssize_t n;
    while ((n = gpgme_data_read(dh, buf, sizeof buf)) > 0)
        std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
}

// The answer to a key-edit request, or null for none. Key-edit prompts alternate between asking
// for the change and saving it; flip_step reports the step before it flips it.
template <typename FlipStep>
const char* edit_answer(const char* request, FlipStep flip_step) {
    if (std::strcmp(request, "keyedit.prompt") == 0) return flip_step() == 0 ? "passwd" : "save";
    if (std::strcmp(request, "keyedit.save.okay") == 0) return "Y";
    if (std::strcmp(request, "keygen.valid") == 0) return "0";
    if (std::strcmp(request, "change_passwd.empty.okay") == 0) return "N";
    return nullptr;
}

template <typename FlipStep>
gpgme_error_t edit_step(gpgme_data_t transcript, FlipStep flip_step, gpgme_status_code_t status,
                        const char* args, int fd) {
    const char* text = args ? args : "";
    std::fputs("[-- Response --]\n", stdout);
    flush_data(transcript);
    std::printf("[-- Code: %i, %s --]\n", static_cast<int>(status), text);
    const char* answer = fd >= 0 && args ? edit_answer(args, flip_step) : nullptr;
    if (answer) std::printf("[-- Command: %s --]\n", answer);
    // Out before the engine gets the answer, so that the transcript stays in order with what
    // the virtual machine prints.
    std::fflush(stdout);
    if (answer) {
        // The text and its newline go as two writes; neither result changes the dialogue.
        (void)write_fully(fd, answer, std::strlen(answer));
        (void)write_fully(fd, "\n", 1);
    }
    return 0;
}

// edit_fnc for one dialogue: opaque is its EditSession.
gpgme_error_t edit_session_fnc(void* opaque, gpgme_status_code_t status, const char* args, int fd) {
    EditSession* session = static_cast<EditSession*>(opaque);
    return edit_step(session->transcript, [session] {
        const int before = session->step;
        session->step ^= 1;
        return before;
    }, status, args, fd);
}

}  // namespace

gpgme_error_t edit_fnc(void* opaque, gpgme_status_code_t status, const char* args, int fd) {
    static std::atomic<int> switcher{0};
    return edit_step(static_cast<gpgme_data_t>(opaque), [] { return switcher.fetch_xor(1); }, status, args, fd);
}

OperationOutcome change_passphrase_by_edit(gpgme_ctx_t ctx, gpgme_key_t key) {
    gpgme_data_t made = nullptr;
    if (const gpgme_error_t err = gpgme_data_new(&made)) return {err, {}, {}};
    DataPtr transcript(made);
    EditSession session{transcript.get()};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    OperationOutcome outcome = run_operation(ctx, completion::none, [&] {
        return gpgme_op_edit_start(ctx, key, gpgme_edge<edit_session_fnc>, &session, transcript.get());
    });
#pragma GCC diagnostic pop
    if (outcome.err != 0) return outcome;
    std::fputs("[-- Last response --]\n", stdout);
    flush_data(transcript.get());
    std::fflush(stdout);
    return outcome;
}
