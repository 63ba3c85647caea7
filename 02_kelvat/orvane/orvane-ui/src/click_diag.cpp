// The click diagnostics of a press, written while MEDIA_CLICK_DIAG is on.
#include "orvane_ui/click_diag.hpp"

#include <cmath>
#include <string>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/switch_rules.hpp"

namespace orvane_ui::eventloop::input {

// Read once, on the first call; later changes to the environment are not seen.
bool click_diag_enabled() {
    static const bool D = rule::presence_of("MEDIA_CLICK_DIAG");
    return D;
}

void click_diag_on(orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
                   double x, double y, bool cold, std::optional<std::size_t> wins, bool on_click,
                   bool on_click_screen) {
    // Rounds to the nearest whole number, halves away from zero.
    auto f0 = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
    // Example: 12.5 prints as 12.500000 and trims to 12.5; 3 trims to "3." and gets its 0 back as
    // 3.0.
    auto f1 = [](float v) {
        std::string s = std::to_string(v);
        // Shortest form that reads back: trim the trailing zeros of the fixed notation.
        while (s.size() > 1 && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s += '0';
        return s;
    };
    const std::string cur = "(" + f0(x) + "," + f0(y) + ")";
    // The first line gives the cursor and, chosen by cold, which state of the hit cache this press
    // found.
    orvane_hal::aviso::escribir("[click-diag] handle_left_press cursor=" + cur +
                                " cache=" + (cold ? "frío→reconstruido" : "vigente"));
    // wins is the hit node's index and is used directly into nodes.
    if (wins) {
        const auto& n = nodes[*wins];
        const auto r = layout.get(n.layout_node);
        // A node without a layout rectangle prints None.
        const std::string rect = r ? "Some(LayoutRect { x: " + f1(r->x) + ", y: " + f1(r->y) +
                                         ", width: " + f1(r->width) + ", height: " + f1(r->height) +
                                         " })"
                                   : "None";
        orvane_hal::aviso::escribir("[click-diag] cursor=" + cur +
                                    " GANA idx=" + std::to_string(*wins) + " rect=" + rect +
                                    " on_click=" + (on_click ? "true" : "false") +
                                    " on_click_screen=" + (on_click_screen ? "true" : "false") +
                                    " over_layer=" + (n.over_layer ? "true" : "false"));
    } else {
        orvane_hal::aviso::escribir("[click-diag] cursor=" + cur + " sin hit");
    }
    // Then every over-layer node whose rectangle holds the cursor, winner or not; left and top
    // edges count as inside, right and bottom do not.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        if (!n.over_layer) continue;
        const auto r = layout.get(n.layout_node);
        if (!r || !(r->x <= x && x < r->x + r->width && r->y <= y && y < r->y + r->height))
            continue;
        orvane_hal::aviso::escribir("[click-diag]   over idx=" + std::to_string(i) +
                                    " subtree_end=" + std::to_string(n.subtree_end) + " rect=(" +
                                    f0(r->x) + "," + f0(r->y) + "," + f0(r->width) + "," +
                                    f0(r->height) + ") → contiene el cursor");
    }
}

}  // namespace orvane_ui::eventloop::input
