// The message-free parts of wrapping an application's view into a view of boxed messages.
#include "orvane_ui/boxing.hpp"

namespace orvane_ui::boxing {

// Overwrites only the NodeAttrs slice of the fields, then the style, and reserves room for the
// children that new_child will append.
void fill_common(oc::View<BoxedMsg>& dest, oc::NodeAttrs&& attrs, oc::Style&& style,
                 std::size_t children) {
    auto& f = dest.fields();
    static_cast<oc::NodeAttrs&>(f) = std::move(attrs);
    f.style = std::move(style);
    f.children.reserve(children);
}

void set_click(oc::View<BoxedMsg>& dest, BoxedMsg&& m) {
    dest.fields().on_click = std::move(m);
}

// The returned reference lasts until an append grows the vector past its capacity.
oc::View<BoxedMsg>& new_child(oc::View<BoxedMsg>& dest) {
    return dest.fields().children.emplace_back();
}

oc::ViewRare<BoxedMsg>& rare_of(oc::View<BoxedMsg>& dest, oc::RareAttrs&& attrs) {
    // Assigns the RareAttrs slice and hands back the whole record for the caller to fill the rest.
    auto& r = dest.rare_mut();
    static_cast<oc::RareAttrs&>(r) = std::move(attrs);
    return r;
}

oc::View<BoxedMsg> new_view(FillFn fill, void* ctx) {
    oc::View<BoxedMsg> v;
    fill(v, ctx);
    return v;
}

std::optional<oc::View<BoxedMsg>> new_optional_view(FillFn fill, void* ctx) {
    // Built in place so fill writes straight into the view that is returned.
    std::optional<oc::View<BoxedMsg>> v(std::in_place);
    fill(*v, ctx);
    return v;
}

}  // namespace orvane_ui::boxing
