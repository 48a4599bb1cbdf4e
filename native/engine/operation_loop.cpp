#include "engine/operation_loop.h"

#include "engine/home_space.h"
#include "support/jni_guards.h"
#include "support/native_edge.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Loop;

struct Watch {
    int fd;
    int dir;  // 1: GPGME reads from fd, 0: GPGME writes to it
    gpgme_io_cb_t fnc;
    void* fnc_data;
    Loop* loop;
    bool live = true;
};

// The descriptors GPGME holds to the engine of one operation, which another thread may cut off
// while the operation's thread runs the caller's code: each is replaced by /dev/null (dup3, so
// that its number stays GPGME's), the engine loses its pipes and ends, and GPGME's handlers meet
// the end of the data once the thread is back. GPGME takes a descriptor's watch away before it
// closes the descriptor, and a descriptor is also checked to be the file it was, so no number
// that GPGME has given back is ever touched.
class EngineLink {
public:
    void add(int fd) noexcept {
        struct stat st;
        if (fstat(fd, &st) != 0) return;
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ < kMax) fds_[count_++] = Linked{fd, st.st_dev, st.st_ino};
    }
    void remove(int fd) noexcept {
        std::lock_guard<std::mutex> guard(lock_);
        for (size_t i = 0; i < count_; ++i) {
            if (fds_[i].fd == fd) {
                fds_[i] = fds_[--count_];
                return;
            }
        }
    }
    void cut() noexcept {
        std::lock_guard<std::mutex> guard(lock_);
        if (cut_) return;
        cut_ = true;
        const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null_fd < 0) return;
        for (size_t i = 0; i < count_; ++i) {
            struct stat st;
            if (fstat(fds_[i].fd, &st) == 0 && st.st_dev == fds_[i].dev && st.st_ino == fds_[i].ino)
                dup3(null_fd, fds_[i].fd, O_CLOEXEC);
        }
        close(null_fd);
    }

private:
    struct Linked {
        int fd;
        dev_t dev;
        ino_t ino;
    };
    static constexpr size_t kMax = 16;  // an operation registers three to six
    mutable std::mutex lock_;
    Linked fds_[kMax] = {};
    size_t count_ = 0;
    bool cut_ = false;
};

// One running operation: the descriptors GPGME registered, its end, and what the engine said.
class Loop {
public:
    explicit Loop(const char* completion) : completion_(completion) { prepare_watches(); }
    ~Loop() {
        if (wake_fd >= 0) close(wake_fd);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The registered descriptors; a Watch* is GPGME's tag, so entries never move.
    std::list<Watch> watches;

    // Registers a descriptor without allocating: GPGME 1.18 keeps a dangling tag after a
    // registration that failed and touches it in the context's next operation, so registering
    // takes a spare entry made beforehand. Null when none is left.
    Watch* add_watch(const Watch& w) {
        if (spare_.empty()) return nullptr;
        watches.splice(watches.end(), spare_, spare_.begin());
        watches.back() = w;
        return &watches.back();
    }

    // Before each round of polling, when GPGME holds no tag of a removed entry: puts the removed
    // entries aside for reuse and makes spares up to kSpare. Throws std::bad_alloc.
    void prepare_watches() {
        for (auto it = watches.begin(); it != watches.end();) {
            auto next = std::next(it);
            if (!it->live) spare_.splice(spare_.end(), watches, it);
            it = next;
        }
        while (spare_.size() < kSpare) spare_.emplace_back();
    }
    bool done = false;
    gpgme_error_t done_err = 0;
    bool completed = false;
    bool refused = false;  // the engine reported a failure of its own
    gpgme_error_t failure = 0;  // the error value of the engine's first FAILURE line
    std::string reason;
    std::atomic<bool> cancel_requested{false};
    std::atomic<int> in_caller_code{0};  // calls into the caller's code under way on the operation's thread
    EngineLink link;
    int wake_fd = -1;  // closed with the loop, on every path out of the operation
    long long limit_ms = 0;  // 0: no time limit
    Clock::time_point deadline;

    // CANCELED once the operation was asked to end, TIMEOUT once it ran out of time, else 0;
    // the first answer other than 0 stays, with its reason. Called on the operation's thread.
    gpgme_error_t end_due() {
        if (end_err_ != 0) return end_err_;
        if (cancel_requested.load()) {
            end_err_ = gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_CANCELED);
            add_reason("cancelled while the engine was running");
        } else if (limit_ms > 0 && Clock::now() >= deadline) {
            end_err_ = gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_TIMEOUT);
            add_reason("the engine did not finish within " + std::to_string(limit_ms) + " ms");
        }
        return end_err_;
    }
    gpgme_error_t end_err() const { return end_err_; }

    SignerLines signers;
    RecipientLines recipients;
    std::vector<KeyPtr>* keys = nullptr;  // where a listing's keys go; null for other operations
    bool out_of_memory = false;

    void on_status(const char* keyword, const char* args) {
        if (completion_ != nullptr && std::strcmp(keyword, completion_) == 0) completed = true;
        signers.on_status(keyword, args ? args : "");
        recipients.on_status(keyword, args ? args : "");
        static const char* const kRefusals[] = {"ERROR", "FAILURE", "DECRYPTION_FAILED", "KEY_NOT_CREATED",
                                                "INV_RECP", "INV_SGNR", "NO_RECP", "NO_SECKEY", "NODATA",
                                                "BAD_PASSPHRASE", "MISSING_PASSPHRASE", "IMPORT_PROBLEM"};
        for (const char* refusal : kRefusals)
            if (std::strcmp(keyword, refusal) == 0) refused = true;
        if (std::strcmp(keyword, "ERROR") == 0 || std::strcmp(keyword, "FAILURE") == 0) {
            add_located_error(keyword, args);
        } else if (std::strcmp(keyword, "IMPORT_PROBLEM") == 0) {
            add_import_problem(args);
        }
    }
    bool expects_completion() const { return completion_ != nullptr; }
    const char* completion() const { return completion_; }

    void add_reason(const std::string& text) {
        if (!reason.empty()) reason += "; ";
        reason += text;
    }

