#include "engine/home_space.h"

#include <sys/statvfs.h>

namespace {

// Less than this is no room for a key file and its lock, with what the engine may have freed
// again when it gave up.
constexpr unsigned long long kRoomForKeys = 64 * 1024;

const char* home_of(gpgme_ctx_t ctx) {
    for (gpgme_engine_info_t info = gpgme_ctx_get_engine_info(ctx); info; info = info->next)
        if (info->protocol == GPGME_PROTOCOL_OpenPGP && info->home_dir) return info->home_dir;
    return gpgme_get_dirinfo("homedir");
}

}  // namespace

bool is_unknown_system_error(gpgme_error_t err) {
    const gpg_err_code_t code = gpg_err_code(err);
    if (code == GPG_ERR_UNKNOWN_ERRNO) return true;
    return (code & GPG_ERR_SYSTEM_ERROR) != 0 && gpg_err_code_to_errno(code) == 0;
}

std::string full_home_reason(gpgme_ctx_t ctx) {
    const char* home = ctx ? home_of(ctx) : nullptr;
    struct statvfs fs {};
    if (home == nullptr || statvfs(home, &fs) != 0) return {};
    const unsigned long long free_bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    if (free_bytes >= kRoomForKeys && fs.f_favail != 0) return {};
    return std::string("the file system of the home directory ") + home + " is full: " +
           std::to_string(free_bytes) + " bytes" + (fs.f_favail == 0 ? " and no inodes" : "") + " free";
}
