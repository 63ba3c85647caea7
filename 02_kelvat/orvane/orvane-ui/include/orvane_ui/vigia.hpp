#pragma once
// The watch of slow callbacks: init, view, update and the overlay view are timed, and a call
// that took at least its threshold writes a warning. Each site warns the first time and then
// only when it beats its own worst time.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "orvane_ui/app.hpp"
#include "orvane_ui/switches.hpp"

namespace orvane_ui::eventloop::vigia {

double umbral_ms();       // ORVANE_UI_SLOW_MS, 100 by default
double umbral_view_ms();  // ORVANE_UI_SLOW_VIEW_MS, 1000/60 by default

// Per-thread record of the slow calls of each site.
class Vigia {
  public:
    std::optional<std::string> registrar(const std::string& site, double ms, double threshold);
    std::optional<std::string> registrar_vista(const std::string& name, double ms,
                                               double threshold);

  private:
    struct Worst {
        double worst = 0;
        std::uint32_t count = 0;
    };
    std::map<std::string, Worst, std::less<>> sites_;
};

// What follows the last "orvane-ui/" of the path, or the whole path without one.
std::string_view nombre_corto(std::string_view path);
// "{short path}:{line}" of a calling location.
std::string site_of(const std::source_location& donde);

void avisar(const std::string& site, double ms, double threshold);
void avisar_vista(const std::string& name, double ms, double threshold);
void avisar_vista_primera(const std::string& name, double ms);
// The first slow view of the thread is reported with its own text.
bool take_first_view();
void warn_slow_init(double ms);

using Clock = std::chrono::steady_clock;
inline double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <App A, class H>
typename A::Model aplicar_init(const H& handle) {
    const auto t0 = Clock::now();
    auto m = A::init(handle);
    const double ms = ms_since(t0);
    const double u = umbral_ms();
    if (u > 0 && ms >= u) warn_slow_init(ms);
    return m;
}

template <App A>
auto aplicar_view(const typename A::Model& model) {
    const double u = umbral_view_ms();
    if (!(u > 0)) return A::view(model);
    const auto t0 = Clock::now();
    auto v = A::view(model);
    const double ms = ms_since(t0);
    if (ms >= u) {
        if (take_first_view())
            avisar_vista_primera("view()", ms);
        else
            avisar_vista("view()", ms, u);
    }
    return v;
}

template <App A, class H>
typename A::Model aplicar_update(typename A::Model model, typename A::Msg msg, const H& handle,
                                 const std::source_location& donde) {
    const double u = umbral_ms();
    if (!(u > 0)) return A::update(std::move(model), std::move(msg), handle);
    const auto t0 = Clock::now();
    auto m = A::update(std::move(model), std::move(msg), handle);
    const double ms = ms_since(t0);
    if (ms >= u) avisar(site_of(donde), ms, u);
    return m;
}

template <App A>
auto aplicar_view_overlay(const typename A::Model& model) {
    const double u = umbral_view_ms();
    if (!(u > 0)) return A::view_overlay(model);
    const auto t0 = Clock::now();
    auto v = A::view_overlay(model);
    const double ms = ms_since(t0);
    if (ms >= u) avisar_vista("view_overlay()", ms, u);
    return v;
}

}  // namespace orvane_ui::eventloop::vigia
