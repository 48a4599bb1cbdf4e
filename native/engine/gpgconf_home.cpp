/*
 * Reads the context's engine list for the OpenPGP home and the gpgconf program, then sets both on
 * the gpgconf engine in one call.
 */
#include "engine/gpgconf_home.h"

#include <optional>
#include <string>

gpgme_error_t aim_gpgconf_at_home(gpgme_ctx_t ctx) {
    // Copies: setting an engine's information may free what the context handed out.
    std::optional<std::string> home, program;
    for (gpgme_engine_info_t e = gpgme_ctx_get_engine_info(ctx); e; e = e->next) {
        if (e->protocol == GPGME_PROTOCOL_OpenPGP && e->home_dir) home = e->home_dir;
        if (e->protocol == GPGME_PROTOCOL_GPGCONF && e->file_name) program = e->file_name;
    }
    // A value not found goes on as null, which GPGME takes to mean its default.
    return gpgme_ctx_set_engine_info(ctx, GPGME_PROTOCOL_GPGCONF, program ? program->c_str() : nullptr,
                                     home ? home->c_str() : nullptr);
}
