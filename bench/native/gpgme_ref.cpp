// The C reference side of the benchmarks: the same GPGME calls the bridge makes, on the same
// home, keys, flags and buffer kinds, timed from plain C++. It can grow itself with touched
// ballast memory so that fork(), which GPGME runs once per operation, costs what it costs in a
// process as large as a JVM.
//
// Usage: gpgme_ref --home DIR --inputs DIR --key FPR [--binary] [--ballast-mib N] [--ballast-thp]
//                  [--ballast-dontfork] [--grow-anon] [--stream-dir DIR] [--stream-chunk BYTES] CASE...
// --binary runs the operations with armor and text mode off, normal signatures and the inputs
// KIND-bin-SIZE (the home decides compression); without it armor and text mode are on, signatures
// clear-text and the inputs KIND-SIZE.
// CASE is OP/MODE/SIZE/ITERATIONS/WARMUP[/RSS_MIB]: OP encrypt|decrypt|sign|verify|keylist|
// transfer-out|transfer-in|memcpy-fresh|memcpy-warm|forkexec (fork, exec /bin/true, wait),
// MODE alone (buffers filled before the clock starts) or e2e (memory to memory, text mode off
// for the call as in the Java API's byte[] forms), SIZE the payload
// in bytes (0 for keylist). MODE cbs or fd (streaming section) runs OP (encrypt, decrypt, sign,
// verify, encsign, decverify; binary, normal signatures) from the --stream-dir file KIND-SIZE into
// the file out-c-MODE, through callback data objects that gather GPGME's reads and writes into
// chunks of the bridge's stream size (cbs; --stream-chunk, default 64 KiB) or through descriptor
// data objects (fd). RSS_MIB a resident size (VmRSS, or RssAnon with --grow-anon) to grow
// to before the case. Output lines:
//   rss OP MODE SIZE KIB KIB    VmRSS and RssAnon when the case starts
//   sample OP MODE SIZE NANOS   one timed operation
//   cpu OP MODE SIZE U S CU CS MINFLT CMINFLT VCSW IVCSW   what that operation cost: the calling
//       thread's user and system time and the waited-for children's, in clock ticks; minor
//       faults of the thread and of the children; the thread's voluntary and involuntary
//       context switches. The waited-for child is GPGME's intermediate fork (a copy of this
//       process until it forks gpg and exits); gpg itself is not waited for by this process.

#include <fcntl.h>
#include <gpgme.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "gpgme_ref: %s\n", what.c_str());
    std::exit(2);
}

void check(gpgme_error_t err, const char* what) {
    if (err) die(std::string(what) + ": " + gpgme_strerror(err));
}

// Resident memory in KiB from /proc/self/status: VmRSS (all of it) or RssAnon (anonymous only:
// what fork() copies page tables for; file-backed pages are faulted in again by the child).
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
    return 0;
}

std::string read_text(const char* path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fields of a /proc stat file after the command name (which may hold spaces): index 0 is
// field 3, the state.
std::vector<long long> stat_fields(const char* path) {
    std::string text = read_text(path);
    std::vector<long long> out;
    std::stringstream in(text.substr(text.rfind(')') + 2));
    for (std::string f; in >> f;) out.push_back(std::strtoll(f.c_str(), nullptr, 10));
    return out;
}

// What the calling thread and the waited-for children have spent so far (see the cpu line).
std::vector<long long> cpu_counters() {
    std::vector<long long> t = stat_fields("/proc/thread-self/stat"), p = stat_fields("/proc/self/stat");
    std::ifstream status("/proc/thread-self/status");
    long long vcsw = 0, ivcsw = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) vcsw = std::strtoll(line.c_str() + 24, nullptr, 10);
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) ivcsw = std::strtoll(line.c_str() + 27, nullptr, 10);
    }
    return {t[11], t[12], p[13], p[14], t[7], p[8], vcsw, ivcsw};
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Anonymous memory, written page by page so that it is resident, like a JVM heap in use.
class Ballast {
public:
    Ballast(bool thp, bool dontfork, const char* measure)
        : thp_(thp), dontfork_(dontfork), measure_(measure) {}
    Ballast(const Ballast&) = delete;
    Ballast& operator=(const Ballast&) = delete;
    ~Ballast() {
        for (auto& [p, n] : blocks_) munmap(p, n);
    }

