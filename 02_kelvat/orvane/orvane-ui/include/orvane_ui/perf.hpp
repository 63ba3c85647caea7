#pragma once
// The performance report: one sample per full frame while ORVANE_PERF is on, a line on standard
// error every N frames, the repaint-boundary suggestions on standard output every M frames, and
// the counters of fast-path and covered frames and of time spent outside frames.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvane_compositor/sugerencia.hpp"

namespace orvane_ui::eventloop::perf {

using Clock = std::chrono::steady_clock;

// Frames presented again without a new scene; frames skipped because the window is covered.
inline std::atomic<std::uint64_t> RETENIDOS{0};
inline std::atomic<std::uint64_t> OCLUIDOS{0};

// One full frame's measurements; times in microseconds.
struct FrameSample {
    double view = 0, mount = 0, layout = 0, paint = 0, raster = 0, gpu = 0;
    double over_paint = 0, over_tex = 0, over_raster = 0, submit = 0, present = 0;
    double acquire = 0, entre = 0, eventos = 0, total = 0;
    std::uint64_t nodes = 0, cache_hits = 0, cache_misses = 0;
    // Growth of the allocation counters: the whole frame, then view, mount, layout, paint.
    std::uint64_t allocations[5] = {0, 0, 0, 0, 0};
    std::uint64_t bytes[5] = {0, 0, 0, 0, 0};
    bool over_cache_hit = false;
    bool skipped = false;  // no frame skips its raster: always false
    bool layout_reused = false;
    bool mount_recycled = false;
    bool layout_recycled = false;
};

// ORVANE_PERF: the report interval N, when on.
std::optional<std::uint64_t> interval();
// ORVANE_BOUNDARY_HINT: the boundary-report interval M, when on.
std::optional<std::uint64_t> boundary_hint();
inline bool enabled() {
    return interval().has_value();
}

void set_tam_view(std::uint64_t bytes);
void set_censo(std::uint64_t nodes, std::uint64_t rare);
// True the first time in the process: the caller then takes the census.
bool take_census();

// Main-thread state: the end of the previous presented frame and the time spent outside
// frames since the last full frame.
std::optional<Clock::time_point>& fin_previo();
void add_outside_time(double micros);
// The running total, set back to 0.
double take_outside_time();

// Adds the time of one handled event to the total outside frames, while the report is on.
class CronometroOtros {
  public:
    CronometroOtros();
    ~CronometroOtros();
    CronometroOtros(const CronometroOtros&) = delete;
    CronometroOtros& operator=(const CronometroOtros&) = delete;

  private:
    std::optional<Clock::time_point> start_;
};

// Appends the sample; with N samples held writes the report and empties the buffer. Nothing
// with the report off.
void submit(const FrameSample& m);
// The report line of these samples (none for no samples). `retained` and `occluded` are the
// growth of the two counters since the previous report.
std::optional<std::string> line(std::span<const FrameSample> samples, std::uint64_t retained,
                                std::uint64_t occluded);
// The report's own state, under the report's name (the function below shares it, as C++ lets
// a class and a function do): RETENIDOS and OCLUIDOS as the previous report saw them, exchanged
// for the current values by every report.
struct report {
    struct Previo {
        std::atomic<std::uint64_t> retenidos{0}, ocluidos{0};
    };
    static Previo PREVIO;
};
// Writes the line of these samples and consumes the counters' growth.
void report(std::span<const FrameSample> samples);

// The boundary block for one frame of the detector, every M frames (none in between or without
// suggestions).
std::optional<std::string> boundary_block(
    const std::vector<orvane_compositor::sugerencia::SugerenciaBoundary>& s);
void reportar_boundaries(const std::vector<orvane_compositor::sugerencia::SugerenciaBoundary>& s);

// Microseconds between two instants.
inline double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

}  // namespace orvane_ui::eventloop::perf
