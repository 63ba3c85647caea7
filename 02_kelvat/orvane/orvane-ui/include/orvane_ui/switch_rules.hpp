#pragma once
// How the runtime's environment switches read their values: the parsing rules and the reader
// that applies one once, writing its warning.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_ui::eventloop::rule {

// The parsing rules, over the raw value (null: absent). Each gives the value and, for a value
// that is not what its rule takes, the warning text.
template <class T>
struct Reading {
    T value{};
    std::optional<std::string> aviso;
};
// On when present with valid text, the empty text included.
Reading<bool> presence(std::string_view var, const char* v);
// As presence, but exactly "0" is off.
Reading<bool> presence_but_zero(std::string_view var, const char* v);
// On unless exactly "0", "no" or "off".
Reading<bool> on(std::string_view var, const char* v);
// Off when absent, empty or exactly "0"; otherwise an optional "+" and decimal digits, 2 or
// more; anything else gives `d`.
Reading<std::optional<std::uint64_t>> interval(std::string_view var, const char* v,
                                               std::uint64_t d);
// A decimal floating-point number ("inf" and "NaN" included); absent, empty or not a number
// gives `d`.
Reading<double> milliseconds(std::string_view var, const char* v, double d);

// Reads variable `var` under rule `r`, writing the rule's warning when it gives one.
template <class T>
T read(std::string_view var, Reading<T> (*r)(std::string_view, const char*));
// Under `presence`.
bool presence_of(const char* var);

}  // namespace orvane_ui::eventloop::rule