    void grow(size_t bytes) {
        if (bytes == 0) return;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) die("cannot map ballast");
        if (thp_) madvise(p, bytes, MADV_HUGEPAGE);
        if (dontfork_) madvise(p, bytes, MADV_DONTFORK);
        std::memset(p, 0x5a, bytes);
        blocks_.emplace_back(p, bytes);
    }

    void grow_process_to(long target_kib) {
        long now = status_kib(measure_);
        if (target_kib > now) grow(size_t(target_kib - now) * 1024);
    }

private:
    bool thp_, dontfork_;
    const char* measure_;
    std::vector<std::pair<void*, size_t>> blocks_;
};

struct Data {
    gpgme_data_t d = nullptr;
    Data() { check(gpgme_data_new(&d), "gpgme_data_new"); }
    explicit Data(const std::string& bytes) {
        check(gpgme_data_new_from_mem(&d, bytes.data(), bytes.size(), 1), "gpgme_data_new_from_mem");
    }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() {
        if (d) gpgme_data_release(d);
    }
    // Memory to memory: the caller gets GPGME's own copy of the bytes, nothing more is copied.
    size_t take_bytes() {
        size_t n = 0;
        char* mem = gpgme_data_release_and_get_mem(d, &n);
        d = nullptr;
        gpgme_free(mem);
        return n;
    }
};

// A file as a GPGME data object for the streaming section, made and closed inside the clock as
// the bridge's are. cbs: callbacks that read or write the file in chunks of the bridge's stream
// size, which they also ask GPGME to use for its I/O (GPGME hands over what the engine's pipe
// holds; the bridge gathers it into one chunk per upcall into its Java stream); fd: GPGME reads
// or writes the descriptor itself.
class FileData {
public:
    FileData(const std::string& path, bool writing, bool callbacks, size_t chunk) : writing_(writing) {
        fd_ = writing ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                      : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) die("cannot open " + path);
        if (callbacks) {
            buffer_.resize(chunk);
            check(gpgme_data_new_from_cbs(&d, &cbs_, this), "gpgme_data_new_from_cbs");
            // As the bridge's objects do: GPGME moves up to a chunk per call, not 4 KiB.
            gpgme_data_set_flag(d, "io-buffer-size", std::to_string(chunk).c_str());
        } else {
            check(gpgme_data_new_from_fd(&d, fd_), "gpgme_data_new_from_fd");
        }
    }
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;
    ~FileData() {
        gpgme_data_release(d);
        if (writing_ && end_ > 0) drain();
        close(fd_);
    }

    gpgme_data_t d = nullptr;

private:
    static ssize_t read_cb(void* handle, void* out, size_t size) {
        auto* f = static_cast<FileData*>(handle);
        if (f->start_ == f->end_) {
            ssize_t n = read(f->fd_, f->buffer_.data(), f->buffer_.size());
            if (n <= 0) return n;
            f->start_ = 0;
            f->end_ = size_t(n);
        }
        size_t n = std::min(size, f->end_ - f->start_);
        std::memcpy(out, f->buffer_.data() + f->start_, n);
        f->start_ += n;
        return ssize_t(n);
    }

    static ssize_t write_cb(void* handle, const void* in, size_t size) {
        auto* f = static_cast<FileData*>(handle);
        size_t n = std::min(size, f->buffer_.size() - f->end_);
        std::memcpy(f->buffer_.data() + f->end_, in, n);
        f->end_ += n;
        if (f->end_ == f->buffer_.size()) f->drain();
        return ssize_t(n);
    }

    void drain() {
        for (size_t at = 0; at < end_;) {
            ssize_t n = write(fd_, buffer_.data() + at, end_ - at);
            if (n <= 0) die("write failed");
            at += size_t(n);
        }
        end_ = 0;
    }

    bool writing_;
    int fd_ = -1;
    std::vector<char> buffer_;
    size_t start_ = 0, end_ = 0;
    gpgme_data_cbs cbs_{read_cb, write_cb, nullptr, nullptr};
};

// Never called: the keys have no passphrase. Installed because the bridge installs its own.
gpgme_error_t no_passphrase(void*, const char*, const char*, int, int) {
    return GPG_ERR_CANCELED;
}

struct Case {
    std::string op, mode;
    size_t size = 0;
    int iterations = 0, warmup = 0;
    long rss_mib = 0;
};

Case parse_case(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
    if (parts.size() < 5) die("bad case " + text);
    Case c{parts[0], parts[1], std::stoul(parts[2]), std::stoi(parts[3]), std::stoi(parts[4])};
    if (parts.size() > 5) c.rss_mib = std::stol(parts[5]);
    return c;
}

