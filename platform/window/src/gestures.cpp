/*
 * Converts touchpad pinch events from XInput into a pinch event and a rotation event for each
 * sample. sample_from_xi reads the phase, absolute scale, angle change and cancel flag.
 * Pinch::translate keeps the last scale, so each update reports only the change since the previous
 * one.
 */
#include <cmath>

#include "platform_window/gestures_xi.hpp"

namespace platform::window::gestures {

std::vector<WindowEvent> Pinch::translate(const PinchSample& m) {
    ev::PinchGesture p;
    ev::RotationGesture r;
    switch (m.phase) {
        case Phase::Begin:
            last_scale_ = std::isfinite(m.scale) ? m.scale : 1.0;
            p.phase = r.phase = GesturePhase::Started;
            break;
        case Phase::Update:
            p.phase = r.phase = GesturePhase::Changed;
            // E.g. scales 1.0, 1.25, 1.5 give deltas 0.25 and 0.25; a non-finite scale leaves the
            // baseline as it was.
            p.delta = m.scale - last_scale_;
            if (std::isfinite(m.scale)) last_scale_ = m.scale;
            r.delta = float(m.angle_delta);
            break;
        case Phase::End:
            p.phase = r.phase = m.cancelled ? GesturePhase::Cancelled : GesturePhase::Ended;
            // Reset so the next gesture starts from 1.0.
            last_scale_ = 1.0;
            break;
    }
    return {p, r};
}

std::optional<PinchSample> sample_from_xi(const XIGesturePinchEvent& e) {
    PinchSample m;
    switch (e.evtype) {
        case XI_GesturePinchBegin:
            m.phase = Phase::Begin;
            break;
        case XI_GesturePinchUpdate:
            m.phase = Phase::Update;
            break;
        case XI_GesturePinchEnd:
            m.phase = Phase::End;
            break;
        default:
            return std::nullopt;
    }
    m.scale = e.scale;
    m.angle_delta = e.delta_angle;
    m.cancelled = (e.flags & XIGesturePinchEventCancelled) != 0;
    return m;
}

}  // namespace platform::window::gestures
