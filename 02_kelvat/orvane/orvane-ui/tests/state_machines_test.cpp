// The input state machines with explicit instants: taps, long presses, drag velocity, key
// repeat, selection text, gesture factors and the loop's wait.
#include <gtest/gtest.h>

#include <cmath>

#include "orvane_ui/drag.hpp"
#include "orvane_ui/gestures.hpp"
#include "orvane_ui/key_repeat.hpp"
#include "orvane_ui/keyboard.hpp"
#include "orvane_ui/taps.hpp"
#include "orvane_ui/text_selection.hpp"

using namespace std::chrono_literals;
using orvane_ui::Instant;
namespace win = platform::window;

namespace {
// A fixed instant well after the clock's zero, so the cases can subtract from it (T0 - 5s, T0 -
// 150ms) and still get valid instants.
const Instant T0 = Instant{} + 1000s;
}

TEST(DoubleTap, TimeAndDistanceDecide) {
    // The cases set the window. 400 ms still qualifies and 401 ms does not. Offsets of 10 px and
    // 16 px pass, but 20 px fails.
    struct Case {
        std::chrono::milliseconds after;
        double dx, dy;
        bool double_tap;
    } cases[] = {
        {350ms, 10, 0, true}, {450ms, 10, 0, false}, {350ms, 20, 0, false},
        {400ms, 0, 16, true}, {401ms, 0, 0, false},  {0ms, 0, 0, true},
    };
    const orvane_ui::LastTap last{T0, 100, 100};
    for (const auto& c : cases)
        EXPECT_EQ(orvane_ui::double_tap_qualifies(last, T0 + c.after, 100 + c.dx, 100 + c.dy),
                  c.double_tap)
            << c.after.count() << " ms, (" << c.dx << ", " << c.dy << ")";
    // Without an earlier tap there is nothing to pair with, so no position or time can qualify.
    EXPECT_FALSE(orvane_ui::double_tap_qualifies(std::nullopt, T0, 100, 100));
    // A clock that reads earlier than the last tap counts as no time at all.
    EXPECT_TRUE(orvane_ui::double_tap_qualifies(last, T0 - 5s, 100, 100));
}

TEST(HeldTap, MovesPastSixPixelsCancelAndReleasesWaitForTheDeadline) {
    // Exactly 6 px along one axis keeps the tap, and 6.1 px cancels it. The (5, 5) case shows the
    // distance is Euclidean: sqrt(50) ≈ 7.07 px is past the limit.
    orvane_ui::HeldTap t{T0 + 400ms, 50, 50, false};
    EXPECT_FALSE(t.cancelled_by_move(56, 50));
    EXPECT_TRUE(t.cancelled_by_move(56.1, 50));
    EXPECT_TRUE(t.cancelled_by_move(55, 55));  // 7.07 px
    EXPECT_EQ(t.wake_at(), std::nullopt);      // the button is still down
    // Releasing before the deadline returns false, so nothing is delivered yet. It sets released,
    // and only from then does wake_at report the deadline.
    EXPECT_FALSE(t.release(T0 + 100ms));
    EXPECT_TRUE(t.released);
    EXPECT_EQ(t.wake_at(), T0 + 400ms);
    EXPECT_FALSE(t.due(T0 + 399ms));
    EXPECT_TRUE(t.due(T0 + 400ms));

    // A tap with no deadline has nothing to wait for, so its release delivers at once.
    orvane_ui::HeldTap no_deadline{std::nullopt, 0, 0, false};
    EXPECT_TRUE(no_deadline.release(T0));
    orvane_ui::HeldTap expired{T0 + 400ms, 0, 0, false};
    EXPECT_TRUE(expired.release(T0 + 600ms));  // held past the deadline: delivered at release
}

