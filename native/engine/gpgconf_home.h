// The gpgconf engine of a context, aimed at the home of its OpenPGP engine.
#ifndef GPGMEBRIDGE_GPGCONF_HOME_H
#define GPGMEBRIDGE_GPGCONF_HOME_H

#include "support/gpgmeutils.h"

#include <memory>

// GPGME runs gpgconf with the home directory of the context's GPGCONF engine, which
// setHomeDirectory leaves alone: without this, configuration operations on a context with a
// home of its own would read and write the default home. Makes the gpgconf engine use the
// OpenPGP engine's home (none for the default home) and keeps its program.
gpgme_error_t aim_gpgconf_at_home(gpgme_ctx_t ctx);

struct ConfReleaser {
    void operator()(gpgme_conf_comp_t conf) const { gpgme_conf_release(conf); }
};
using ConfPtr = std::unique_ptr<gpgme_conf_comp, ConfReleaser>;

#endif
