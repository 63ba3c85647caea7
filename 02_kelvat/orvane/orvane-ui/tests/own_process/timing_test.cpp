// Timing marks: written while ORVANE_TIMING is present (empty included); the first-present
// mark at most once per process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "orvane_ui/process.hpp"

using testing::MatchesRegex;

namespace {
// Runs f while standard error is captured, and returns everything f wrote there.
std::string capture_output(void (*f)()) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}
}  // namespace

TEST(Timing, MarksFollowTheVariableOnEveryCall) {
    unsetenv("ORVANE_TIMING");
    // With the variable absent, a mark writes nothing.
    EXPECT_EQ(capture_output([] { orvane_ui::eventloop::timing_hito("run:entrada"); }), "");

    // An empty value counts as present.
    setenv("ORVANE_TIMING", "", 1);
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string line =
        capture_output([] { orvane_ui::eventloop::timing_hito("run:entrada"); });
    EXPECT_THAT(line, MatchesRegex("\\[orvane-timing\\] run:entrada epoch_ms=[0-9]+\n"));
    // The number after '=' must fall between the time taken just before and one minute later.
    const long long ms = std::stoll(line.substr(line.find('=') + 1));
    EXPECT_GE(ms, before);
    EXPECT_LT(ms, before + 60'000);

    // Two calls in a row write one line: the first-present mark is written at most once per
    // process.
    const std::string two = capture_output([] {
        orvane_ui::eventloop::timing_primer_present();
        orvane_ui::eventloop::timing_primer_present();
    });
    EXPECT_THAT(two, MatchesRegex("\\[orvane-timing\\] primer-present epoch_ms=[0-9]+\n"));
    unsetenv("ORVANE_TIMING");
}
