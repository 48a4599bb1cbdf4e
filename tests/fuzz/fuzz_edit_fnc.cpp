// Fuzzes the key-edit callback with arbitrary requests: any status code, any request text (or
// none), a valid or negative descriptor, and a transcript buffer of arbitrary bytes. The
// transcript on standard output and the answers on the descriptor are checked exactly against
// a model of the dialogue, including the process-wide alternation of "passwd" and "save".
#include "contents.h"
#include "engine/key_edit.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_stdout = -1;   // memory file standing in for standard output
int g_answers = -1;  // memory file standing in for the engine's descriptor
int g_model_switcher = 0;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "edit_fnc: %s\n", what.c_str());
    std::abort();
}

void reset(int fd) {
    ftruncate(fd, 0);
    lseek(fd, 0, SEEK_SET);
}

const char* model_answer(const char* request) {
    if (std::strcmp(request, "keyedit.prompt") == 0) return (g_model_switcher ^= 1) ? "passwd" : "save";
    if (std::strcmp(request, "keyedit.save.okay") == 0) return "Y";
    if (std::strcmp(request, "keygen.valid") == 0) return "0";
    if (std::strcmp(request, "change_passwd.empty.okay") == 0) return "N";
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gpgme_check_version(nullptr);
    g_stdout = memfd_create("transcript", 0);
    g_answers = memfd_create("answers", 0);
    if (g_stdout < 0 || g_answers < 0) return 1;
    std::fflush(stdout);
    dup2(g_stdout, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    static const char* const requests[] = {"keyedit.prompt", "keyedit.save.okay", "keygen.valid",
                                           "change_passwd.empty.okay", "keyedit.prompt ", "keyedit",
                                           "passphrase.enter", ""};
    // GPGME passes only its own status codes; the enumeration's range is 0..127.
    const int status = fdp.ConsumeIntegralInRange(0, 127);
    const int which = fdp.ConsumeIntegralInRange(0, 9);
    std::string request = which < 8 ? requests[which] : fdp.ConsumeRandomLengthString(200);
    request = request.c_str();  // the callback sees a NUL-terminated text
    const bool valid_fd = fdp.ConsumeBool();
    const std::string transcript = fdp.ConsumeRemainingBytesAsString();

    gpgme_data_t dh = nullptr;
    if (gpgme_data_new_from_mem(&dh, transcript.data(), transcript.size(), 1) != 0) fail("no buffer");
    gpgme_data_seek(dh, static_cast<off_t>(transcript.size() / 2), SEEK_SET);  // anywhere

    reset(g_stdout);
    reset(g_answers);
    const gpgme_error_t err = edit_fnc(dh, static_cast<gpgme_status_code_t>(status), request.c_str(),
                                       valid_fd ? g_answers : -1);
    std::fflush(stdout);
    gpgme_data_release(dh);
    if (err != 0) fail("the callback returned an error");

    const char* answer = valid_fd ? model_answer(request.c_str()) : nullptr;
    std::string expected = "[-- Response --]\n" + transcript + "[-- Code: " + std::to_string(status) + ", " +
                           request + " --]\n";
    if (answer) expected += std::string("[-- Command: ") + answer + " --]\n";
    if (descriptor_contents(g_stdout) != expected) fail("transcript differs for request \"" + request + "\"");
    if (descriptor_contents(g_answers) != (answer ? std::string(answer) + "\n" : std::string()))
        fail("answer differs for request \"" + request + "\"");
    return 0;
}
