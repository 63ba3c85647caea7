// The parsing rules of the runtime's environment switches and their reader.
#include "orvane_ui/switch_rules.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/switches.hpp"

namespace orvane_ui::eventloop::rule {

namespace {

// Warning text for a variable whose value fails valid_text; callers then treat the variable as
// unset.
std::string no_text(std::string_view var) {
    return "orvane-ui: " + std::string(var) + " no es texto válido; lo tomo como ausente";
}

std::string number(double v) {
    char b[32];
    // %g keeps six significant digits, so a default of 1000/60 prints as 16.6667.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string lowercase(std::string_view s) {
    std::string out(s);
    // Lowers ASCII letters only; other bytes pass through unchanged.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

Reading<bool> presence(std::string_view var, const char* v) {
    // Unset means off with no warning; any valid value, even an empty one, turns the switch on.
    if (v == nullptr) return {false, {}};
    if (!valid_text(v)) return {false, no_text(var)};
    return {true, {}};
}

Reading<bool> presence_but_zero(std::string_view var, const char* v) {
    auto r = presence(var, v);
    // Only the exact text "0" turns a present variable off.
    if (r.value && std::string_view(v) == "0") r.value = false;
    return r;
}

Reading<bool> on(std::string_view var, const char* v) {
    if (v == nullptr) return {true, {}};
    if (!valid_text(v)) return {true, no_text(var)};
    const std::string_view s(v);
    // Only these three exact spellings switch it off. Case variants such as "OFF", or the word
    // "false", leave it on and produce a warning.
    if (s == "0" || s == "no" || s == "off") return {false, {}};
    const std::string m = lowercase(s);
    if (m == "no" || m == "off" || m == "false")
        return {true, "orvane-ui: " + std::string(var) + "=«" + std::string(s) +
                          "» no lo apaga (solo «0», «no» u «off»); sigue encendido"};
    return {true, {}};
}

Reading<std::optional<std::uint64_t>> interval(std::string_view var, const char* v,
                                               std::uint64_t d) {
    if (v == nullptr) return {std::nullopt, {}};
    if (!valid_text(v)) return {std::nullopt, no_text(var)};
    std::string_view s(v);
    // Unset, invalid, empty or "0" all mean no interval.
    if (s.empty() || s == "0") return {std::nullopt, {}};
    std::string_view digits = s.substr(!s.empty() && s[0] == '+' ? 1 : 0);
    bool number = !digits.empty();
    std::uint64_t n = 0;
    for (char c : digits) {
        // Rejects any byte that is not a digit, and any digit that would push n * 10 + digit past
        // UINT64_MAX.
        if (c < '0' || c > '9' || n > (UINT64_MAX - std::uint64_t(c - '0')) / 10) {
            number = false;
            break;
        }
        n = n * 10 + std::uint64_t(c - '0');
    }
    if (!number)
        return {d, "orvane-ui: " + std::string(var) + "=«" + std::string(s) +
                       "» no es un número de cuadros; uso " + std::to_string(d)};
    // A value of 1 falls back to d, and so does unparsable text such as "-3"; "+5" gives 5.
    return {n < 2 ? d : n, {}};
}

Reading<double> milliseconds(std::string_view var, const char* v, double d) {
    if (v == nullptr) return {d, {}};
    if (!valid_text(v)) return {d, no_text(var)};
    const std::string s(v);
    if (s.empty()) return {d, {}};
    // strtod also takes leading blanks and hexadecimal numbers, which are not decimal numbers.
    const std::size_t sign = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    // (c | 0x20) lowers an ASCII X, so both 0x and 0X count as hexadecimal.
    const bool hex = s.size() > sign + 1 && s[sign] == '0' && (s[sign + 1] | 0x20) == 'x';
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(s.c_str(), &end);
    const bool ok =
        s[0] != ' ' && s[0] != '\t' && s[0] != '\n' && !hex && end != s.c_str() && *end == '\0';
    if (!ok)
        return {d, "orvane-ui: " + std::string(var) + "=«" + s + "» no es un número; uso " +
                       number(d) + " ms"};
    return {x, {}};
}

template <class T>
T read(std::string_view var, Reading<T> (*r)(std::string_view, const char*)) {
    // The name is copied into a std::string so getenv gets a terminated string. Any warning is
    // written before the value is returned.
    auto l = r(var, std::getenv(std::string(var).c_str()));
    if (l.aviso) orvane_hal::aviso::escribir(*l.aviso);
    return l.value;
}

bool presence_of(const char* var) {
    return read<bool>(var, presence);
}

// These explicit instantiations emit read for the three reading types in this unit.
template bool read(std::string_view, Reading<bool> (*)(std::string_view, const char*));
template std::optional<std::uint64_t> read(
    std::string_view, Reading<std::optional<std::uint64_t>> (*)(std::string_view, const char*));
template double read(std::string_view, Reading<double> (*)(std::string_view, const char*));

}  // namespace orvane_ui::eventloop::rule
