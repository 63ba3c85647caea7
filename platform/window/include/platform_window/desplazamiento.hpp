#pragma once
// Precise scrolling as the X server's input extension reports it: scroll valuators whose
// values grow with every step, one increment per wheel click. Turned into the window's wheel
// events, in lines for a device that only ever moves by whole clicks and in pixels for one that
// moves by fractions of a click (a touchpad, a high-resolution wheel).
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform_window/window.hpp"

namespace platform::window::desplazamiento {

// The runtime counts 20 pixels of a touchpad as one line.
constexpr double PIXELES_POR_PASO = 20;

// One scroll valuator of a device.
struct Eje {
    int numero = 0;
    bool vertical = true;
    double incremento = 1;  // the valuator's change for one step down or right
};

// A valuator value carried by a motion event.
struct Valor {
    int numero = 0;
    double valor = 0;
};

// The scroll valuators of every device seen, and which device drives the pointer now.
class Desplazamiento {
  public:
    // The device's scroll valuators; none for a device that does not scroll this way.
    void ejes(int fuente, std::vector<Eje> ejes);
    bool conoce(int fuente) const { return dispositivos_.contains(fuente); }
    // The device now drives the pointer.
    void activa(int fuente) { activa_ = fuente; }
    // The wheel event of one motion of `fuente`, which also makes it the active device. None
    // when no scroll valuator moved; the first value of a valuator only says where counting
    // starts.
    std::optional<ev::MouseWheel> movimiento(int fuente, std::span<const Valor> valores);
    // The pointer left the windows: what the valuators did elsewhere does not count.
    void olvidar_posiciones();
    // The server copies a scroll of a device with scroll valuators into legacy wheel buttons,
    // which SDL reports as whole lines: those are the active device's scrolls a second time.
    bool rueda_duplicada() const;

  private:
    struct Dispositivo {
        std::vector<Eje> ejes;
        std::map<int, double> ultimo;  // by valuator number
        bool preciso = false;          // it has moved by a fraction of a step
    };
    std::unordered_map<int, Dispositivo> dispositivos_;
    std::optional<int> activa_;
};

}  // namespace platform::window::desplazamiento
