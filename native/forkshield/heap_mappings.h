// Reading /proc/<pid>/maps for the fork shield: does a range consist only of the kind of
// mappings the JVM's heap and tables are made of?
#pragma once

#include <cstdint>
#include <string_view>

namespace heap_mappings {
namespace detail {

inline bool parse_hex(std::string_view& s, std::uintptr_t& out) {
    std::size_t i = 0;
    std::uintptr_t v = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else break;
        if (v > (UINTPTR_MAX >> 4)) return false;
        v = (v << 4) | d;
    }
    if (i == 0) return false;
    out = v;
    s.remove_prefix(i);
    return true;
}

// Returns the next whitespace-separated field and drops it from `s`.
inline std::string_view field(std::string_view& s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    std::size_t n = 0;
    while (n < s.size() && s[n] != ' ') ++n;
    std::string_view f = s.substr(0, n);
    s.remove_prefix(n);
    return f;
}

}  // namespace detail

// True when the /proc/<pid>/maps text covers all of [start, end), without a gap, by private
// mappings that are anonymous and unnamed or, where `archive` allows it, of a class-data archive
// (*.jsa: the archive itself, and the archived objects G1 maps into its heap). Anything else
// (another file, a shared or named mapping such as a stack, the brk heap or a memfd, a hole) is
// a layout the shield does not know.
inline bool covered(std::string_view maps, std::uintptr_t start, std::uintptr_t end, bool archive = true) {
    using detail::field;
    using detail::parse_hex;
    if (start >= end) return false;
    std::uintptr_t covered_to = start;
    while (!maps.empty() && covered_to < end) {
        const std::size_t eol = maps.find('\n');
        std::string_view line = maps.substr(0, eol);
        maps.remove_prefix(eol == std::string_view::npos ? maps.size() : eol + 1);

        std::uintptr_t lo = 0, hi = 0;
        if (!parse_hex(line, lo) || line.empty() || line.front() != '-') return false;
        line.remove_prefix(1);
        if (!parse_hex(line, hi) || hi <= lo) return false;
        if (hi <= covered_to) continue;  // wholly before what is still to cover
        if (lo > covered_to) return false;  // a gap
        const std::string_view perms = field(line);
        field(line);  // offset
        field(line);  // device
        const std::string_view inode = field(line);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        const std::string_view name = line;  // may contain blanks
        if (perms.size() != 4 || perms[3] != 'p') return false;
        const bool anonymous = inode == "0" && name.empty();
        const bool archived = archive && name.size() > 4 && name.front() == '/' && name.ends_with(".jsa");
        if (!anonymous && !archived) return false;
        covered_to = hi;
    }
    return covered_to >= end;
}

}  // namespace heap_mappings
