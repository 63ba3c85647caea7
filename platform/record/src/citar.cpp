#include "platform_record/citar.hpp"

namespace platform::record {

std::string citar(std::string_view texto) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s = "\"";
    for (const unsigned char c : texto) {
        switch (c) {
            case '"':
                s += "\\\"";
                break;
            case '\\':
                s += "\\\\";
                break;
            case '\n':
                s += "\\n";
                break;
            case '\r':
                s += "\\r";
                break;
            case '\t':
                s += "\\t";
                break;
            case '\0':
                s += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    s += "\\u{";
                    if (c >= 0x10) s += HEX[c >> 4];
                    s += HEX[c & 0xf];
                    s += '}';
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    return s + '"';
}

}  // namespace platform::record
