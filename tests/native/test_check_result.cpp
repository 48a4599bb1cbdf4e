// The import self-check on import results built in memory.
#include "context_fixture.h"
#include "engine/import_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One status record of an import, in the order GPGME would list them. A null fpr is allowed and is
// expected to print as (null).
struct Entry {
    const char* fpr;
    gpgme_error_t result;
    unsigned status;
};

// One row of the table. counters edits a record that starts at zero, so a row names just the
// fields that matter to it; secret is passed on to check_result and selects which outcome is
// expected.
struct Case {
    const char* name;
    int secret;
    // std::function lets a row use new_public or new_secret directly, or a lambda that calls one
    // of them and then changes a field.
    std::function<void(_gpgme_op_import_result&)> counters;
    std::vector<Entry> entries;
    std::string expected;
};

// The counters of the two expected outcomes of a one-key import, before a case changes them.
void new_public(_gpgme_op_import_result& r) {
    r.considered = 1;
    r.imported = 1;
}
// Meets the expectations only with secret set to 1. imported stays 0 here, as a secret import with
// imported 1 is reported in the last row.
void new_secret(_gpgme_op_import_result& r) {
    r.considered = 1;
    r.secret_read = 1;
    r.secret_imported = 1;
    r.new_signatures = 1;
}

std::string run(const Case& c) {
    _gpgme_op_import_result record{};
    c.counters(record);
    // Sized once and not grown afterwards, because the next pointers and record.imports point into
    // its storage.
    std::vector<_gpgme_import_status> statuses(c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
        // GPGME declares the field as plain char*. The characters are string constants, so
        // check_result must not write through it.
        statuses[i].fpr = const_cast<char*>(c.entries[i].fpr);
        statuses[i].result = c.entries[i].result;
        statuses[i].status = c.entries[i].status;
        // Chains the entries as GPGME does. With two entries, the first points to the second (0 +
        // 1 < 2) and the second ends the list with null (1 + 1 < 2 is false).
        statuses[i].next = i + 1 < statuses.size() ? &statuses[i + 1] : nullptr;
    }
    // data() of an empty vector need not be null, and the row without entries relies on a null
    // list.
    record.imports = statuses.empty() ? nullptr : statuses.data();
    // Captures descriptor 2, where check_result writes its report. The vector and the record stay
    // alive until the check has returned.
    CapturedFd err(2);
    check_result(&record, kJoe, c.secret);
    return err.finish();
}

