/*
 * Converts between UTF-16 and UTF-8 in single forward passes that allocate nothing and keep no
 * state between calls. The caller sizes the output, and neither direction checks its room.
 * Malformed input does not stop a pass: it turns into U+FFFD and decoding goes on, so the returned
 * count carries no sign of it.
 */
#include "support/utf8.h"

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(jchar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(jchar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Expects a code point up to U+10FFFF that is not a surrogate; utf16_to_utf8 replaces lone
// surrogates before it calls this.
size_t put_utf8(char32_t cp, char* out) {
    auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (cp < 0x80) {
        out[0] = byte(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = byte(0xC0 | (cp >> 6));
        out[1] = byte(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = byte(0xE0 | (cp >> 12));
        out[1] = byte(0x80 | ((cp >> 6) & 0x3F));
        out[2] = byte(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (cp >> 18));
    out[1] = byte(0x80 | ((cp >> 12) & 0x3F));
    out[2] = byte(0x80 | ((cp >> 6) & 0x3F));
    out[3] = byte(0x80 | (cp & 0x3F));
    return 4;
}
}  // namespace

size_t utf16_to_utf8(const jchar* in, size_t n, char* out) {
    size_t written = 0;
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = in[i];
        if (is_high_surrogate(in[i]) && i + 1 < n && is_low_surrogate(in[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and adding
            // 0x10000 makes U+1F600.
            cp = 0x10000 + ((static_cast<char32_t>(in[i] - 0xD800) << 10) | (in[i + 1] - 0xDC00));
            ++i;
        } else if (is_high_surrogate(in[i]) || is_low_surrogate(in[i])) {
            cp = kReplacement;
        }
        written += put_utf8(cp, out + written);
    }
    return written;
}

size_t utf8_to_utf16(const char* text, size_t n, jchar* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    size_t units = 0;
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            out[units++] = lead;
            ++i;
            continue;
        }
        // The sequence's length and the range its second byte must fall in (which rules out
        // overlong forms, surrogates and values beyond U+10FFFF), as the Unicode standard's
        // table of well-formed sequences gives them.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        size_t taken = 1;
        // A length still 0 marks a byte that cannot lead (80 to C1, F5 to FF): the loop is
        // skipped, and taken = 1 still moves past it.
        bool complete = length != 0;
        for (; complete && taken < length; ++taken) {
            if (i + taken >= n) {
                complete = false;
                break;
            }
            const unsigned char next = in[i + taken];
            const unsigned char lo = taken == 1 ? low : 0x80;
            const unsigned char hi = taken == 1 ? high : 0xBF;
            // The breaking byte is not counted in taken, so it is read again as a lead: E2 82 41
            // gives one U+FFFD, then 'A'.
            if (next < lo || next > hi) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        i += taken;  // an ill-formed part ends before the byte that broke it
        if (!complete) {
            out[units++] = static_cast<jchar>(kReplacement);
        } else if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00. Four bytes became
            // two units, so room for n units still suffices.
            out[units++] = static_cast<jchar>(0xD800 + ((cp - 0x10000) >> 10));
            out[units++] = static_cast<jchar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[units++] = static_cast<jchar>(cp);
        }
    }
    return units;
}
