/*
 * Converts touchpad pinch events from XInput into a pinch event and a rotation event for each
 * sample. muestra_de_xi reads the phase, absolute scale, angle change and cancel flag.
 * Pellizco::traducir keeps the last scale, so each update reports only the change since the
 * previous sample.
 */
#include <cmath>

#include "platform_window/gestos_xi.hpp"

namespace platform::window::gestos {

std::vector<WindowEvent> Pellizco::traducir(const MuestraPellizco& m) {
    ev::PinchGesture p;
    ev::RotationGesture r;
    switch (m.fase) {
        case Fase::Inicio:
            ultima_escala_ = std::isfinite(m.escala) ? m.escala : 1.0;
            p.phase = r.phase = GesturePhase::Started;
            break;
        case Fase::Cambio:
            p.phase = r.phase = GesturePhase::Changed;
            // E.g. scales 1.0, 1.25, 1.5 give deltas 0.25 and 0.25; a non-finite scale does not
            // replace the baseline.
            p.delta = m.escala - ultima_escala_;
            if (std::isfinite(m.escala)) ultima_escala_ = m.escala;
            r.delta = float(m.angulo_delta);
            break;
        case Fase::Fin:
            p.phase = r.phase = m.cancelado ? GesturePhase::Cancelled : GesturePhase::Ended;
            // Reset so the next gesture starts from 1.0.
            ultima_escala_ = 1.0;
            break;
    }
    return {p, r};
}

std::optional<MuestraPellizco> muestra_de_xi(const XIGesturePinchEvent& e) {
    MuestraPellizco m;
    switch (e.evtype) {
        case XI_GesturePinchBegin:
            m.fase = Fase::Inicio;
            break;
        case XI_GesturePinchUpdate:
            m.fase = Fase::Cambio;
            break;
        case XI_GesturePinchEnd:
            m.fase = Fase::Fin;
            break;
        default:
            return std::nullopt;
    }
    m.escala = e.scale;
    m.angulo_delta = e.delta_angle;
    m.cancelado = (e.flags & XIGesturePinchEventCancelled) != 0;
    return m;
}

}  // namespace platform::window::gestos
