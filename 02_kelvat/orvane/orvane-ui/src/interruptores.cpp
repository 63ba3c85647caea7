// The environment switches of the runtime, each read once per process.
#include "orvane_ui/interruptores.hpp"

#include <cstdlib>

namespace orvane_ui::eventloop {

// Structure only (lead and continuation bytes): enough to tell text from stray bytes.
bool texto_valido(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        if (c < 0x80)
            n = 0;
        else if ((c >> 5) == 0x6)
            n = 1;
        else if ((c >> 4) == 0xE)
            n = 2;
        else if ((c >> 3) == 0x1E)
            n = 3;
        else
            return false;
        if (n > 0 && i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += n + 1;
    }
    return true;
}

namespace redraw {

bool presencia(const char* valor) {
    return valor != nullptr && texto_valido(valor);
}

bool over_off() {
    static const bool v = presencia(std::getenv("ORVANE_OVER_OFF"));
    return v;
}
bool over_fullframe() {
    static const bool v = presencia(std::getenv("ORVANE_OVER_FULLFRAME"));
    return v;
}
bool over_nocache() {
    static const bool v = presencia(std::getenv("ORVANE_OVER_NOCACHE"));
    return v;
}

}  // namespace redraw

}  // namespace orvane_ui::eventloop
