// The Component interface of the nodes: where a node is on the screen, in the window or in its
// parent, which node is under a point, and the focus. The program places its own window and
// scrolls its own views, so the setters refuse.
#include <cmath>

#include "atspi_interfaces.hpp"

namespace platform::a11y::atspi::objects {

namespace {

// The coordinates a client asks in (AtspiCoordType). A value AT-SPI does not define is taken
// for the window's.
enum class CoordType : std::uint8_t { Screen, Window, Parent };

CoordType coord_type(std::uint32_t raw) {
    switch (raw) {
        case 0:
            return CoordType::Screen;
        case 2:
            return CoordType::Parent;
        default:
            return CoordType::Window;
    }
}

struct Box {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// The node's rectangle in the coordinates asked for.
Box box_of(const Call& c, NodeId id, CoordType type) {
    const Node* n = c.tree.node(id);
    // The window without a rectangle of its own covers its content's.
    if (n && !n->bounds && n->role == Role::Window && !n->children.empty())
        n = c.tree.node(n->children.front());
    if (!n || !n->bounds) return {};
    const Rect& r = *n->bounds;
    Box b{std::int32_t(std::lround(r.x0)), std::int32_t(std::lround(r.y0)),
          std::int32_t(std::lround(r.x1 - r.x0)), std::int32_t(std::lround(r.y1 - r.y0))};
    const TreeUpdate* t = c.tree.tree();
    if (type == CoordType::Screen && t) {
        b.x += t->origin_x;
        b.y += t->origin_y;
    } else if (type == CoordType::Parent) {
        const auto p = c.tree.parent(id);
        const Node* pn = p ? c.tree.node(*p) : nullptr;
        if (pn && pn->bounds) {
            b.x -= std::int32_t(std::lround(pn->bounds->x0));
            b.y -= std::int32_t(std::lround(pn->bounds->y0));
        }
    }
    return b;
}

bool inside(const Box& b, std::int32_t x, std::int32_t y) {
    return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}

// The deepest node under the point inside id's subtree, later siblings first, as they are
// drawn over the earlier ones.
std::optional<NodeId> node_at_point(const Call& c, NodeId id, std::int32_t x, std::int32_t y,
                                    CoordType type) {
    const auto children = c.tree.children(id);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto hit = node_at_point(c, *it, x, y, type)) return hit;
    if (id != APPLICATION && inside(box_of(c, id, type), x, y)) return id;
    return std::nullopt;
}

// The point and the coordinates of Contains and GetAccessibleAtPoint.
struct Point {
    dbus_int32_t x = 0, y = 0;
    CoordType type = CoordType::Window;
};

Point point_asked(const Call& c) {
    dbus_int32_t x = 0, y = 0;
    dbus_uint32_t type = 0;
    read_args(c, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &type);
    return {x, y, coord_type(type)};
}

CoordType coords_asked(const Call& c) {
    dbus_uint32_t type = 0;
    read_args(c, DBUS_TYPE_UINT32, &type);
    return coord_type(type);
}

Outcome contains(const Call& c, DBusMessageIter* r) {
    const Point p = point_asked(c);
    append_bool(r, inside(box_of(c, c.id, p.type), p.x, p.y));
    return ANSWERED;
}

Outcome accessible_at_point(const Call& c, DBusMessageIter* r) {
    const Point p = point_asked(c);
    if (const auto n = node_at_point(c, c.id, p.x, p.y, p.type)) {
        c.append_ref_to(r, *n);
    } else {
        append_ref(r, c.app.bus, NULL_PATH);
    }
    return ANSWERED;
}

Outcome extents(const Call& c, DBusMessageIter* r) {
    const Box b = box_of(c, c.id, coords_asked(c));
    DBusMessageIter s;
    dbus_message_iter_open_container(r, DBUS_TYPE_STRUCT, nullptr, &s);
    for (std::int32_t v : {b.x, b.y, b.w, b.h}) append_i32(&s, v);
    dbus_message_iter_close_container(r, &s);
    return ANSWERED;
}

Outcome position(const Call& c, DBusMessageIter* r) {
    const Box b = box_of(c, c.id, coords_asked(c));
    append_i32(r, b.x);
    append_i32(r, b.y);
    return ANSWERED;
}

Outcome size(const Call& c, DBusMessageIter* r) {
    const Box b = box_of(c, c.id, CoordType::Window);
    append_i32(r, b.w);
    append_i32(r, b.h);
    return ANSWERED;
}

Outcome layer(const Call& c, DBusMessageIter* r) {
    append_u32(r, c.node->role == Role::Window ? 7 /* window */ : 3 /* widget */);
    return ANSWERED;
}

Outcome mdi_z_order(const Call&, DBusMessageIter* r) {
    dbus_int16_t z = 0;
    dbus_message_iter_append_basic(r, DBUS_TYPE_INT16, &z);
    return ANSWERED;
}

Outcome alpha(const Call&, DBusMessageIter* r) {
    double a = 1.0;
    dbus_message_iter_append_basic(r, DBUS_TYPE_DOUBLE, &a);
    return ANSWERED;
}

Outcome grab_focus(const Call& c, DBusMessageIter* r) {
    // The runtime moves its focus there, or clears it when the node takes none.
    if (c.sink) c.sink(ActionRequested{c.id, Action::Focus, std::nullopt});
    append_bool(r, c.node->focus);
    return ANSWERED;
}

Outcome refuse(const Call&, DBusMessageIter* r) {
    append_bool(r, false);
    return ANSWERED;
}

constexpr Method METHODS[] = {
    {"Contains", "iiu", "b", contains},
    {"GetAccessibleAtPoint", "iiu", "(so)", accessible_at_point},
    {"GetExtents", "u", "(iiii)", extents},
    {"GetPosition", "u", "ii", position},
    {"GetSize", "", "ii", size},
    {"GetLayer", "", "u", layer},
    {"GetMDIZOrder", "", "n", mdi_z_order},
    {"GrabFocus", "", "b", grab_focus},
    {"GetAlpha", "", "d", alpha},
    {"SetExtents", "iiiiu", "b", refuse},
    {"SetPosition", "iiu", "b", refuse},
    {"SetSize", "ii", "b", refuse},
    {"ScrollTo", "u", "b", refuse},
    {"ScrollToPoint", "uii", "b", refuse},
};

}  // namespace

constexpr Interface COMPONENT_INTERFACE{I_COMPONENT, METHODS, {}, nullptr};

}  // namespace platform::a11y::atspi::objects
