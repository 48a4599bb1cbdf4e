// The key-edit callback driven directly: its answers, as records on a socket pair, and its
// transcript on standard output. Its step counter belongs to the process; ctest runs every test
// in a process of its own, and the tests that need a known counter bring it to 0 first.
#include "context_fixture.h"
#include "engine/key_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Step {
    std::vector<std::string> records;  // what reached the descriptor, one string per write
    std::string transcript;            // what went to standard output
    gpgme_error_t result;
};

Step edit_step(gpgme_data_t transcript, gpgme_status_code_t status, const char* args, bool valid_fd = true) {
    RecordPair pair;
    CapturedFd out(1);
    Step step;
    step.result = edit_fnc(transcript, status, args, valid_fd ? pair.writer() : -1);
    step.transcript = out.finish();
    step.records = pair.records();
    return step;
}

// Brings the step counter to 0: a prompt answered "passwd" has left it at 1.
void settle_counter(gpgme_data_t transcript) {
    if (edit_step(transcript, GPGME_STATUS_GET_LINE, "keyedit.prompt").records.at(0) == "passwd")
        edit_step(transcript, GPGME_STATUS_GET_LINE, "keyedit.prompt");
}

TEST(EditCallback, FirstPromptOfTheProcessAsksForTheChange) {
    DataPtr transcript = buffer();
    Step first = edit_step(transcript.get(), GPGME_STATUS_GET_LINE, "keyedit.prompt");
    EXPECT_EQ(first.records, (std::vector<std::string>{"passwd", "\n"}));
    Step second = edit_step(transcript.get(), GPGME_STATUS_GET_LINE, "keyedit.prompt");
    EXPECT_EQ(second.records, (std::vector<std::string>{"save", "\n"}));
}

TEST(EditCallback, AnswersFromItsTableAndLogsEachRequest) {
    DataPtr transcript = buffer("engine says hi\n");
    settle_counter(transcript.get());
    struct Case {
        gpgme_status_code_t status;
        const char* args;
        bool valid_fd;
        const char* answer;  // null: no answer
    };
    const Case cases[] = {
        {GPGME_STATUS_GET_LINE, "keyedit.prompt", false, nullptr},  // no descriptor: counter stays
        {GPGME_STATUS_GET_LINE, "keyedit.prompt", true, "passwd"},
        {GPGME_STATUS_GET_BOOL, "change_passwd.empty.okay", true, "N"},
        {GPGME_STATUS_GET_BOOL, "keyedit.save.okay", true, "Y"},
        {GPGME_STATUS_GET_LINE, "keygen.valid", true, "0"},
        {GPGME_STATUS_GET_BOOL, "keyedit.save.okay", false, nullptr},
        {GPGME_STATUS_GET_LINE, "keyedit.prompt.more", true, nullptr},  // longer than the entry
        {GPGME_STATUS_GET_LINE, "keyedit", true, nullptr},
        {GPGME_STATUS_GET_HIDDEN, "passphrase.enter", true, nullptr},
        {GPGME_STATUS_GOT_IT, "", true, nullptr},
        {GPGME_STATUS_GET_LINE, "keyedit.prompt", true, "save"},
        {GPGME_STATUS_GET_LINE, "keyedit.prompt", true, "passwd"},  // a third prompt
        {GPGME_STATUS_EOF, nullptr, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args ? c.args : "(null)") + (c.valid_fd ? "" : " without descriptor"));
        Step step = edit_step(transcript.get(), c.status, c.args, c.valid_fd);
        EXPECT_EQ(step.result, 0u);
        std::string expected = "[-- Response --]\nengine says hi\n[-- Code: " + std::to_string(c.status) +
                               ", " + (c.args ? c.args : "") + " --]\n";
        if (c.answer) {
            expected += std::string("[-- Command: ") + c.answer + " --]\n";
            EXPECT_EQ(step.records, (std::vector<std::string>{c.answer, "\n"}));
        } else {
            EXPECT_TRUE(step.records.empty());
        }
        EXPECT_EQ(step.transcript, expected);
    }
    // The third prompt left the counter at 1: the next dialogue starts by saving.
    EXPECT_EQ(edit_step(transcript.get(), GPGME_STATUS_GET_LINE, "keyedit.prompt").records.at(0), "save");
}

TEST(EditCallback, EmptyTranscriptBufferCopiesNothing) {
    DataPtr empty = buffer();
    Step step = edit_step(empty.get(), GPGME_STATUS_GET_LINE, "unknown.request");
    EXPECT_EQ(step.transcript, "[-- Response --]\n[-- Code: 49, unknown.request --]\n");
}

// A transcript longer than one copy chunk comes out whole, from its first byte, every time.
TEST(EditCallback, EachBlockCopiesTheWholeBufferFromItsStart) {
    std::string engine_output;
    for (int i = 0; i < 40; ++i) engine_output += "line " + std::to_string(i) + " of the engine's output\n";
    DataPtr transcript = buffer(engine_output);
    gpgme_data_seek(transcript.get(), 0, SEEK_END);
    for (int round = 0; round < 2; ++round) {
        Step step = edit_step(transcript.get(), GPGME_STATUS_GOT_IT, "");
        EXPECT_EQ(step.transcript, "[-- Response --]\n" + engine_output + "[-- Code: 51,  --]\n");
    }
}

}  // namespace