class Reference {
public:
    Reference(const std::string& home, const std::string& inputs, const std::string& fpr,
              const std::string& stream_dir, size_t stream_chunk, bool binary)
        : inputs_(inputs), stream_dir_(stream_dir), stream_chunk_(stream_chunk), binary_(binary) {
        check(gpgme_new(&ctx_), "gpgme_new");
        gpgme_set_armor(ctx_, binary ? 0 : 1);
        gpgme_set_textmode(ctx_, binary ? 0 : 1);
        gpgme_set_keylist_mode(ctx_, GPGME_KEYLIST_MODE_LOCAL | GPGME_KEYLIST_MODE_SIGS);
        check(gpgme_ctx_set_engine_info(ctx_, GPGME_PROTOCOL_OpenPGP, nullptr, home.c_str()),
              "gpgme_ctx_set_engine_info");
        if (!fpr.empty()) {
            check(gpgme_get_key(ctx_, fpr.c_str(), &key_, 0), "gpgme_get_key");
            check(gpgme_signers_add(ctx_, key_), "gpgme_signers_add");
        }
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    ~Reference() {
        if (key_) gpgme_key_unref(key_);
        gpgme_release(ctx_);
    }

    // One timed run of the case; the result lands in memory and is dropped.
    long long run(const Case& c) {
        if (c.op == "keylist") return timed([&] { list_once(); });
        if (c.op == "forkexec") return timed([] { fork_exec_wait(); });
        if (c.op.rfind("transfer-", 0) == 0 || c.op.rfind("memcpy-", 0) == 0) return transfer(c);
        if (c.mode == "cbs" || c.mode == "fd") return stream(c);
        const std::string& input = input_for(c);
        if (c.mode == "alone") {
            Data in(input), out, empty;
            return timed([&] { operate(c.op, in, out, empty); });
        }
        // Memory to memory with the settings of the Java API's byte[] forms: text mode off for
        // the call, both settings put back afterwards.
        return timed([&] {
            Data in(input), out, empty;
            int armor = gpgme_get_armor(ctx_), textmode = gpgme_get_textmode(ctx_);
            gpgme_set_textmode(ctx_, 0);
            operate(c.op, in, out, empty);
            gpgme_set_armor(ctx_, armor);
            gpgme_set_textmode(ctx_, textmode);
            out.take_bytes();
        });
    }

    const std::vector<long long>& last_cpu() const { return last_cpu_; }

private:
    // One streaming case: file to file, binary (armor and text mode off, as the bench's stream and
    // file forms run), normal signatures, data objects made and released inside the clock.
    long long stream(const Case& c) {
        std::string kind = (c.op == "encrypt" || c.op == "sign" || c.op == "encsign") ? "plain"
                           : c.op == "decrypt"                                     ? "cipher"
                           : c.op == "verify"                                      ? "signed"
                                                                                   : "encsigned";
        std::string input = stream_dir_ + "/" + kind + "-" + std::to_string(c.size);
        std::string output = stream_dir_ + "/out-c-" + c.mode;
        bool callbacks = c.mode == "cbs";
        int armor = gpgme_get_armor(ctx_), textmode = gpgme_get_textmode(ctx_);
        gpgme_set_armor(ctx_, 0);
        gpgme_set_textmode(ctx_, 0);
        long long t = timed([&] {
            FileData in(input, false, callbacks, stream_chunk_), out(output, true, callbacks, stream_chunk_);
            gpgme_key_t keys[2] = {key_, nullptr};
            if (c.op == "encrypt") {
                check(gpgme_op_encrypt(ctx_, keys, GPGME_ENCRYPT_ALWAYS_TRUST, in.d, out.d), "encrypt");
            } else if (c.op == "encsign") {
                with_loopback([&] {
                    check(gpgme_op_encrypt_sign(ctx_, keys, GPGME_ENCRYPT_ALWAYS_TRUST, in.d, out.d), "encsign");
                });
            } else if (c.op == "decrypt") {
                with_loopback([&] { check(gpgme_op_decrypt(ctx_, in.d, out.d), "decrypt"); });
            } else if (c.op == "decverify") {
                with_loopback([&] { check(gpgme_op_decrypt_verify(ctx_, in.d, out.d), "decverify"); });
                verify_status();
            } else if (c.op == "sign") {
                with_loopback([&] { check(gpgme_op_sign(ctx_, in.d, out.d, GPGME_SIG_MODE_NORMAL), "sign"); });
            } else if (c.op == "verify") {
                with_loopback([&] { check(gpgme_op_verify(ctx_, in.d, nullptr, out.d), "verify"); });
                verify_status();
            } else {
                die("unknown operation " + c.op);
            }
        });
        gpgme_set_armor(ctx_, armor);
        gpgme_set_textmode(ctx_, textmode);
        return t;
    }

    // As the bridge's passphrase hook: the callback in loopback pinentry mode for the call, both
    // taken back afterwards (also when the operation fails, which ends the program).
    template <class F> void with_loopback(F&& f) {
        gpgme_pinentry_mode_t mode = gpgme_get_pinentry_mode(ctx_);
        gpgme_set_passphrase_cb(ctx_, no_passphrase, this);
        gpgme_set_pinentry_mode(ctx_, GPGME_PINENTRY_MODE_LOOPBACK);
        f();
        gpgme_set_passphrase_cb(ctx_, nullptr, nullptr);
        gpgme_set_pinentry_mode(ctx_, mode);
    }

    // The GPGME side of the bridge's stream transfer, 1 KiB at a time, without Java: a buffer read
    // out into resident memory, or a new buffer filled by appends. memcpy-fresh / memcpy-warm
    // copy the payload into fresh (never touched) or resident memory: what the machine allows.
    long long transfer(const Case& c) {
        const std::string& input = input_for(Case{"encrypt", "alone", c.size, 0, 0});
        constexpr size_t chunk = 1024;
        if (c.op == "transfer-out") {
            Data in(input);
            sink_.resize(input.size());
            std::memset(sink_.data(), 1, sink_.size());
            return timed([&] {
                if (gpgme_data_seek(in.d, 0, SEEK_SET) < 0) die("seek");
                size_t at = 0;
                for (ssize_t n; (n = gpgme_data_read(in.d, sink_.data() + at, chunk)) > 0;) at += size_t(n);
                if (at != input.size()) die("short transfer");
            });
        }
        if (c.op == "transfer-in") {
            Data out;
            return timed([&] {
                if (gpgme_data_seek(out.d, 0, SEEK_SET) < 0) die("seek");
                for (size_t at = 0; at < input.size(); at += chunk) {
                    size_t n = std::min(chunk, input.size() - at);
                    if (gpgme_data_write(out.d, input.data() + at, n) != ssize_t(n)) die("short append");
                }
            });
        }
        if (c.op == "memcpy-warm") {
            sink_.resize(input.size());
            std::memset(sink_.data(), 1, sink_.size());
            return timed([&] { std::memcpy(sink_.data(), input.data(), input.size()); });
        }
        if (c.op == "memcpy-fresh") {
            char* fresh = nullptr;
            long long t = timed([&] {
                fresh = static_cast<char*>(std::malloc(input.size()));
                std::memcpy(fresh, input.data(), input.size());
            });
            std::free(fresh);
            return t;
        }
        die("unknown operation " + c.op);
    }

    // What GPGME does to start gpg, reduced to the system calls: fork(), exec, wait.
    static void fork_exec_wait() {
        pid_t pid = fork();
        if (pid < 0) die("fork");
        if (pid == 0) {
            execl("/bin/true", "true", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }

    // Times f; its cost in the cpu line's counters is kept for last_cpu().
    template <class F> long long timed(F&& f) {
        std::vector<long long> before = cpu_counters();
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        last_cpu_ = cpu_counters();
        for (size_t i = 0; i < last_cpu_.size(); ++i) last_cpu_[i] -= before[i];
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    }

    const std::string& input_for(const Case& c) {
        std::string name = (c.op == "encrypt" || c.op == "sign") ? "plain"
                           : c.op == "decrypt"                  ? "cipher"
                                                                : "signed";
        std::string path = inputs_ + "/" + name + (binary_ ? "-bin-" : "-") + std::to_string(c.size);
        if (path != loaded_path_) {
            loaded_ = read_file(path);
            loaded_path_ = path;
        }
        return loaded_;
    }

    void rewind(Data& d) { check(gpgme_data_rewind(d.d), "gpgme_data_rewind"); }

    void verify_status() {
        gpgme_verify_result_t r = gpgme_op_verify_result(ctx_);
        for (gpgme_signature_t s = r ? r->signatures : nullptr; s; s = s->next)
            if (s->status != GPG_ERR_NO_ERROR) check(s->status, "signature");
    }

    // The calls and their order are those of the bridge's operation natives.
    void operate(const std::string& op, Data& in, Data& out, Data& empty) {
        if (op == "encrypt") {
            gpgme_key_t keys[2] = {key_, nullptr};
            rewind(in);
            rewind(out);
            check(gpgme_op_encrypt(ctx_, keys, GPGME_ENCRYPT_ALWAYS_TRUST, in.d, out.d), "encrypt");
            return;
        }
        with_loopback([&] {
            rewind(in);
            if (op == "decrypt") {
                rewind(out);
                check(gpgme_op_decrypt(ctx_, in.d, out.d), "decrypt");
            } else if (op == "sign") {
                rewind(out);
                check(gpgme_op_sign(ctx_, in.d, out.d, binary_ ? GPGME_SIG_MODE_NORMAL : GPGME_SIG_MODE_CLEAR),
                      "sign");
            } else if (op == "verify") {
                // A clear-text signature as the bridge's native verifies it (with an empty signed
                // text); a normal one with none.
                if (!binary_) rewind(empty);
                rewind(out);
                check(gpgme_op_verify(ctx_, in.d, binary_ ? nullptr : empty.d, out.d), "verify");
                verify_status();
            } else {
                die("unknown operation " + op);
            }
        });
    }

    // One listing pass over every key, each key released as it comes.
    void list_once() {
        check(gpgme_op_keylist_start(ctx_, "", 0), "gpgme_op_keylist_start");
        for (;;) {
            gpgme_key_t key = nullptr;
            gpgme_error_t err = gpgme_op_keylist_next(ctx_, &key);
            if (gpg_err_code(err) == GPG_ERR_EOF) break;
            check(err, "gpgme_op_keylist_next");
            gpgme_key_release(key);
        }
    }

    std::string inputs_, stream_dir_;
    size_t stream_chunk_;
    bool binary_;
    gpgme_ctx_t ctx_ = nullptr;
    gpgme_key_t key_ = nullptr;
    std::string loaded_path_, loaded_;
    std::vector<char> sink_;
    std::vector<long long> last_cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string home, inputs, fpr, stream_dir;
    long ballast_mib = 0;
    size_t stream_chunk = 64 << 10;  // the bridge's default
    bool thp = false, dontfork = false, grow_anon = false, binary = false;
    std::vector<Case> cases;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value for " + a);
            return argv[++i];
        };
        if (a == "--home") home = value();
        else if (a == "--inputs") inputs = value();
        else if (a == "--key") fpr = value();
        else if (a == "--ballast-mib") ballast_mib = std::stol(value());
        else if (a == "--ballast-thp") thp = true;
        else if (a == "--ballast-dontfork") dontfork = true;
        else if (a == "--grow-anon") grow_anon = true;
        else if (a == "--binary") binary = true;
        else if (a == "--stream-dir") stream_dir = value();
        else if (a == "--stream-chunk") stream_chunk = std::stoul(value());
        else cases.push_back(parse_case(a));
    }
    if (home.empty()) die("--home is required");

    // What the bridge does when its Java class is loaded and a context is made.
    std::setlocale(LC_ALL, "");
    gpgme_check_version(nullptr);
    gpgme_set_locale(nullptr, LC_CTYPE, std::setlocale(LC_CTYPE, nullptr));
    gpgme_set_locale(nullptr, LC_MESSAGES, std::setlocale(LC_MESSAGES, nullptr));

    Reference ref(home, inputs, fpr, stream_dir, stream_chunk, binary);
    Ballast ballast(thp, dontfork, grow_anon ? "RssAnon:" : "VmRSS:");
    ballast.grow(size_t(ballast_mib) << 20);
    for (const Case& c : cases) {
        for (int w = 0; w < c.warmup; ++w) ref.run(c);
        ballast.grow_process_to(c.rss_mib * 1024);
        std::printf("rss %s %s %zu %ld %ld\n", c.op.c_str(), c.mode.c_str(), c.size, status_kib("VmRSS:"),
                    status_kib("RssAnon:"));
        for (int k = 0; k < c.iterations; ++k) {
            long long ns = ref.run(c);
            std::printf("sample %s %s %zu %lld\n", c.op.c_str(), c.mode.c_str(), c.size, ns);
            std::printf("cpu %s %s %zu", c.op.c_str(), c.mode.c_str(), c.size);
            for (long long v : ref.last_cpu()) std::printf(" %lld", v);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
