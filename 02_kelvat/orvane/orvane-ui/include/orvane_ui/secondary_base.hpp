#pragma once
// What a secondary window holds that does not depend on the application's types: its window,
// surface, scene, typesetter and layout tree, and its pointer and modifier state. It shares
// the main window's GPU stack and renderer; what it does is in secondary.hpp.
#include <cstdint>
#include <memory>
#include <optional>

#include "orvane_entrada/entrada.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_text/typesetter.hpp"
#include "platform_vector/scene.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {

struct SecondaryBase {
    std::shared_ptr<platform::window::Window> window;
    std::optional<orvane_hal::WinitSurface> surface;
    platform::vector::Scene scene;
    std::unique_ptr<orvane_text::Typesetter> typesetter;
    std::unique_ptr<orvane_layout::LayoutTree> layout_tree;
    std::uint64_t key = 0;
    std::optional<std::size_t> hover;
    double cursor_x = 0, cursor_y = 0;
    orvane_entrada::Modifiers modifiers;
    bool surface_remade = false;  // by the last GPU rebuild: its cached mount must go
};

}  // namespace orvane_ui
