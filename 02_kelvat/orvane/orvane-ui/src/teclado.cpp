#include "orvane_ui/teclado.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "orvane_compositor/mounted.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/interruptores.hpp"
#include "platform_record/citar.hpp"

namespace orvane_ui::eventloop::helpers {

namespace {
char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string b(bool v) {
    return v ? "true" : "false";
}
}  // namespace

bool key_is_char(const orvane_entrada::Key& key, char c) {
    const std::string* t = key.character_text();
    if (!t || t->empty()) return false;
    return minuscula((*t)[0]) == minuscula(c);
}

std::string linea_tecla(const platform::window::ev::KeyboardInput& k,
                        const std::optional<orvane_entrada::Modifiers>& mods, long long t_ms) {
    const std::string logical = k.key.named
                                    ? "Named(" + k.key.value + ")"
                                    : "Character(" + platform::record::citar(k.key.value) + ")";
    std::string m = "None";
    if (mods)
        m = "Some(Modifiers { shift: " + b(mods->shift) + ", ctrl: " + b(mods->control) +
            ", alt: " + b(mods->alt) + ", meta: " + b(mods->logo) + " })";
    return "orvane-key: t=" + std::to_string(t_ms) + " state=" +
           (k.state == platform::window::ElementState::Pressed ? "Pressed" : "Released") +
           " repeat=" + b(k.repeat) + " logical=" + logical +
           " text=" + (k.text ? "Some(" + platform::record::citar(*k.text) + ")" : "None") +
           " text_all_mods=None mods=" + m;
}

void depurar_tecla(const platform::window::ev::KeyboardInput& k,
                   const std::optional<orvane_entrada::Modifiers>& mods) {
    if (!sonda_teclas_activa()) return;
    const auto desde = std::chrono::system_clock::now().time_since_epoch();
    const long long ms = desde.count() < 0
                             ? 0
                             : std::chrono::duration_cast<std::chrono::milliseconds>(desde).count();
    orvane_hal::aviso::escribir(linea_tecla(k, mods, ms));
}

void copy_to_clipboard(platform::window::EventLoop& loop, const std::string& text) {
    loop.set_clipboard_text(text);
}

}  // namespace orvane_ui::eventloop::helpers

namespace orvane_ui::eventloop::input {

void diag_clic(orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
               double x, double y, bool fria, std::optional<std::size_t> gana, bool on_click,
               bool on_click_screen) {
    auto f0 = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
    auto f1 = [](float v) {
        std::string s = std::to_string(v);
        // Shortest form that reads back: trim the trailing zeros of the fixed notation.
        while (s.size() > 1 && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s += '0';
        return s;
    };
    const std::string cur = "(" + f0(x) + "," + f0(y) + ")";
    orvane_hal::aviso::escribir("[click-diag] handle_left_press cursor=" + cur +
                                " cache=" + (fria ? "frío→reconstruido" : "vigente"));
    if (gana) {
        const auto& n = nodes[*gana];
        const auto r = layout.get(n.layout_node);
        const std::string rect = r ? "Some(LayoutRect { x: " + f1(r->x) + ", y: " + f1(r->y) +
                                         ", width: " + f1(r->width) + ", height: " + f1(r->height) +
                                         " })"
                                   : "None";
        orvane_hal::aviso::escribir("[click-diag] cursor=" + cur +
                                    " GANA idx=" + std::to_string(*gana) + " rect=" + rect +
                                    " on_click=" + (on_click ? "true" : "false") +
                                    " on_click_screen=" + (on_click_screen ? "true" : "false") +
                                    " over_layer=" + (n.over_layer ? "true" : "false"));
    } else {
        orvane_hal::aviso::escribir("[click-diag] cursor=" + cur + " sin hit");
    }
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
