#pragma once
// How the runtime's environment switches read their values: the parsing rules and the reader
// that applies one once, writing its warning.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_ui::eventloop::regla {

// The parsing rules, over the raw value (null: absent). Each gives the value and, for a value
// that is not what its rule takes, the warning text.
template <class T>
struct Lectura {
    T valor{};
    std::optional<std::string> aviso;
};
// On when present with valid text, the empty text included.
Lectura<bool> presencia(std::string_view var, const char* v);
// As presence, but exactly "0" is off.
Lectura<bool> presencia_no_cero(std::string_view var, const char* v);
// On unless exactly "0", "no" or "off".
Lectura<bool> encendido(std::string_view var, const char* v);
// Off when absent, empty or exactly "0"; otherwise an optional "+" and decimal digits, 2 or
// more; anything else gives `d`.
Lectura<std::optional<std::uint64_t>> intervalo(std::string_view var, const char* v,
                                                std::uint64_t d);
// A decimal floating-point number ("inf" and "NaN" included); absent, empty or not a number
// gives `d`.
Lectura<double> milisegundos(std::string_view var, const char* v, double d);

// Reads variable `var` under rule `r`, writing the rule's warning when it gives one.
template <class T>
T leer(std::string_view var, Lectura<T> (*r)(std::string_view, const char*));
// Under `presencia`.
bool presencia_de(const char* var);

}  // namespace orvane_ui::eventloop::regla
