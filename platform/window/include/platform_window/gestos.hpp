#pragma once
// Touchpad pinches as the X server's input extension reports them (absolute scale since the
// start, angle since the previous event), turned into the window's pinch and rotation events.
#include <vector>

#include "platform_window/window.hpp"

namespace platform::window::gestos {

enum class Fase : std::uint8_t { Inicio, Cambio, Fin };

struct MuestraPellizco {
    Fase fase = Fase::Inicio;
    double escala = 1.0;       // 1.0 at the start
    double angulo_delta = 0;   // degrees since the previous sample
    bool cancelado = false;    // the end of a gesture the system withdrew
};

// One touchpad's pinch in progress.
class Pellizco {
  public:
    // The pinch event, then the rotation event, of one sample.
    std::vector<WindowEvent> traducir(const MuestraPellizco& m);

  private:
    double ultima_escala_ = 1.0;
};

}  // namespace platform::window::gestos
