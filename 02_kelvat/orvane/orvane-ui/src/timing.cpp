// The start-up timing marks, written only while ORVANE_TIMING is set.
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/process.hpp"

namespace orvane_ui::eventloop {

void timing_hito(std::string_view label) {
    // The variable is checked on every call, so any value, even an empty one, turns marks on.
    if (std::getenv("ORVANE_TIMING") == nullptr) return;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock reading before the epoch prints 0.
    const auto ms = since.count() < 0
                        ? 0
                        : std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Each mark is one line of the form "[orvane-timing] <label> epoch_ms=<ms>".
    orvane_hal::aviso::escribir("[orvane-timing] " + std::string(label) +
                                " epoch_ms=" + std::to_string(ms));
}

void timing_primer_present() {
    static std::once_flag once;
    // call_once writes the mark on the first call only, even when threads race.
    std::call_once(once, [] { timing_hito("primer-present"); });
}

}  // namespace orvane_ui::eventloop
