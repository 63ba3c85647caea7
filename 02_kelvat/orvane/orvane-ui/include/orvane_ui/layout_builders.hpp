#pragma once
// A view with its layout builders expanded: mounted and laid out once to learn each builder's
// size, then asked for again with the builders' content in place.
#include <utility>
#include <vector>

#include "orvane_compositor/layout_builder.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_text/typesetter.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/boxed_msg.hpp"
#include "orvane_ui/runtime_core_fwd.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui::eventloop::helpers {

// The view `make_view()` gives, with layout builders expanded (which asks for it twice).
template <class Msg, class F>
orvane_compositor::View<Msg> expand_layout_builders(F&& make_view, float width, float height,
                                                    orvane_text::Typesetter& ts) {
    auto view = make_view();
    if (!orvane_compositor::layout_builder::has_layout_builder(view)) return view;
    std::vector<std::pair<float, float>> sizes;
    {
        orvane_layout::LayoutTree tree;
        auto mounted = orvane_compositor::render::montaje::mount(tree, std::move(view));
        auto layout = orvane_compositor::render::medicion::compute_with_text(
            tree, mounted.root, width, height, mounted.measures, ts);
        if (!layout) fatal("layout layout_builder pasada 1", layout.error().display());
        sizes =
            orvane_compositor::layout_builder::collect_builder_constraints(mounted.nodes, *layout);
    }
    std::size_t cursor = 0;
    return orvane_compositor::layout_builder::expand_rec(make_view(), sizes, cursor);
}

// The frame's view, with layout builders expanded.
orvane_compositor::View<BoxedMsg> resolve_layout_builders(RuntimeCore& rt, float width,
                                                          float height,
                                                          orvane_text::Typesetter& ts);
// The same for a model of the application's, in its own message type.
template <App A>
orvane_compositor::View<typename A::Msg> resolve_layout_builders(const typename A::Model& model,
                                                                 float width, float height,
                                                                 orvane_text::Typesetter& ts) {
    return expand_layout_builders<typename A::Msg>([&] { return vigia::aplicar_view<A>(model); },
                                                   width, height, ts);
}

}  // namespace orvane_ui::eventloop::helpers
