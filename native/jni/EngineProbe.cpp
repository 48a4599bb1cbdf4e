// Native methods of com.quillmar.gnupg.EngineProbe: the check that an engine program is gpg and
// that a home directory can hold a keyring and the agent's sockets, made before a context takes
// them. GPGME itself accepts any file name and any home and only fails later, or not at all.
#include "com_quillmar_gnupg_EngineProbe.h"

#include "support/gpgmeutils.h"
#include "support/jni_guards.h"
#include "engine/operation_loop.h"
#include "support/native_edge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// The longest socket name gpg-agent 2.2 makes in its socket directory, and what sun_path holds.
constexpr const char* kLongestSocket = "S.gpg-agent.browser";
constexpr size_t kSunPathSize = 108;

struct Failure {
    gpgme_error_t err;
    std::string reason;
};

// Runs argv with standard input and error on /dev/null and returns what it printed on standard
// output (at most a few KiB), or an empty text when it could not run, failed or took too long.
std::string first_output_of(const char* const argv[]) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buf[1024];
        while (text.size() < 4096) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now()).count();
            pollfd p{out[0], POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
                kill(pid, SIGKILL);
                text.clear();
                break;
            }
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<size_t>(n));
        }
        if (text.size() >= 4096) kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
    }
    close(out[0]);
    return text;
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

gpgme_error_t gpgme_err(gpgme_err_code_t code) {
    return gpg_err_make(GPG_ERR_SOURCE_GPGME, code);
}

// The version of the engine at file_name, or the failure that shows it is not a usable gpg.
std::string probe_engine(const char* file_name, Failure& failure) {
    const std::string name(file_name);
    struct stat st {};
    if (stat(file_name, &st) != 0) {
        failure = {gpgme_err(gpg_err_code_from_errno(errno)), "engine " + name + ": " + std::strerror(errno)};
        return {};
    }
    if (!S_ISREG(st.st_mode) || access(file_name, X_OK) != 0) {
        failure = {gpgme_err(GPG_ERR_INV_ENGINE), "engine " + name + " is not an executable file"};
        return {};
    }
    const char* const argv[] = {file_name, "--version", nullptr};
    const std::string line = first_line(first_output_of(argv));
    constexpr const char* kBanner = "gpg (GnuPG) ";
    if (line.rfind(kBanner, 0) != 0) {
        failure = {gpgme_err(GPG_ERR_INV_ENGINE),
                   "engine " + name + " is not gpg: --version " +
                       (line.empty() ? std::string("printed nothing or failed") : "printed \"" + line + "\"")};
        return {};
    }
    return line.substr(std::strlen(kBanner));
}

// Checks that home is a directory the engine can write into and whose agent sockets fit.
bool probe_home(const char* home, Failure& failure) {
    const std::string name(home);
    struct stat st {};
    if (stat(home, &st) != 0) {
        failure = {gpgme_err(gpg_err_code_from_errno(errno)), "home directory " + name + ": " + std::strerror(errno)};
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        failure = {gpgme_err(GPG_ERR_ENOTDIR), "home directory " + name + " is not a directory"};
        return false;
    }
    if (access(home, R_OK | W_OK | X_OK) != 0) {
        failure = {gpgme_err(gpg_err_code_from_errno(errno)),
                   "home directory " + name + " is not writable: " + std::strerror(errno)};
        return false;
    }
    // gpg-agent puts its sockets into the home or into a directory under /run/user derived from
    // it; gpgconf knows which.
    const char* gpgconf = gpgme_get_dirinfo("gpgconf-name");
    std::string socketdir = name;
    if (gpgconf != nullptr) {
        const char* const argv[] = {gpgconf, "--homedir", home, "--list-dirs", "socketdir", nullptr};
        const std::string answer = first_line(first_output_of(argv));
        if (!answer.empty()) socketdir = answer;
    }
    const size_t length = socketdir.size() + 1 + std::strlen(kLongestSocket);
    if (length >= kSunPathSize) {
        failure = {gpgme_err(GPG_ERR_ENAMETOOLONG),
                   "home directory " + name + ": the agent's socket path " + socketdir + "/" + kLongestSocket +
                       " has " + std::to_string(length) + " bytes, more than a socket address holds (" +
                       std::to_string(kSunPathSize - 1) + ")"};
        return false;
    }
    return true;
}

}  // namespace

// Returns the version of the engine (GPGME's default OpenPGP engine when fileName is null) after
// checking it and the home directory (not checked when null); raises GnuPGException naming the
// cause otherwise.
JNIEXPORT jstring JNICALL Java_com_quillmar_gnupg_EngineProbe_check(JNIEnv* env, jclass, jstring fileName,
                                                                    jstring homeDir) try {
    gpgmebridge_init_gpgme();
    UtfChars file(env, fileName);
    if (file.failed()) return nullptr;
    UtfChars home(env, homeDir);
    if (home.failed()) return nullptr;

    const char* engine = file.get();
    if (engine == nullptr) {
        gpgme_engine_info_t info = nullptr;
        for (gpgme_get_engine_info(&info); info != nullptr; info = info->next)
            if (info->protocol == GPGME_PROTOCOL_OpenPGP) engine = info->file_name;
    }
    Failure failure{0, {}};
    std::string version;
    if (engine == nullptr) {
        failure = {gpgme_err(GPG_ERR_INV_ENGINE), "GPGME knows no OpenPGP engine"};
    } else {
        version = probe_engine(engine, failure);
    }
    if (failure.err == 0 && home.get() != nullptr) probe_home(home.get(), failure);
    if (failure.err != 0) {
        raise_outcome(env, {failure.err, failure.reason, {}});
        return nullptr;
    }
    return new_string_or_null(env, version.c_str());
} catch (...) {
    raise_escaped(env);
    return nullptr;
}
