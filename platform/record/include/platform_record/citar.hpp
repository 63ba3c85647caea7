#pragma once
// How error texts and diagnostics quote a value that came from outside: between double quotes,
// with backslash escapes for the quote, the backslash and control characters, so that a value
// with a line end or an invisible character cannot pass for something else in the message.
#include <string>
#include <string_view>

namespace platform::record {

// `"` and `\` escaped, \n \r \t \0 by name, any other control character as \u{hex}.
std::string citar(std::string_view texto);

}  // namespace platform::record
