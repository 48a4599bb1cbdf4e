/*
 * Checks the counters of an import result first and its linked status entries after them, printing
 * a line for a mismatch and going on. The secret argument picks the expected values at each check
 * where public and secret imports differ. An empty status list ends the run early, because the
 * later checks read its first entry. The result is read and not changed, and the caller gets no
 * verdict back.
 */
#include "engine/import_check.h"

#include <cstdio>
#include <cstring>

namespace {
// The format must hold exactly one int conversion, such as %i, since value is the single argument
// passed.
void report(const char* format, int value) { std::fprintf(stderr, format, value); }

void report(const char* line) { std::fwrite(line, 1, std::strlen(line), stderr); }

// GPGME leaves an entry's fingerprint null when the engine named none; that never matches.
bool same_fingerprint(const char* found, const char* expected) {
    // The null test has to come before strcmp, which may not be given a null pointer; expected is
    // not tested, so the caller must supply it.
    return found != nullptr && std::strcmp(found, expected) == 0;
}

// Passing null for %s is undefined in C, so a missing fingerprint is printed as this text.
const char* printable(const char* text) { return text ? text : "(null)"; }
}  // namespace

void check_result(gpgme_import_result_t result, const char* fpr, int secret) {
    const gpgme_import_result_t r = result;
    if (r->considered != 1) report("Unexpected number of considered keys %i\n", r->considered);
    if (r->no_user_id != 0) report("Unexpected number of user ids %i\n", r->no_user_id);
    if (secret ? r->imported != 0 : (r->imported != 0 && r->imported != 1))
        report("Unexpected number of imported keys %i\n", r->imported);
    if (r->imported_rsa != 0) report("Unexpected number of imported RSA keys %i\n", r->imported_rsa);
    // For a public key the two counters exclude each other: imported 0 needs unchanged 1, and
    // imported 1 needs unchanged 0. For a secret key the public counter must stay 0.
    if (secret ? r->unchanged != 0
               : (r->imported == 0 && r->unchanged != 1) || (r->imported == 1 && r->unchanged != 0))
        report("Unexpected number of unchanged keys %i\n", r->unchanged);
    if (r->new_user_ids != 0) report("Unexpected number of new user IDs %i\n", r->new_user_ids);
    if (r->new_sub_keys != 0) report("Unexpected number of new sub keys %i\n", r->new_sub_keys);
    // A newly imported secret key may bring one new signature, a known one none. With
    // secret_imported 1 and new_signatures 2, both lines below are printed.
    if (secret ? (r->secret_imported == 0 && r->new_signatures != 0) ||
                     (r->secret_imported == 1 && r->new_signatures > 1)
               : r->new_signatures != 0) {
        report("Unexpected number of new signatures %i\n", r->new_signatures);
        if (r->new_signatures == 2) report("### ignored due to gpg 1.3.4 problems\n");
    }
    if (r->new_revocations != 0) report("Unexpected number of new revocations %i\n", r->new_revocations);
    if (secret ? r->secret_read != 1 : r->secret_read != 0)
        report("Unexpected number of secret keys read %i\n", r->secret_read);
    if (secret ? (r->secret_imported != 0 && r->secret_imported != 1) : r->secret_imported != 0)
        report("Unexpected number of secret keys imported %i\n", r->secret_imported);
    if (secret ? (r->secret_imported == 0 && r->secret_unchanged != 1) ||
                     (r->secret_imported == 1 && r->secret_unchanged != 0)
               : r->secret_unchanged != 0)
        report("Unexpected number of secret keys unchanged %i\n", r->secret_unchanged);
    if (r->not_imported != 0) report("Unexpected number of secret keys not imported %i\n", r->not_imported);

    int entries = 0;
    for (gpgme_import_status_t s = r->imports; s != nullptr; s = s->next) ++entries;
    // A secret import may list two entries for the same key, a public one just one.
    if (entries == 0 || entries > (secret ? 2 : 1)) report("Unexpected number of status reports\n");
    if (entries == 0) return;

    const gpgme_import_status_t first = r->imports;
    const gpgme_import_status_t second = first->next;
    if (!same_fingerprint(first->fpr, fpr))
        std::fprintf(stderr, "Unexpected fingerprint %s\n", printable(first->fpr));
    if (second != nullptr && !same_fingerprint(second->fpr, fpr))
        std::fprintf(stderr, "Unexpected fingerprint on second status %s\n", printable(second->fpr));
    if (first->result != 0) std::fprintf(stderr, "Unexpected status result %s\n", gpgme_strerror(first->result));
    bool status_wrong;
    // A new public key must have status 1, which is GPGME_IMPORT_NEW, and a known one 0. The
    // comparisons are for equality, so an extra bit counts as a mismatch too.
    if (!secret)
        status_wrong = (r->imported == 0 && first->status != 0) || (r->imported == 1 && first->status != 1);
    else if (r->secret_imported == 0)
        status_wrong = first->status != GPGME_IMPORT_SECRET;
    else
        status_wrong = first->status != (GPGME_IMPORT_SECRET | GPGME_IMPORT_NEW) ||
                       (second != nullptr && second->status != GPGME_IMPORT_SIG);
    if (status_wrong) report("Unexpected status %i\n", static_cast<int>(first->status));
}
