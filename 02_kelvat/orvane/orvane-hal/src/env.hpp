#pragma once
#include <optional>
#include <string>

namespace orvane_hal::env {

// The variable's value, trimmed and with ASCII letters lowered; none when it is not set or
// not valid UTF-8. Read anew on every call.
std::optional<std::string> lookup(const char* name);

}  // namespace orvane_hal::env