private:
    // "<location> <error value>" becomes "<KEYWORD> <location>: <GPGME text of the value>".
    void add_located_error(const char* keyword, const char* args) {
        std::string text(args ? args : "");
        std::string where = text;
        std::string detail;
        const size_t blank = text.find(' ');
        if (blank != std::string::npos) {
            where = text.substr(0, blank);
            char* end = nullptr;
            const unsigned long value = std::strtoul(text.c_str() + blank + 1, &end, 10);
            if (end != text.c_str() + blank + 1 && value != 0) {
                if (failure == 0 && std::strcmp(keyword, "FAILURE") == 0) failure = static_cast<gpgme_error_t>(value);
                char buf[256];
                gpgme_strerror_r(static_cast<gpgme_error_t>(value), buf, sizeof buf);
                buf[sizeof buf - 1] = '\0';
                detail = buf;
            } else {
                detail = text.substr(blank + 1);
            }
        }
        add_reason(std::string(keyword) + " " + where + (detail.empty() ? "" : ": " + detail));
    }

    void add_import_problem(const char* args) {
        static const char* const kProblems[] = {"no specific reason", "invalid certificate",
                                                "issuer certificate missing",
                                                "certificate chain too long",
                                                "error storing certificate"};
        const int code = args ? std::atoi(args) : 0;
        const char* what = code >= 0 && code < 5 ? kProblems[code] : "unknown problem";
        const char* fpr = args ? std::strchr(args, ' ') : nullptr;
        add_reason(std::string("IMPORT_PROBLEM: ") + what + (fpr ? std::string(" (key") + fpr + ")" : ""));
    }

    const char* completion_;
    gpgme_error_t end_err_ = 0;
    // More than a round of GPGME's handlers registers (the engine's status, command and data
    // descriptors).
    static constexpr size_t kSpare = 8;
    std::list<Watch> spare_;
};

// The operation that runs on this thread, for the callbacks that GPGME calls inside it. A
// passphrase provider may run an operation of another context, so each one keeps the one
// it interrupts.
thread_local Loop* current_loop = nullptr;

// The running operations and the time limits, by context. The lock guards both maps and keeps a
// context alive for gpgme_cancel_async: an entry exists only while its operation runs.
std::mutex registry_lock;
std::unordered_map<gpgme_ctx_t, Loop*> running;
std::unordered_map<gpgme_ctx_t, long long> time_limits;

// The time limit of an operation whose thread is inside the caller's code when the limit passes
// (a stream or a passphrase provider that blocks): a thread of its own cuts the engine off then,
// as a cancel does. It lives as long as the process and waits on the registry's lock.
std::condition_variable& deadline_changed() {
    static auto* changed = new std::condition_variable;  // never destroyed: the thread may wait on it at exit
    return *changed;
}

