// The message-free parts of wrapping an application's view into a view of boxed messages.
#include "orvane_ui/envoltura.hpp"

namespace orvane_ui::envoltura {

// Reserving hijos children keeps the references that hijo_nuevo returns valid, as long as no more
// than hijos children are appended.
void comun(oc::View<Mensaje>& destino, oc::NodeAttrs&& attrs, oc::Style&& style,
           std::size_t hijos) {
    auto& f = destino.fields();
    static_cast<oc::NodeAttrs&>(f) = std::move(attrs);
    f.style = std::move(style);
    f.children.reserve(hijos);
}

void poner_clic(oc::View<Mensaje>& destino, Mensaje&& m) {
    destino.fields().on_click = std::move(m);
}

// Appends a default child and returns it for the caller to fill.
oc::View<Mensaje>& hijo_nuevo(oc::View<Mensaje>& destino) {
    return destino.fields().children.emplace_back();
}

oc::ViewRare<Mensaje>& rara(oc::View<Mensaje>& destino, oc::RareAttrs&& attrs) {
    auto& r = destino.rare_mut();
    static_cast<oc::RareAttrs&>(r) = std::move(attrs);
    return r;
}

// The callback fills a default view through ctx, and the view is returned by value.
oc::View<Mensaje> nueva(Llenar llenar, void* ctx) {
    oc::View<Mensaje> v;
    llenar(v, ctx);
    return v;
}

std::optional<oc::View<Mensaje>> nueva_opcional(Llenar llenar, void* ctx) {
    // The view is built inside the optional, so the callback fills it in place.
    std::optional<oc::View<Mensaje>> v(std::in_place);
    llenar(*v, ctx);
    return v;
}

}  // namespace orvane_ui::envoltura
