// What gpg's status lines say of each signature while it verifies: the signing key's primary
// user ID (GOODSIG and its kin) and the primary key's fingerprint (VALIDSIG). Taken during the
// operation, they spare the keyring lookup, one more engine run, that GPGME's result needs for
// them. Plain C++, so that its reading can be tested without an engine.
#ifndef GPGMEBRIDGE_SIGNER_LINES_H
#define GPGMEBRIDGE_SIGNER_LINES_H

#include <string>
#include <string_view>
#include <vector>

struct SignerLine {
    std::string fpr;          // the signing key or subkey, from VALIDSIG
    std::string primary_fpr;  // its primary key, from VALIDSIG
    std::string user_id;      // the primary user ID, from GOODSIG, EXPSIG, EXPKEYSIG or REVKEYSIG
};

class SignerLines {
public:
    // One status line of the engine. NEWSIG opens each signature's lines, in the order of GPGME's
    // signature list.
    void on_status(std::string_view keyword, std::string_view args) {
        if (keyword == "NEWSIG") {
            lines_.emplace_back();
        } else if (keyword == "GOODSIG" || keyword == "EXPSIG" || keyword == "EXPKEYSIG" || keyword == "REVKEYSIG") {
            // gpg writes "[?]" for a key without a valid user ID: none to report from the line.
            const size_t blank = args.find(' ');
            std::string user_id = blank == std::string_view::npos ? "" : unescape(args.substr(blank + 1));
            current().user_id = user_id == "[?]" ? "" : user_id;
        } else if (keyword == "VALIDSIG") {
            // <fpr> <date> <timestamp> <expires> <version> <reserved> <algo> <hash> <class> [<primary fpr>]
            std::vector<std::string_view> fields = split(args);
            SignerLine& line = current();
            if (!fields.empty()) line.fpr = std::string(fields[0]);
            if (fields.size() >= 10) line.primary_fpr = std::string(fields[9]);
        }
    }

    std::vector<SignerLine>& lines() { return lines_; }

    // gpg escapes '%' and control characters of a user ID as %XX.
    static std::string unescape(std::string_view text) {
        std::string out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            const int high = i + 2 < text.size() && text[i] == '%' ? hex(text[i + 1]) : -1;
            const int low = high >= 0 ? hex(text[i + 2]) : -1;
            if (low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
            } else {
                out.push_back(text[i]);
            }
        }
        return out;
    }

private:
    SignerLine& current() {
        if (lines_.empty()) lines_.emplace_back();  // an engine that does not open with NEWSIG
        return lines_.back();
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    static std::vector<std::string_view> split(std::string_view text) {
        std::vector<std::string_view> fields;
        while (!text.empty()) {
            const size_t blank = text.find(' ');
            if (blank != 0) fields.push_back(text.substr(0, blank));
            if (blank == std::string_view::npos) break;
            text.remove_prefix(blank + 1);
        }
        return fields;
    }

    std::vector<SignerLine> lines_;
};

#endif
