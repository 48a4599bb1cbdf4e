// Reading gpg's per-signature status lines: which values land on which signature.
#include "engine/signer_lines.h"

#include <gtest/gtest.h>

namespace {

const char* const kSubkey = "A8A1B1AE1B1C15BE03A6C3E2F5F1D4D2C2B2A2B2";
const char* const kPrimary = "1C0CF5BF6E4C3F8B55A66D3F0F3A3F0DDF3A9C11";

// Builds a VALIDSIG value with the signing key's fingerprint first and the primary key's last. An
// empty primary drops the last field together with its space, so the value then ends after "00".
std::string validsig(const std::string& fpr, const std::string& primary) {
    return fpr + " 2026-12-26 1798243200 0 4 0 22 10 00" + (primary.empty() ? "" : " " + primary);
}

}  // namespace

TEST(SignerLines, EachSignatureGetsItsOwnUserIdAndPrimaryKey) {
    SignerLines s;
    s.on_status("NEWSIG", "");
    s.on_status("KEY_CONSIDERED", std::string(kPrimary) + " 0");
    s.on_status("GOODSIG", "F5F1D4D2C2B2A2B2 Alice Example <alice@example.org>");
    s.on_status("VALIDSIG", validsig(kSubkey, kPrimary));
    s.on_status("TRUST_ULTIMATE", "0 pgp");
    s.on_status("NEWSIG", "");
    s.on_status("ERRSIG", "0123456789ABCDEF 22 10 00 1798243200 9");
    s.on_status("NEWSIG", "");
    s.on_status("BADSIG", "F5F1D4D2C2B2A2B2 Alice Example <alice@example.org>");

    const auto& lines = s.lines();
    // Must stop the test on a mismatch, because the checks below index entries 0 to 2.
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(kSubkey, lines[0].fpr);
    EXPECT_EQ(kPrimary, lines[0].primary_fpr);
    // GOODSIG sends the key ID in front of the name; only what follows the first space is kept.
    EXPECT_EQ("Alice Example <alice@example.org>", lines[0].user_id);
    // A missing key and a bad signature name no primary key: the caller looks those up.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ("", lines[i].fpr) << i;
        EXPECT_EQ("", lines[i].primary_fpr) << i;
        // Entry 2 is the BADSIG, whose line did carry Alice's name: the name of a signature that
        // failed is not recorded.
        EXPECT_EQ("", lines[i].user_id) << i;
    }
}

TEST(SignerLines, UserIdsAreUnescapedAndOldVersionsLeaveThePrimaryKeyOut) {
    struct Case {
        const char* keyword;
        const char* user_id_as_sent;
        const char* user_id;
    };
    // "%25" becomes "%" and "%0A" a newline, while a "%" without two hex digits after it stays as
    // sent, as in "%zz", "%4" or at the end. Raw UTF-8 bytes pass unchanged, and "[?]" counts as
    // no user ID.
    const Case cases[] = {
        {"GOODSIG", "50%25 off%0Anext line", "50% off\nnext line"},
        {"EXPSIG", "Smile \xF0\x9F\x98\x80 <s@example.org>", "Smile \xF0\x9F\x98\x80 <s@example.org>"},
        {"EXPKEYSIG", "trailing %", "trailing %"},
        {"REVKEYSIG", "not hex %zz%4", "not hex %zz%4"},
        {"GOODSIG", "[?]", ""},
    };
    for (const Case& c : cases) {
        SignerLines s;  // no NEWSIG: an engine that does not send it still gets one signature
        s.on_status(c.keyword, std::string("F5F1D4D2C2B2A2B2 ") + c.user_id_as_sent);
        // Without the last field the fingerprint is still stored and the primary one stays empty,
        // rather than being filled with the subkey's.
        s.on_status("VALIDSIG", validsig(kSubkey, ""));
        ASSERT_EQ(1u, s.lines().size()) << c.keyword;
        EXPECT_EQ(c.user_id, s.lines()[0].user_id) << c.keyword;
        EXPECT_EQ(kSubkey, s.lines()[0].fpr) << c.keyword;
        EXPECT_EQ("", s.lines()[0].primary_fpr) << c.keyword;
    }
}
