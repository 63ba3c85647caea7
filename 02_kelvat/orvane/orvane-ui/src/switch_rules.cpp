// The parsing rules of the runtime's environment switches and their reader.
#include "orvane_ui/switch_rules.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/interruptores.hpp"

namespace orvane_ui::eventloop::regla {

namespace {

std::string no_texto(std::string_view var) {
    return "orvane-ui: " + std::string(var) + " no es texto válido; lo tomo como ausente";
}

std::string numero(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string minusculas(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

Lectura<bool> presencia(std::string_view var, const char* v) {
    if (v == nullptr) return {false, {}};
    if (!texto_valido(v)) return {false, no_texto(var)};
    return {true, {}};
}

Lectura<bool> presencia_no_cero(std::string_view var, const char* v) {
    auto r = presencia(var, v);
    if (r.valor && std::string_view(v) == "0") r.valor = false;
    return r;
}

Lectura<bool> encendido(std::string_view var, const char* v) {
    if (v == nullptr) return {true, {}};
    if (!texto_valido(v)) return {true, no_texto(var)};
    const std::string_view s(v);
    if (s == "0" || s == "no" || s == "off") return {false, {}};
    const std::string m = minusculas(s);
    if (m == "no" || m == "off" || m == "false")
        return {true, "orvane-ui: " + std::string(var) + "=«" + std::string(s) +
                          "» no lo apaga (solo «0», «no» u «off»); sigue encendido"};
    return {true, {}};
}

Lectura<std::optional<std::uint64_t>> intervalo(std::string_view var, const char* v,
                                                std::uint64_t d) {
    if (v == nullptr) return {std::nullopt, {}};
    if (!texto_valido(v)) return {std::nullopt, no_texto(var)};
    std::string_view s(v);
    if (s.empty() || s == "0") return {std::nullopt, {}};
    std::string_view digitos = s.substr(!s.empty() && s[0] == '+' ? 1 : 0);
    bool numero = !digitos.empty();
    std::uint64_t n = 0;
    for (char c : digitos) {
        if (c < '0' || c > '9' || n > (UINT64_MAX - std::uint64_t(c - '0')) / 10) {
            numero = false;
            break;
        }
        n = n * 10 + std::uint64_t(c - '0');
    }
    if (!numero)
        return {d, "orvane-ui: " + std::string(var) + "=«" + std::string(s) +
                       "» no es un número de cuadros; uso " + std::to_string(d)};
    return {n < 2 ? d : n, {}};
}

Lectura<double> milisegundos(std::string_view var, const char* v, double d) {
    if (v == nullptr) return {d, {}};
    if (!texto_valido(v)) return {d, no_texto(var)};
    const std::string s(v);
    if (s.empty()) return {d, {}};
    // strtod also takes leading blanks and hexadecimal numbers, which are not decimal numbers.
    const std::size_t signo = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const bool hex = s.size() > signo + 1 && s[signo] == '0' && (s[signo + 1] | 0x20) == 'x';
    char* fin = nullptr;
    errno = 0;
    const double x = std::strtod(s.c_str(), &fin);
    const bool ok =
        s[0] != ' ' && s[0] != '\t' && s[0] != '\n' && !hex && fin != s.c_str() && *fin == '\0';
    if (!ok)
        return {d, "orvane-ui: " + std::string(var) + "=«" + s + "» no es un número; uso " +
                       numero(d) + " ms"};
    return {x, {}};
}

template <class T>
T leer(std::string_view var, Lectura<T> (*r)(std::string_view, const char*)) {
    auto l = r(var, std::getenv(std::string(var).c_str()));
    if (l.aviso) orvane_hal::aviso::escribir(*l.aviso);
    return l.valor;
}

bool presencia_de(const char* var) {
    return leer<bool>(var, presencia);
}

template bool leer(std::string_view, Lectura<bool> (*)(std::string_view, const char*));
template std::optional<std::uint64_t> leer(
    std::string_view, Lectura<std::optional<std::uint64_t>> (*)(std::string_view, const char*));
template double leer(std::string_view, Lectura<double> (*)(std::string_view, const char*));

}  // namespace orvane_ui::eventloop::regla