TEST(LongPress, FiresAtFiveHundredMillisecondsUnlessMovedPastEight) {
    // The deadline is the press instant plus 500 ms. due is false at 499 ms and true at 600 ms. A
    // 7 px move keeps the press and a 9 px move cancels it.
    const auto p = orvane_ui::LongPressTimer::from_press(T0, 10, 10);
    EXPECT_EQ(p.deadline, T0 + 500ms);
    EXPECT_FALSE(p.due(T0 + 499ms));
    EXPECT_TRUE(p.due(T0 + 600ms));
    EXPECT_FALSE(p.cancelled_by_move(17, 10));
    EXPECT_TRUE(p.cancelled_by_move(19, 10));
}

TEST(DragVelocity, RecentSamplesOverTheirSpan) {
    using orvane_ui::DragSample;
    // Expected values are the summed deltas of the samples from the last 100 ms, divided by the
    // time from the oldest of them to now. In the second case that is 20 px and 5 px over 50 ms,
    // giving 400 and 100 px/s. In the third, only (4, -2) over 20 ms counts, giving 200 and -100.
    // At 101 ms old no sample is left. A span under 1 ms yields zero instead of a huge value.
    struct Case {
        const char* name;
        std::vector<DragSample> samples;
        float vx, vy;
    } cases[] = {
        {"sin muestras", {}, 0, 0},
        {"50 ms", {{T0 - 50ms, 10, 0}, {T0 - 25ms, 10, 5}}, 400, 100},
        {"la vieja no cuenta", {{T0 - 150ms, 100, 100}, {T0 - 20ms, 4, -2}}, 200, -100},
        {"todas viejas", {{T0 - 101ms, 3, 3}}, 0, 0},
        {"menos de 1 ms", {{T0 - 500us, 3, 3}}, 0, 0},
    };
    for (const auto& c : cases) {
        const auto [vx, vy] = orvane_ui::compute_drag_velocity(c.samples, T0);
        EXPECT_NEAR(vx, c.vx, 0.5) << c.name;
        EXPECT_NEAR(vy, c.vy, 0.5) << c.name;
    }
}

TEST(DragVelocity, OnlyTheLastEightSamplesAreKept) {
    std::vector<orvane_ui::DragSample> s;
    // Twelve pushes with dx 0..11. The buffer keeps the newest eight, so dx 4..11 remain in order
    // and 0..3 are dropped from the front.
    for (int i = 0; i < 12; ++i) orvane_ui::push_drag_sample(s, {T0 + i * 1ms, double(i), 0});
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s.front().dx, 4);
    EXPECT_EQ(s.back().dx, 11);
}

namespace {
// Builds a pressed or released key event. named picks a named key such as "ArrowDown" over a
// character key, whose text is given separately.
win::ev::KeyboardInput key_input(bool named, std::string v, std::optional<std::string> text = {},
                                 bool pressed = true, bool repeat = false) {
    win::ev::KeyboardInput k;
    k.key = {named, std::move(v)};
    k.text = std::move(text);
    k.state = pressed ? win::ElementState::Pressed : win::ElementState::Released;
    k.repeat = repeat;
    return k;
}
}  // namespace