void watch_deadlines() {
    std::unique_lock<std::mutex> guard(registry_lock);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (auto& entry : running) {
            Loop* loop = entry.second;
            if (loop->limit_ms <= 0) continue;
            if (loop->deadline > now) {
                if (loop->deadline < next) next = loop->deadline;
            } else if (loop->in_caller_code.load() > 0) {
                loop->link.cut();
            }
        }
        if (next == Clock::time_point::max())
            deadline_changed().wait(guard);
        else
            deadline_changed().wait_until(guard, next);
    }
}

// Starts the deadline thread on the first operation with a time limit. Without it (no thread to
// be had) the limit still ends the operation wherever the library itself waits.
void watch_deadlines_from_now_on() noexcept {
    static std::once_flag started;
    try {
        std::call_once(started, [] { std::thread(watch_deadlines).detach(); });
    } catch (...) {
    }
}

gpgme_error_t add_cb(void* data, int fd, int dir, gpgme_io_cb_t fnc, void* fnc_data, void** r_tag) {
    Loop* loop = static_cast<Loop*>(data);
    Watch* watch = loop->add_watch(Watch{fd, dir, fnc, fnc_data, loop});
    if (watch == nullptr) return gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_ENOMEM);
    loop->link.add(fd);
    *r_tag = watch;
    return 0;
}

void remove_cb(void* tag) {
    Watch* watch = static_cast<Watch*>(tag);
    watch->loop->link.remove(watch->fd);
    watch->live = false;
}

// A listed key comes with one reference for the receiver.
void take_key(Loop* loop, gpgme_key_t listed) {
    KeyPtr key(listed);
    if (loop->keys == nullptr || loop->out_of_memory) return;
    try {
        loop->keys->push_back(std::move(key));
    } catch (const std::bad_alloc&) {
        loop->out_of_memory = true;
    }
}

void event_cb(void* data, gpgme_event_io_t type, void* type_data) {
    Loop* loop = static_cast<Loop*>(data);
    if (type == GPGME_EVENT_NEXT_KEY) take_key(loop, static_cast<gpgme_key_t>(type_data));
    if (type != GPGME_EVENT_DONE) return;
    loop->done = true;
    auto* result = static_cast<gpgme_io_event_done_data_t>(type_data);
    if (result != nullptr) loop->done_err = result->err ? result->err : result->op_err;
}

gpgme_error_t status_cb(void* data, const char* keyword, const char* args) {
    if (keyword != nullptr && *keyword != '\0') static_cast<Loop*>(data)->on_status(keyword, args);
    return 0;
}

// Puts the loop's callbacks on the context for the length of one operation and takes them off
// again, so that the keyring's own listings keep GPGME's own loop.
class Installed {
public:
    Installed(gpgme_ctx_t ctx, Loop& loop) : ctx_(ctx) {
        gpgme_get_status_cb(ctx, &saved_status_, &saved_status_value_);
        gpgme_io_cbs cbs{gpgme_edge<add_cb>, &loop, gpgme_edge<remove_cb>, gpgme_edge<event_cb>, &loop};
        gpgme_set_io_cbs(ctx, &cbs);
        gpgme_set_status_cb(ctx, gpgme_edge<status_cb>, &loop);
        gpgme_set_ctx_flag(ctx, "full-status", "1");
        std::lock_guard<std::mutex> guard(registry_lock);
        running[ctx] = &loop;
        auto limit = time_limits.find(ctx);
        loop.limit_ms = limit == time_limits.end() ? 0 : limit->second;
        loop.deadline = Clock::now() + std::chrono::milliseconds(loop.limit_ms);
        outer_ = current_loop;
        current_loop = &loop;
        if (loop.limit_ms > 0) {
            watch_deadlines_from_now_on();  // the new thread waits for the lock, then sees this loop
            deadline_changed().notify_one();
        }
    }
    ~Installed() {
        current_loop = outer_;
        {
            std::lock_guard<std::mutex> guard(registry_lock);
            running.erase(ctx_);
        }
        gpgme_set_io_cbs(ctx_, nullptr);
        gpgme_set_ctx_flag(ctx_, "full-status", "0");
        gpgme_set_status_cb(ctx_, saved_status_, saved_status_value_);
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    gpgme_ctx_t ctx_;
    gpgme_status_cb_t saved_status_ = nullptr;
    void* saved_status_value_ = nullptr;
    Loop* outer_ = nullptr;
};

// Whether a descriptor has something to read, or room to write into an engine that still reads.
// The rest of the events (a hang-up with nothing left to read, an engine that stopped reading) end
// the descriptor in GPGME's handler, and its status handler meets the end of the status lines
// there: GPGME then judges the operation and closes the engine's other descriptors at once,
// losing whatever they still held, gpg's own diagnostics among them. So a descriptor that ends
// is handed over only when no other one has data waiting: the verdict does not depend on which
// pipe the kernel reported first.
bool has_data(const pollfd& p) {
    return (p.revents & POLLIN) != 0 || ((p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP)) == 0);
}

