// Key translation and the accessibility tree.
#include <algorithm>

#include "orvane_ui/eventloop.hpp"

namespace orvane_ui {

// Named keys go through the W3C name table, and any other key becomes a character key with its
// value.
orvane_entrada::Key tecla_de_winit(const platform::window::LogicalKey& key) {
    if (!key.named) return orvane_entrada::Key::character(key.value);
    return orvane_entrada::Key::named(orvane_entrada::named_key_from_w3c(key.value));
}

orvane_entrada::KeyEvent evento_tecla(const platform::window::ev::KeyboardInput& k) {
    orvane_entrada::KeyEvent e;
    e.key = tecla_de_winit(k.key);
    e.text = k.text;
    e.modifiers = {k.modifiers.shift, k.modifiers.control, k.modifiers.alt, k.modifiers.logo};
    // Any state other than Pressed counts as Released.
    e.state = k.state == platform::window::ElementState::Pressed
                  ? orvane_entrada::KeyState::Pressed
                  : orvane_entrada::KeyState::Released;
    e.repeat = k.repeat;
    return e;
}

namespace eventloop {

// Pixel deltas become units at 20 pixels each, and y is negated in both modes: the pixel delta (0,
// 40) gives (0, -2) before aplicar_rueda.
std::pair<float, float> unidades_rueda(double x, double y, bool pixeles) {
    const double dx = pixeles ? x / 20.0 : x;
    const double dy = pixeles ? -y / 20.0 : -y;
    const auto [a, b] = orvane_entrada::aplicar_rueda(dx, dy, pixeles);
    return {float(a), float(b)};
}

// Walks the pre-order node list once. A node that has no semantics, text, click or focus is
// skipped, yet its kept descendants still attach to the nearest kept ancestor, because only kept
// nodes are pushed on pila.
platform::a11y::TreeUpdate arbol_a11y(orvane_compositor::NodeSeq nodes,
                                      const orvane_layout::ComputedLayout& layout,
                                      const std::vector<bool>& clicables,
                                      std::optional<std::uint64_t> foco) {
    platform::a11y::TreeUpdate t;
    // An empty list returns before the root is set.
    if (nodes.size() == 0) return t;
    // Node ids are pre-order indices plus one; 0 never names a node.
    std::vector<std::size_t> pila;  // indices into t.nodes of the open ancestors
    std::vector<std::size_t> fin;   // their subtree ends
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Closes every ancestor whose subtree ends at or before i. For example, if node 1 has
        // subtree_end 3, node 3 attaches to node 1's parent.
        while (!fin.empty() && i >= fin.back()) {
            fin.pop_back();
            pila.pop_back();
        }
        const auto& n = nodes[i];
        // Clickable entries missing past the end of clicables count as not clickable.
        const bool clic = i < clicables.size() && clicables[i];
        // Node 0 is always kept, so id 1 exists and can be the root.
        if (i != 0 && !n.semantics && !n.text && !clic && !n.focus_id) continue;
        platform::a11y::Node a;
        a.id = i + 1;
        if (n.semantics) {
            const auto& s = *n.semantics;
            a.role = s.role;
            if (s.aria_label) a.label = *s.aria_label;
            if (s.aria_description) a.description = *s.aria_description;
            if (s.aria_value) a.value = *s.aria_value;
            a.checked = s.aria_checked;
            a.pressed = s.aria_pressed;
            a.expanded = s.aria_expanded;
            a.disabled = s.aria_disabled;
            a.readonly = s.aria_readonly;
            a.required = s.aria_required;
        }
        // Text content serves as the label only when no aria label was given.
        if (!a.label && n.text) a.label = n.text->content;
        if (const auto r = layout.get(n.layout_node))
            a.bounds = platform::a11y::Rect{r->x, r->y, r->x + r->width, r->y + r->height};
        a.clickable = clic;
        a.focusable = n.focus_id.has_value();
        if (n.focus_id && foco == n.focus_id) t.focus = a.id;
        if (!pila.empty()) t.nodes[pila.back()].children.push_back(a.id);
        t.nodes.push_back(std::move(a));
        pila.push_back(t.nodes.size() - 1);
        // A subtree end that is not past i is raised to i+1, so such a node takes no children.
        fin.push_back(std::max(n.subtree_end, i + 1));
    }
    t.root = 1;
    return t;
}

}  // namespace eventloop

}  // namespace orvane_ui
