// The warning sink: the one the process installed, and raising a warning to it.
#include <mutex>

#include "interno.hpp"
#include "ziren_config/warnings.hpp"

namespace ziren_config {

namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

WarningSink& sink() {
    static WarningSink s;
    return s;
}

}  // namespace

void set_warning_sink(WarningSink s) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(s);
}

namespace detail {

void warn(std::string message, std::vector<std::pair<std::string, std::string>> fields) {
    std::lock_guard lock(sink_mutex());
    if (!sink()) return;
    sink()(Warning{"ziren_config", std::move(message), std::move(fields)});
}

}  // namespace detail
}  // namespace ziren_config