TEST(CheckResult, WritesOneLinePerUnmetExpectationInTableOrder) {
    const gpgme_error_t no_pubkey = gpgme_err_make(GPG_ERR_SOURCE_GPGME, GPG_ERR_NO_PUBKEY);
    // Each expected string is the whole report, so an extra, missing or misplaced line fails its
    // row. Some expectations depend on another counter: with imported 1, an unchanged count of 1
    // is reported, but with imported 2 only the imported line appears, although unchanged is 3 and
    // the status 8. A secret import passes with one entry or two; a second status of 8 is reported
    // through the first entry's 17.
    const Case cases[] = {
        {"new public key", 0, new_public, {{kJoe, 0, 1}}, ""},
        {"public key again", 0, [](auto& r) { r.considered = 1, r.unchanged = 1; }, {{kJoe, 0, 0}}, ""},
        {"new secret key", 1, new_secret, {{kJoe, 0, 17}, {kJoe, 0, 4}}, ""},
        {"new secret key, one entry", 1, new_secret, {{kJoe, 0, 17}}, ""},
        {"secret key again", 1, [](auto& r) { r.considered = 1, r.secret_read = 1, r.secret_unchanged = 1; },
         {{kJoe, 0, 16}}, ""},
        {"two new signatures", 1, [](auto& r) { new_secret(r), r.new_signatures = 2; },
         {{kJoe, 0, 17}, {kJoe, 0, 4}},
         "Unexpected number of new signatures 2\n### ignored due to gpg 1.3.4 problems\n"},
        {"three new signatures", 1, [](auto& r) { new_secret(r), r.new_signatures = 3; },
         {{kJoe, 0, 17}, {kJoe, 0, 4}}, "Unexpected number of new signatures 3\n"},
        {"no status entries", 0, new_public, {}, "Unexpected number of status reports\n"},
        {"public, imported 2", 0, [](auto& r) { new_public(r), r.imported = 2, r.unchanged = 3; },
         {{kJoe, 0, 8}}, "Unexpected number of imported keys 2\n"},
        {"other fingerprint, later tests still run", 0, new_public, {{"0123", no_pubkey, 1}},
         "Unexpected fingerprint 0123\nUnexpected status result No public key\n"},
        {"no fingerprint", 0, new_public, {{nullptr, 0, 1}}, "Unexpected fingerprint (null)\n"},
        {"public, two entries", 0, new_public, {{kJoe, 0, 1}, {"0123", 0, 1}},
         "Unexpected number of status reports\nUnexpected fingerprint on second status 0123\n"},
        {"secret, three entries", 1, new_secret, {{kJoe, 0, 17}, {kJoe, 0, 4}, {kJoe, 0, 4}},
         "Unexpected number of status reports\n"},
        {"second status not 4", 1, new_secret, {{kJoe, 0, 17}, {kJoe, 0, 8}}, "Unexpected status 17\n"},
        {"public again with status 1", 0, [](auto& r) { r.considered = 1, r.unchanged = 1; }, {{kJoe, 0, 1}},
         "Unexpected status 1\n"},
        {"new public with unchanged 1 and status 0", 0, [](auto& r) { new_public(r), r.unchanged = 1; },
         {{kJoe, 0, 0}}, "Unexpected number of unchanged keys 1\nUnexpected status 0\n"},
        {"secret present, new signature", 1,
         [](auto& r) { r.considered = 1, r.secret_read = 1, r.new_signatures = 1; }, {{kJoe, 0, 17}},
         "Unexpected number of new signatures 1\nUnexpected number of secret keys unchanged 0\n"
         "Unexpected status 17\n"},
        {"secret new, unchanged 1", 1, [](auto& r) { new_secret(r), r.secret_unchanged = 1; }, {{kJoe, 0, 16}},
         "Unexpected number of secret keys unchanged 1\nUnexpected status 16\n"},
        {"every public counter off", 0,
         [](auto& r) {
             // Fourteen counters are set and twelve are reported. skipped_new_keys brings no line,
             // and neither does unchanged, since imported is 3, not 0 or 1; the status is passed
             // over for the same reason. The -1 shows that counters print as signed numbers. Two
             // new signatures bring the extra remark here too, as in the secret row with that
             // count.
             r.considered = -1, r.no_user_id = 1, r.imported = 3, r.imported_rsa = 1, r.unchanged = 1;
             r.new_user_ids = 1, r.new_sub_keys = 1, r.new_signatures = 2, r.new_revocations = 1;
             r.secret_read = 1, r.secret_imported = 1, r.secret_unchanged = 1, r.skipped_new_keys = 9;
             r.not_imported = 1;
         },
         {{kJoe, 0, 1}},
         "Unexpected number of considered keys -1\n"
         "Unexpected number of user ids 1\n"
         "Unexpected number of imported keys 3\n"
         "Unexpected number of imported RSA keys 1\n"
         "Unexpected number of new user IDs 1\n"
         "Unexpected number of new sub keys 1\n"
         "Unexpected number of new signatures 2\n"
         "### ignored due to gpg 1.3.4 problems\n"
         "Unexpected number of new revocations 1\n"
         "Unexpected number of secret keys read 1\n"
         "Unexpected number of secret keys imported 1\n"
         "Unexpected number of secret keys unchanged 1\n"
         "Unexpected number of secret keys not imported 1\n"},
        {"every secret counter off, secret_imported 2", 1,
         [](auto& r) {
             // Thirteen counters are set and eleven are reported. secret_imported is 2, neither 0
             // nor 1, so the expectations that depend on it fall away: new_signatures 5,
             // secret_unchanged 4 and the status 17 bring no line.
             r.considered = 0, r.no_user_id = 2, r.imported = 1, r.imported_rsa = 2, r.unchanged = 1;
             r.new_user_ids = 2, r.new_sub_keys = 2, r.new_signatures = 5, r.new_revocations = 2;
             r.secret_read = 0, r.secret_imported = 2, r.secret_unchanged = 4, r.not_imported = 2;
         },
         {{kJoe, 0, 17}},
         "Unexpected number of considered keys 0\n"
         "Unexpected number of user ids 2\n"
         "Unexpected number of imported keys 1\n"
         "Unexpected number of imported RSA keys 2\n"
         "Unexpected number of unchanged keys 1\n"
         "Unexpected number of new user IDs 2\n"
         "Unexpected number of new sub keys 2\n"
         "Unexpected number of new revocations 2\n"
         "Unexpected number of secret keys read 0\n"
         "Unexpected number of secret keys imported 2\n"
         "Unexpected number of secret keys not imported 2\n"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the name tells
    // which row failed.
    for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.name;
}

// This GnuPG's record of a new public key meets every expectation.
TEST_F(KeyringContext, CheckResultAcceptsARealImportOfANewPublicKey) {
    DataPtr joe = buffer(fixture_text("gpgme/pubkey-1.asc"));
    ASSERT_EQ(gpgme_op_import(ctx(), joe.get()), 0u);
    // The capture starts after the import, so that only the check's own output is compared.
    CapturedFd err(2);
    // The result belongs to the context and lasts until its next operation, so it is checked
    // before the context is used again.
    check_result(gpgme_op_import_result(ctx()), kJoe, 0);
    EXPECT_EQ(err.finish(), "");
}

}  // namespace
