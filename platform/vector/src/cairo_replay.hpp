#pragma once
// One replay of a scene's streams onto a cairo surface: the cairo reference's drawing
// (cairo_replay.cpp).
#include <cairo.h>

#include "cairo_caches.hpp"
#include "platform_vector/encoding.hpp"
#include "platform_vector/paint.hpp"

namespace platform::vector::reference {

// How a replay ended.
struct ReplayOutcome {
    bool began = false;      // a context on the target could be made; nothing else was done if not
    bool malformed = false;  // the streams do not add up
    bool font_failed = false, image_failed = false;
    cairo_status_t status = CAIRO_STATUS_SUCCESS;  // the first cairo error met
};

// Replaces the w × h pixels of `target` with `base` (straight colour), then replays the scene
// over them. Layers left open are closed at the end.
ReplayOutcome replay_scene(Caches& caches, const Encoding& enc, cairo_surface_t* target, int w,
                           int h, const Color& base);

}  // namespace platform::vector::reference
