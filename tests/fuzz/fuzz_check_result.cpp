// Fuzzes check_result with arbitrary import results: every counter, a status list of any
// length with arbitrary fingerprints (or none), results and status flags, any expected
// fingerprint and either kind of import. Everything it writes goes to a memory file, and every
// line must be one of its own messages.
#include "contents.h"
#include "engine/import_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int g_capture = -1;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "check_result: %s\n", what.c_str());
    std::abort();
}

bool known_line(const std::string& line) {
    static const char* const prefixes[] = {
        "Unexpected number of ", "Unexpected fingerprint ", "Unexpected fingerprint on second status ",
        "Unexpected status result ", "Unexpected status ", "### ignored due to gpg 1.3.4 problems"};
    for (const char* p : prefixes)
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

// A fingerprint text without newlines, so that the written lines can be told apart.
std::string text(FuzzedDataProvider& fdp) {
    std::string t = fdp.ConsumeRandomLengthString(64);
    for (char& c : t)
        if (c == '\n') c = 'n';
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gpgme_check_version(nullptr);
    g_capture = memfd_create("check_result", 0);
    return g_capture < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    _gpgme_op_import_result r{};
    int* counters[] = {&r.considered,      &r.no_user_id,      &r.imported,         &r.imported_rsa,
                       &r.unchanged,       &r.new_user_ids,    &r.new_sub_keys,     &r.new_signatures,
                       &r.new_revocations, &r.secret_read,     &r.secret_imported,  &r.secret_unchanged,
                       &r.skipped_new_keys, &r.not_imported};
    for (int* c : counters) *c = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange(-1, 3) : fdp.ConsumeIntegral<int>();

    const std::string expected = text(fdp);
    const size_t entries = fdp.ConsumeIntegralInRange<size_t>(0, 5);
    std::vector<std::unique_ptr<_gpgme_import_status>> statuses;
    std::vector<std::string> fprs(entries);
    for (size_t i = 0; i < entries; ++i) {
        auto s = std::make_unique<_gpgme_import_status>();
        const int which = fdp.ConsumeIntegralInRange(0, 3);
        fprs[i] = which == 0 ? expected : text(fdp);
        s->fpr = which == 3 ? nullptr : fprs[i].data();
        s->result = fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegral<gpgme_error_t>();
        s->status =
            fdp.ConsumeBool() ? fdp.PickValueInArray({0u, 1u, 4u, 16u, 17u, 8u}) : fdp.ConsumeIntegral<unsigned>();
        if (!statuses.empty()) statuses.back()->next = s.get();
        statuses.push_back(std::move(s));
    }
    r.imports = statuses.empty() ? nullptr : statuses.front().get();
    const int secret = fdp.ConsumeBool() ? 0 : fdp.ConsumeIntegral<int>();

    // Standard error goes to the memory file for the call.
    std::fflush(stderr);
    ftruncate(g_capture, 0);
    lseek(g_capture, 0, SEEK_SET);
    const int saved = dup(2);
    dup2(g_capture, 2);
    check_result(&r, expected.c_str(), secret);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);

    const std::string out = descriptor_contents(g_capture);

    if (!out.empty() && out.back() != '\n') fail("output does not end in a newline");
    size_t start = 0;
    int lines = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end - start);
        if (!known_line(line)) fail("unknown line: " + line);
        start = end + 1;
        ++lines;
    }
    // 18 tests, each at most one line, one of which may add a second.
    if (lines > 19) fail("too many lines");

    // A nominal new public key writes nothing: the check itself must not cry wolf.
    if (secret == 0 && r.considered == 1 && r.imported == 1 && entries == 1 && statuses[0]->fpr &&
        expected == statuses[0]->fpr && statuses[0]->result == 0 && statuses[0]->status == 1 &&
        r.no_user_id == 0 && r.imported_rsa == 0 && r.unchanged == 0 && r.new_user_ids == 0 &&
        r.new_sub_keys == 0 && r.new_signatures == 0 && r.new_revocations == 0 && r.secret_read == 0 &&
        r.secret_imported == 0 && r.secret_unchanged == 0 && r.not_imported == 0 && !out.empty())
        fail("a nominal import was reported: " + out);
    return 0;
}