bool any_data(const std::vector<pollfd>& fds) {
    for (size_t i = 1; i < fds.size(); ++i)
        if (has_data(fds[i])) return true;
    return false;
}

// Polls until the operation is done, cancelled or out of time. Every event on a descriptor,
// error and hang-up included, goes to GPGME's handler; a hang-up only once no descriptor has data
// waiting (see has_data). A request to end is seen after the poll
// and after each handler, and a callback that calls into Java checks it between two upcalls
// (operation_should_end), failing the operation for it: either way the operation ends with the
// request's error.
gpgme_error_t drive(gpgme_ctx_t ctx, Loop& loop) {
    std::vector<pollfd> fds;
    std::vector<Watch*> owners;
    while (!loop.done && loop.end_due() == 0) {
        try {
            loop.prepare_watches();
            fds.reserve(loop.watches.size() + 1);
            owners.reserve(loop.watches.size() + 1);
        } catch (const std::bad_alloc&) {
            gpgme_cancel(ctx);
            loop.add_reason("no memory to watch the engine's descriptors");
            return gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_ENOMEM);
        }
        fds.clear();
        owners.clear();
        fds.push_back(pollfd{loop.wake_fd, POLLIN, 0});
        owners.push_back(nullptr);
        for (Watch& w : loop.watches) {
            if (!w.live) continue;
            fds.push_back(pollfd{w.fd, static_cast<short>(w.dir ? POLLIN : POLLOUT), 0});
            owners.push_back(&w);
        }
        int timeout = -1;
        if (loop.limit_ms > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(loop.deadline - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left < 60000 ? left : 60000) : 0;
        }
        int n = poll(fds.data(), fds.size(), timeout);
        // Only hang-ups: look once more, now that they are seen. An engine that has ended has
        // written all it will write, but the first look may have passed a descriptor before the
        // engine's last lines reached it.
        if (n > 0 && !any_data(fds)) n = poll(fds.data(), fds.size(), 0);
        if (n < 0 && errno != EINTR) {
            gpgme_cancel(ctx);
            return gpg_error_from_syserror();
        }
        if (loop.end_due() != 0) break;
        const bool data_ready = any_data(fds);
        for (size_t i = 1; i < fds.size() && !loop.done && loop.end_due() == 0; ++i) {
            Watch* w = owners[i];
            if (fds[i].revents == 0 || !w->live) continue;
            if (data_ready && !has_data(fds[i])) continue;  // its turn comes once the data is read
            w->fnc(w->fnc_data, w->fd);
        }
    }
    // A request that came after the operation finished changes nothing; one that a callback
    // acted on has already made GPGME end the operation.
    if (loop.end_err() != 0) {
        if (!loop.done) gpgme_cancel(ctx);
        return loop.end_err();
    }
    return loop.done_err;
}

// The line without gpg's names for the descriptors GPGME hands it ("-&33: "): their numbers depend
// on what else the process has open, and would make one failure read differently from call to call.
std::string without_descriptor_names(std::string line) {
    for (size_t at = line.find("-&"); at != std::string::npos; at = line.find("-&", at)) {
        size_t end = at + 2;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        if (end == at + 2) {
            at = end;
            continue;
        }
        if (line.compare(end, 2, ": ") == 0) end += 2;
        line.erase(at, end - at);
    }
    return line;
}

// gpg's diagnostics (its standard error, which GPGME keeps); empty when GPGME has none.
std::string engine_diagnostics(gpgme_ctx_t ctx) {
    gpgme_data_t made = nullptr;
    if (gpgme_data_new(&made) != 0) return {};
    if (gpgme_op_getauditlog(ctx, made, GPGME_AUDITLOG_DIAG) != 0) {
        gpgme_data_release(made);
        return {};
    }
    size_t size = 0;
    char* mem = gpgme_data_release_and_get_mem(made, &size);
    if (mem == nullptr) return {};
    std::string text(mem, size);
    gpgme_free(mem);
    return text;
}

