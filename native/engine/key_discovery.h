// Keys from and to keyservers through the user's dirmngr, look-ups by the configured mechanisms,
// and the origin that gpg records for imported keys.
#ifndef GPGMEBRIDGE_KEY_DISCOVERY_H
#define GPGMEBRIDGE_KEY_DISCOVERY_H

#include "engine/operation_loop.h"
#include "support/jni_guards.h"

#include <gpgme.h>

#include <string>
#include <vector>

// Sets the origin that gpg records for the keys of one import and puts the previous one back.
// GPGME hands any value it holds to gpg, an empty one too, and none can be unset: without a
// previous value the scope leaves gpg's own default, "unknown", which is what an import records
// when no origin is given.
class KeyOriginScope {
public:
    KeyOriginScope(gpgme_ctx_t ctx, const char* origin);
    ~KeyOriginScope();
    KeyOriginScope(const KeyOriginScope&) = delete;
    KeyOriginScope& operator=(const KeyOriginScope&) = delete;

    gpgme_error_t error() const { return error_; }

private:
    gpgme_ctx_t ctx_;
    std::string previous_;
    gpgme_error_t error_ = 0;
};

// Fetches the keys with the fingerprints (a null-terminated list) from the keyserver into the
// keyring; GPGME's import result then describes them. A key the server does not have fails the
// outcome with GPG_ERR_NOT_FOUND. Bounded by dirmngr's own timeouts rather than the context's
// time limit: see run_synchronous_operation.
OperationOutcome receive_keys(gpgme_ctx_t ctx, const char* fingerprints[]);

// Sends the keys matching the patterns (a null-terminated list) to the keyserver.
OperationOutcome send_keys(gpgme_ctx_t ctx, const char* patterns[]);

// The keys a search found, in the engine's order, and whether the server cut the answer short.
struct FoundKeys {
    OperationOutcome outcome;
    std::vector<KeyPtr> keys;
    bool truncated = false;
};

// Searches for the keys matching the patterns (a null-terminated list). Locating looks in the
// keyring first and then by the configured mechanisms, importing what it finds; a search asks the
// keyserver alone and imports nothing. A search that matched nothing is an empty success.
FoundKeys search_keys(gpgme_ctx_t ctx, const char* patterns[], bool locate);

#endif