// Arrows, Backspace, Delete and plain characters repeat, while F5 and Tab do not. The ctrl_a check
// below shows a held Control makes even a character ineligible.
TEST(KeyRepeat, EligibleKeys) {
    struct Case {
        win::ev::KeyboardInput k;
        bool repeats;
    } cases[] = {
        {key_input(true, "ArrowDown"), true}, {key_input(true, "Backspace"), true},
        {key_input(true, "Delete"), true},    {key_input(true, "F5"), false},
        {key_input(false, "a", "a"), true},   {key_input(true, "Tab"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvane_ui::key_repeatable(c.k), c.repeats) << c.k.key.value;
    auto ctrl_a = key_input(false, "a", "a");
    ctrl_a.modifiers.control = true;
    EXPECT_FALSE(orvane_ui::key_repeatable(ctrl_a));
}

// The first repeat is due 600 ms after the press. At exactly the deadline before_wait asks for one
// Poll pass, and only a later call fires. The next deadline counts 40 ms from the firing call, so
// 601 ms gives 641 ms.
TEST(KeyRepeat, FirstAfterSixHundredThenEveryFortyWithOnePollBefore) {
    orvane_ui::KeyRepeat r;
    using S = orvane_ui::KeyRepeat::Step;
    r.on_key(key_input(true, "ArrowDown"), T0);
    EXPECT_EQ(r.wake_at(), T0 + 600ms);
    EXPECT_EQ(r.before_wait(T0 + 599ms), S::Nothing);
    EXPECT_EQ(r.before_wait(T0 + 600ms), S::Poll);
    EXPECT_EQ(r.before_wait(T0 + 601ms), S::Fire);
    EXPECT_EQ(r.wake_at(), T0 + 641ms);
    EXPECT_EQ(r.before_wait(T0 + 641ms), S::Poll);
    EXPECT_EQ(r.before_wait(T0 + 642ms), S::Fire);
    // Releasing another key leaves it; releasing this one stops it.
    r.on_key(key_input(false, "a", std::nullopt, false), T0 + 650ms);
    EXPECT_TRUE(r.armed().has_value());
    r.on_key(key_input(true, "ArrowDown", std::nullopt, false), T0 + 660ms);
    EXPECT_FALSE(r.armed().has_value());
    EXPECT_EQ(r.before_wait(T0 + 2s), S::Nothing);
}

// A press of an ineligible key (F5) disarms the repeat. Once a press arrives marked as the
// system's own repeat, os_repeat_seen stays set. Later eligible presses such as ArrowUp arm
// nothing and request no wake-up.
TEST(KeyRepeat, ANonEligiblePressStopsItAndTheSystemsOwnRepeatEndsItForGood) {
    orvane_ui::KeyRepeat r;
    r.on_key(key_input(false, "a", "a"), T0);
    r.on_key(key_input(true, "F5"), T0 + 10ms);
    EXPECT_FALSE(r.armed().has_value());
    r.on_key(key_input(false, "a", "a"), T0 + 20ms);
    r.on_key(key_input(false, "a", "a", true, true), T0 + 30ms);  // the system repeats
    EXPECT_TRUE(r.os_repeat_seen());
    r.on_key(key_input(true, "ArrowUp"), T0 + 40ms);
    EXPECT_FALSE(r.armed().has_value());
    EXPECT_EQ(r.wake_at(), std::nullopt);
}

TEST(Selection, SelectedTextNeedsAnOrderedRangeOnCharacterBoundaries) {
    using orvane_ui::TextSelection;
    // Byte offsets into "año nuevo" (10 bytes): "año" is 0..4 and "nuevo" is 5..10. Offset 2 falls
    // inside ñ and 11 lies past the end, so both yield no text. Anchor and focus may come in
    // either order, and an empty range gives an empty string.
    const std::string t = "año nuevo";  // ñ is two bytes
    struct Case {
        std::size_t a, f;
        std::optional<std::string> text;
    } cases[] = {
        {0, 4, "año"},    {4, 0, "año"},         {2, 4, std::nullopt},  // inside ñ
        {5, 5, ""},       {5, 11, std::nullopt},                        // past the end
        {5, 10, "nuevo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orvane_ui::selected_text(TextSelection{c.a, c.f, 1, false}, t), c.text)
            << c.a << ".." << c.f;
}

// Matching ignores ASCII case, so "C" matches 'c'. An empty character, a different letter such as
// "ç" and a named key all fail.
TEST(Keys, CopyShortcutMatchesCInEitherCase) {
    using orvane_entrada::Key;
    using orvane_ui::eventloop::helpers::key_is_char;
    EXPECT_TRUE(key_is_char(Key::character("c"), 'c'));
    EXPECT_TRUE(key_is_char(Key::character("C"), 'c'));
    EXPECT_FALSE(key_is_char(Key::character(""), 'c'));
    EXPECT_FALSE(key_is_char(Key::character("ç"), 'c'));
    EXPECT_FALSE(key_is_char(Key::named(orvane_entrada::NamedKey::Enter), 'c'));
}

// The probe line spells every field. With Control held, mods prints the full modifier set, and
// without modifiers it prints None. The text "\r" appears escaped inside Some(...).
TEST(Keys, ProbeLine) {
    auto k = key_input(false, "a", "a");
    orvane_entrada::Modifiers m;
    m.control = true;
    EXPECT_EQ(orvane_ui::eventloop::helpers::key_line(k, m, 1234),
              "orvane-key: t=1234 state=Pressed repeat=false logical=Character(\"a\") "
              "text=Some(\"a\") text_all_mods=None mods=Some(Modifiers { shift: false, ctrl: "
              "true, alt: false, meta: false })");
    auto e = key_input(true, "Enter", "\r", false);
    EXPECT_EQ(orvane_ui::eventloop::helpers::key_line(e, std::nullopt, 0),
              "orvane-key: t=0 state=Released repeat=false logical=Named(Enter) "
              "text=Some(\"\\r\") text_all_mods=None mods=None");
}

// The first element of each pair codes the phase: 0 for Started, 1 for Changed, 2 for Ended or
// Cancelled. Only Changed carries a value. A pinch gives 1 + delta (0.05 → 1.05), and NaN falls
// back to 1. A rotation converts degrees to radians (90 → 1.5708), and infinity falls back to 0. A
// wheel step of 1 zooms by 1/1.1.
TEST(Gestures, PinchAndRotationPhasesAndValues) {
    using orvane_ui::eventloop::input::pinch_factor;
    using orvane_ui::eventloop::input::rotation_angle;
    using P = win::GesturePhase;
    struct Case {
        P phase;
        double delta;
        std::uint8_t f;
        float factor;
    } pinches[] = {{P::Started, 0.3, 0, 1.0f},  {P::Changed, 0.05, 1, 1.05f},
                   {P::Changed, -0.1, 1, 0.9f}, {P::Changed, NAN, 1, 1.0f},
                   {P::Ended, 0.2, 2, 1.0f},    {P::Cancelled, 0.2, 2, 1.0f}};
    for (const auto& c : pinches) {
        const auto [f, v] = pinch_factor(c.phase, c.delta);
        EXPECT_EQ(f, c.f);
        EXPECT_FLOAT_EQ(v, c.factor);
    }
    EXPECT_NEAR(rotation_angle(P::Changed, 90.0f).second, 1.5708f, 1e-4);
    EXPECT_EQ(rotation_angle(P::Started, 90.0f), (std::pair<std::uint8_t, float>{0, 0.0f}));
    EXPECT_EQ(rotation_angle(P::Cancelled, 9.0f), (std::pair<std::uint8_t, float>{2, 0.0f}));
    EXPECT_EQ(rotation_angle(P::Changed, INFINITY).second, 0.0f);
    EXPECT_NEAR(orvane_ui::eventloop::input::wheel_zoom_factor(1.0f), 1.0f / 1.1f, 1e-6);
}

// With no deadlines and no pending work the loop just waits. The flag forces Poll. Otherwise it
// waits until the earliest deadline present, so 10 ms wins over 40 ms and empty slots are skipped.
TEST(Wait, EarliestDeadlineOrPoll) {
    using orvane_ui::eventloop::wait_flow;
    using K = win::ControlFlow::Kind;
    EXPECT_EQ(wait_flow(false, {std::nullopt, std::nullopt}).kind, K::Wait);
    EXPECT_EQ(wait_flow(true, {T0}).kind, K::Poll);
    const auto f = wait_flow(false, {T0 + 40ms, std::nullopt, T0 + 10ms});
    EXPECT_EQ(f.kind, K::WaitUntil);
    EXPECT_EQ(f.deadline, T0 + 10ms);
}