// The last few lines of the diagnostics that report a failure, for instance
// "gpg: import from '-' failed: No space left on device".
std::string engine_complaints(const std::string& text) {
    static const char* const kMarks[] = {"failed",   "error",     "can't",   "denied",
                                         "No space", "not found", "invalid", "problem"};
    std::vector<std::string> picked;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = without_descriptor_names(text.substr(start, end - start));
        start = end + 1;
        for (const char* mark : kMarks) {
            if (line.find(mark) != std::string::npos) {
                picked.push_back(line.size() > 300 ? line.substr(0, 300) : line);
                break;
            }
        }
    }
    std::string out;
    const size_t first = picked.size() > 3 ? picked.size() - 3 : 0;
    for (size_t i = first; i < picked.size(); ++i) out += (out.empty() ? "" : " | ") + picked[i];
    return out;
}

// gpg writes IMPORT_RES also when it gave up on the input part way (a keyring it could not
// write, for instance), with the counts of the keys before that point; only this line of its
// diagnostics, which gpg does not translate, tells that the rest of the input went unread.
bool import_gave_up(const std::string& diagnostics) {
    for (size_t at = diagnostics.find("import from '"); at != std::string::npos;
         at = diagnostics.find("import from '", at + 1)) {
        const size_t end = diagnostics.find('\n', at);
        const std::string line = diagnostics.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("' failed: ") != std::string::npos) return true;
    }
    return false;
}

// Whether err is what GPGME reports when the engine of a data operation (encryption, signing,
// decryption) ends without a word on why. A key operation's engine refuses with a bare General
// error too, which callers act on, so its code stays.
bool says_nothing(const char* completion, gpgme_error_t err) {
    bool data_operation = false;
    for (const char* keyword : {completion::encrypt, completion::sign, completion::decrypt})
        data_operation = data_operation || (completion != nullptr && std::strcmp(completion, keyword) == 0);
    const gpg_err_code_t code = gpg_err_code(err);
    return data_operation && (code == GPG_ERR_NO_DATA || code == GPG_ERR_GENERAL || code == GPG_ERR_EOF);
}

}  // namespace

namespace {

// Runs start and then the bridge's loop; with `synchronous`, start is the whole operation, run
// on GPGME's own loop, and only the engine's status lines come to the bridge.
OperationOutcome run(gpgme_ctx_t ctx, const char* completion_keyword, const std::function<gpgme_error_t()>& start,
                     std::vector<KeyPtr>* keys, bool synchronous) {
    OperationOutcome outcome;
    if (ctx == nullptr) {
        outcome.err = start();  // GPGME refuses the null context itself
        return outcome;
    }
    Loop loop(completion_keyword);
    loop.keys = keys;
    loop.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop.wake_fd < 0) {
        outcome.err = gpg_error_from_syserror();
        return outcome;
    }
    {
        Installed installed(ctx, loop);
        outcome.err = start();
        if (outcome.err == 0 || synchronous) {
            if (!synchronous) outcome.err = drive(ctx, loop);
            // Only where a failure may be raised; read while the loop still receives the engine's
            // events.
            const bool importing = completion_keyword != nullptr &&
                                   std::strcmp(completion_keyword, completion::import) == 0;
            const bool may_fail = outcome.err != 0 || (loop.expects_completion() && !loop.completed) || importing;
            if (may_fail) {
                const std::string diagnostics = engine_diagnostics(ctx);
                outcome.engine_said = engine_complaints(diagnostics);
                if (importing && outcome.err == 0 && import_gave_up(diagnostics)) {
                    loop.add_reason("the engine gave up on the import before the end of its input");
                    outcome.err = gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_UNFINISHED);
                }
            }
        }
    }
    // An operation that GPGME calls a success is incomplete without its closing line; a failed one
    // is blamed on an early end only when the engine did not report a failure of its own.
    const bool ended_early = loop.expects_completion() && !loop.completed &&
                             (outcome.err == 0 || (!loop.refused && gpg_err_code(outcome.err) != GPG_ERR_CANCELED &&
                                                   gpg_err_code(outcome.err) != GPG_ERR_TIMEOUT));
    if (ended_early) {
        loop.add_reason(std::string("the engine ended before it finished the operation (no ") +
                        loop.completion() + " status)");
        // GPGME calls an engine that went a success, "No data" or "General error": the code says
        // what the reason says. A cause of its own (a full disk under the output) stays, and so
        // does the code of an engine that complained of a failure as it ended.
        if (outcome.err == 0 || (says_nothing(completion_keyword, outcome.err) && outcome.engine_said.empty()))
            outcome.err = gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_UNFINISHED);
    }
    if (is_unknown_system_error(outcome.err)) {
        const std::string full = full_home_reason(ctx);
        if (!full.empty()) {
            loop.add_reason(full);
            outcome.err = gpg_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_ENOSPC);
        }
    }
    if (loop.out_of_memory && outcome.err == 0) outcome.err = gpg_error(GPG_ERR_ENOMEM);
    outcome.failure = loop.failure;
    outcome.reason = std::move(loop.reason);
    outcome.signers = std::move(loop.signers.lines());
    outcome.recipients = std::move(loop.recipients);
    return outcome;
}

}  // namespace

