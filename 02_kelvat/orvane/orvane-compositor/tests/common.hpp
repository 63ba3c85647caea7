#pragma once
#include <string>

#include "orvane_compositor/view.hpp"
#include "prueba/caja.hpp"

// The message type the tests instantiate the toolkit with.
struct Msg {
    int id = 0;
    std::string payload;
    bool operator==(const Msg&) const = default;
};

using V = orvane_compositor::View<Msg>;

inline V box(float w, float h) {
    return V{}.style(prueba::caja(w, h));
}
