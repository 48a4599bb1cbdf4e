// The UTF-8 coders on arbitrary bytes: decoding never writes more units than bytes, what it
// writes encodes back to UTF-8 that decodes to the same units, and well-formed input comes back
// byte for byte.
#include "support/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::vector<jchar> units(size + 1);
    const size_t n = utf8_to_utf16(bytes, size, units.data());
    if (n > size) std::abort();

    std::vector<char> encoded(utf8_capacity(n) + 1);
    const size_t m = utf16_to_utf8(units.data(), n, encoded.data());
    if (m > utf8_capacity(n)) std::abort();
    std::vector<jchar> again(m + 1);
    const size_t k = utf8_to_utf16(encoded.data(), m, again.data());
    if (k != n || std::memcmp(again.data(), units.data(), n * sizeof(jchar)) != 0) std::abort();

    bool replaced = false;
    for (size_t i = 0; i < n; ++i) replaced |= units[i] == 0xFFFD;
    if (!replaced && (m != size || std::memcmp(encoded.data(), bytes, size) != 0)) std::abort();

    // The other way: arbitrary UTF-16 encodes to UTF-8 that decodes to as many units, a lone
    // surrogate having become U+FFFD.
    std::vector<jchar> wide(size / 2 + 1);
    std::memcpy(wide.data(), data, size / 2 * 2);
    std::vector<char> out(utf8_capacity(size / 2) + 1);
    const size_t w = utf16_to_utf8(wide.data(), size / 2, out.data());
    std::vector<jchar> back(w + 1);
    const size_t b = utf8_to_utf16(out.data(), w, back.data());
    if (b != size / 2) std::abort();
    return 0;
}