OperationOutcome run_operation(gpgme_ctx_t ctx, const char* completion_keyword,
                               const std::function<gpgme_error_t()>& start) {
    return run(ctx, completion_keyword, start, nullptr, false);
}

OperationOutcome run_synchronous_operation(gpgme_ctx_t ctx, const char* completion_keyword,
                                           const std::function<gpgme_error_t()>& operation) {
    return run(ctx, completion_keyword, operation, nullptr, true);
}

OperationOutcome run_key_listing(gpgme_ctx_t ctx, const std::function<gpgme_error_t()>& start,
                                 std::vector<KeyPtr>& keys) {
    return run(ctx, completion::none, start, &keys, false);
}

namespace {
// Sets the engineReason field of ex when it is a GnuPGException. Called with no exception
// pending, since each step is a JNI call; one that a step raises (a missing class or field, no
// memory) is dropped, and ex then goes without a reason.
void attach_reason(JNIEnv* env, jthrowable ex, const std::string& reason) {
    LocalRef<jclass> cls(env, env->FindClass("com/quillmar/gnupg/GnuPGException"));
    if (cls.get() != nullptr && env->IsInstanceOf(ex, cls.get())) {
        jfieldID field = env->GetFieldID(cls.get(), "engineReason", "Ljava/lang/String;");
        LocalRef<jstring> text(env, field ? new_string_or_null(env, reason.c_str()) : nullptr);
        if (text.get() != nullptr) env->SetObjectField(ex, field, text.get());
    }
    env->ExceptionClear();
}
}  // namespace

bool raise_outcome(JNIEnv* env, const OperationOutcome& outcome) {
    if (!UTILS_onErrorThrowException(env, outcome.err)) return false;
    std::string reason = outcome.reason;
    if (!outcome.engine_said.empty()) reason += (reason.empty() ? "" : "; ") + outcome.engine_said;
    if (reason.empty()) return true;
    // A field of a pending exception cannot be set: take the exception out of flight, fill it
    // in, and throw it again. An exception a callback left pending is thrown again unchanged.
    LocalRef<jthrowable> pending(env, env->ExceptionOccurred());
    if (pending.get() == nullptr) return true;  // nothing in flight to carry the reason
    env->ExceptionClear();
    attach_reason(env, pending.get(), reason);
    env->Throw(pending.get());
    return true;
}

bool operation_should_end() noexcept {
    try {
        return current_loop != nullptr && current_loop->end_due() != 0;
    } catch (const std::bad_alloc&) {
        return true;  // no memory for the reason: the request to end stands without it
    }
}

CallerCode::CallerCode() noexcept : depth_(current_loop ? &current_loop->in_caller_code : nullptr) {
    if (depth_ != nullptr) depth_->fetch_add(1);
}

CallerCode::~CallerCode() {
    if (depth_ != nullptr) depth_->fetch_sub(1);
}

bool cancel_operation(gpgme_ctx_t ctx) {
    std::lock_guard<std::mutex> guard(registry_lock);
    auto it = running.find(ctx);
    if (it == running.end()) return false;
    it->second->cancel_requested.store(true);
    // Its thread may be inside the caller's code for as long as that code blocks: the engine
    // ends now instead of waiting on its pipes until then.
    if (it->second->in_caller_code.load() > 0) it->second->link.cut();
    gpgme_cancel_async(ctx);
    const uint64_t one = 1;
    ssize_t ignored = write(it->second->wake_fd, &one, sizeof one);
    (void)ignored;
    return true;
}

void set_time_limit(gpgme_ctx_t ctx, long long millis) {
    std::lock_guard<std::mutex> guard(registry_lock);
    if (millis > 0)
        time_limits[ctx] = millis;
    else
        time_limits.erase(ctx);
}

void forget_context(gpgme_ctx_t ctx) {
    std::lock_guard<std::mutex> guard(registry_lock);
    time_limits.erase(ctx);
}
