// The key-edit dialogue that changes a passphrase: answers each prompt and keeps a transcript
// on standard output.
#include "key_edit.h"

#include "engine_line.h"

#include <atomic>
#include <cstdio>
#include <cstring>

void flush_data(gpgme_data_t dh) {
    char buf[100];
    gpgme_data_seek(dh, 0, SEEK_SET);
    ssize_t n;
    while ((n = gpgme_data_read(dh, buf, sizeof buf)) > 0)
        std::fwrite(buf, 1, static_cast<size_t>(n), stdout);
}

namespace {
// The answer to a key-edit request, or null for none. Key-edit prompts alternate between asking
// for the change and saving it; the step counter is shared by every dialogue of the process.
const char* edit_answer(const char* request) {
    static std::atomic<int> switcher{0};
    if (std::strcmp(request, "keyedit.prompt") == 0)
        return switcher.fetch_xor(1) == 0 ? "passwd" : "save";
    if (std::strcmp(request, "keyedit.save.okay") == 0) return "Y";
    if (std::strcmp(request, "keygen.valid") == 0) return "0";
    if (std::strcmp(request, "change_passwd.empty.okay") == 0) return "N";
    return nullptr;
}
}  // namespace

gpgme_error_t edit_fnc(void* opaque, gpgme_status_code_t status, const char* args, int fd) {
    const char* text = args ? args : "";
    std::fputs("[-- Response --]\n", stdout);
    flush_data(static_cast<gpgme_data_t>(opaque));
    std::printf("[-- Code: %i, %s --]\n", static_cast<int>(status), text);
    const char* answer = fd >= 0 && args ? edit_answer(args) : nullptr;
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
