// Touchpad pinches of the X input extension (XI 2.4) turned into pinch and rotation events.
// Xvfb has no touchpad, so the events are built here as the server would send them.
#include <gtest/gtest.h>

#include "platform_window/gestures_xi.hpp"

using namespace platform::window;

namespace {
XIGesturePinchEvent pinch(int evtype, double scale, double angle, int flags = 0) {
    XIGesturePinchEvent e{};
    e.type = GenericEvent;
    e.evtype = evtype;
    e.scale = scale;
    e.delta_angle = angle;
    e.flags = flags;
    return e;
}
}  // namespace

// Each pinch sample from the input extension is turned into one pinch event and one rotation
// event, which carry the same gesture phase.
TEST(Gestures, APinchOfTheInputExtensionGivesScaleStepsAndRotationDegrees) {
    gestures::Pinch p;
    std::vector<WindowEvent> events;
    for (const auto& e :
         {pinch(XI_GesturePinchBegin, 1.0, 0), pinch(XI_GesturePinchUpdate, 1.05, 30),
          pinch(XI_GesturePinchUpdate, 1.25, 60), pinch(XI_GesturePinchEnd, 1.25, 0)}) {
        const auto m = gestures::sample_from_xi(e);
        ASSERT_TRUE(m.has_value());
        for (auto& w : p.translate(*m)) events.push_back(std::move(w));
    }
    // Four samples at two events each give eight, read below in pairs as pinch, then rotation.
    ASSERT_EQ(events.size(), 8u);
    using P = GesturePhase;
    // The pinch delta is the change in scale since the previous sample: 1.05 - 1.0 = 0.05, then
    // 1.25 - 1.05 = 0.2; the begin sample and the end sample (which repeats 1.25) give 0.
    const double scales[] = {0, 0.05, 0.2, 0};
    // The rotation delta is each sample's own delta_angle, 30 and then 60, not a running total.
    const float degrees[] = {0, 30, 60, 0};
    const P phases[] = {P::Started, P::Changed, P::Changed, P::Ended};
    for (int i = 0; i < 4; ++i) {
        const auto& pe = std::get<ev::PinchGesture>(events[2 * i]);
        const auto& ro = std::get<ev::RotationGesture>(events[2 * i + 1]);
        EXPECT_NEAR(pe.delta, scales[i], 1e-9) << i;
        EXPECT_EQ(pe.phase, phases[i]);
        EXPECT_EQ(ro.delta, degrees[i]);
        EXPECT_EQ(ro.phase, phases[i]);
    }
}

TEST(Gestures, AWithdrawnPinchEndsCancelledAndOtherEventsAreNotPinches) {
    gestures::Pinch p;
    (void)p.translate(*gestures::sample_from_xi(pinch(XI_GesturePinchBegin, 1.0, 0)));
    // An end sample flagged as cancelled ends the gesture as Cancelled rather than Ended.
    const auto ending = p.translate(
        *gestures::sample_from_xi(pinch(XI_GesturePinchEnd, 1.1, 0, XIGesturePinchEventCancelled)));
    EXPECT_EQ(std::get<ev::PinchGesture>(ending[0]).phase, GesturePhase::Cancelled);
    // Swipe and plain motion event types give no sample, even though their structs carry pinch
    // fields.
    EXPECT_FALSE(gestures::sample_from_xi(pinch(XI_GestureSwipeBegin, 1.0, 0)).has_value());
    EXPECT_FALSE(gestures::sample_from_xi(pinch(XI_Motion, 1.0, 0)).has_value());
}
