// Text helpers: trimming Unicode white space and quoting paths in messages.
#include <cstdint>

#include "interno.hpp"

namespace ziren_config::detail {

namespace {

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Length of the UTF-8 sequence led by `c`, 0 for a byte that leads none.
std::size_t sequence_length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 0;
}

std::uint32_t decode(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (s.size() == 1) return c;
    std::uint32_t cp = c & (0x7F >> s.size());
    for (std::size_t i = 1; i < s.size(); ++i) cp = (cp << 6) | (s[i] & 0x3F);
    return cp;
}

}  // namespace

std::string_view trim_ws(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = sequence_length(static_cast<unsigned char>(s.front()));
        if (n == 0 || n > s.size() || !is_white_space(decode(s.substr(0, n)))) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
               s.size() - start < 4) {
            --start;
        }
        const std::size_t n = sequence_length(static_cast<unsigned char>(s[start]));
        if (n != s.size() - start || !is_white_space(decode(s.substr(start)))) break;
        s.remove_suffix(n);
    }
    return s;
}

std::string quoted(const std::filesystem::path& p) {
    std::string out = "\"";
    for (const char c : p.native()) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace ziren_config::detail
