// The Accessible interface of every object: its place in the tree, its role, its states and
// its name, with their properties.
#include <cstdlib>

#include "atspi_interfaces.hpp"

namespace platform::a11y::atspi::objects {

namespace {

std::uint32_t role(const Call& c) {
    return c.is_application() ? 75 /* application */ : role_of(c.node->role);
}

std::string_view role_name_of(const Call& c) {
    return c.is_application() ? "application" : role_name(c.node->role);
}

// A negative or too large index is answered with InvalidArgs instead of a reference. With 3
// children, index 3 faults and index 2 names the last child.
Outcome child_at_index(const Call& c, DBusMessageIter* r) {
    dbus_int32_t i = 0;
    read_args(c, DBUS_TYPE_INT32, &i);
    const auto children = c.tree.children(c.id);
    if (i < 0 || std::size_t(i) >= children.size())
        return Fault{DBUS_ERROR_INVALID_ARGS, "índice de hijo fuera de rango"};
    c.append_ref_to(r, children[std::size_t(i)]);
    return ANSWERED;
}

// Each child goes out as a (bus name, object path) reference, in the tree's order of children.
Outcome children(const Call& c, DBusMessageIter* r) {
    DBusMessageIter arr;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "(so)", &arr);
    for (NodeId child : c.tree.children(c.id)) c.append_ref_to(&arr, child);
    dbus_message_iter_close_container(r, &arr);
    return ANSWERED;
}

// The answer is -1 for the application object and for an id the tree has no parent for. Otherwise
// it is the id's position among its parent's children, so a third child gives 2. If the id appears
// twice there, the later position wins.
Outcome index_in_parent(const Call& c, DBusMessageIter* r) {
    std::int32_t i = -1;
    if (const auto p = c.is_application() ? std::nullopt : c.tree.parent(c.id)) {
        const auto siblings = c.tree.children(*p);
        for (std::size_t k = 0; k < siblings.size(); ++k)
            if (siblings[k] == c.id) i = std::int32_t(k);
    }
    append_i32(r, i);
    return ANSWERED;
}

constexpr char RELATIONS[] = "(ua(so))";
constexpr char ATTRIBUTES[] = "{ss}";

Outcome get_role(const Call& c, DBusMessageIter* r) {
    append_u32(r, role(c));
    return ANSWERED;
}

Outcome get_role_name(const Call& c, DBusMessageIter* r) {
    append_text(r, role_name_of(c));
    return ANSWERED;
}

// A call with no node gets the empty pair. The focused flag is true only when the served tree's
// focus names this id.
Outcome get_state(const Call& c, DBusMessageIter* r) {
    StateSet s{0, 0};
    if (c.node) {
        const TreeUpdate* t = c.tree.tree();
        s = states_of(*c.node, t && t->focus == c.id);
    }
    DBusMessageIter arr;
    // The state set travels as an array of exactly two uint32 words, where bit n of the pair is
    // state n.
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "u", &arr);
    append_u32(&arr, s[0]);
    append_u32(&arr, s[1]);
    dbus_message_iter_close_container(r, &arr);
    return ANSWERED;
}

Outcome get_application(const Call& c, DBusMessageIter* r) {
    c.append_ref_to(r, APPLICATION);
    return ANSWERED;
}

// The list is taken from the interfaces attached to this call, so it matches what the call's
// object is answered for.
Outcome get_interfaces(const Call& c, DBusMessageIter* r) {
    DBusMessageIter arr;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "s", &arr);
    // The AT-SPI interfaces only: properties come with every object.
    for (const Interface* i : c.interfaces)
        if (i->name != I_PROPERTIES) append_text(&arr, i->name);
    dbus_message_iter_close_container(r, &arr);
    return ANSWERED;
}

// Fills the variant of one property. Any name not matched by the branches (AccessibleId and
// HelpText in PROPERTIES) reads as an empty string.
void write_property(const Call& c, std::string_view property, DBusMessageIter* v) {
    if (property == "Name") {
        append_text(v, c.name());
    } else if (property == "Description") {
        append_text(v, c.node ? c.node->description.value_or("") : "");
    } else if (property == "Parent") {
        if (c.is_application()) {
            append_ref(v, c.app.desktop_bus, c.app.desktop_path);
        } else {
            c.append_ref_to(v, c.tree.parent(c.id).value_or(APPLICATION));
        }
    } else if (property == "ChildCount") {
        append_i32(v, std::int32_t(c.tree.children(c.id).size()));
    } else if (property == "Locale") {
        append_text(v, locale());
    } else {  // AccessibleId, HelpText
        append_text(v, "");
    }
}

// Each entry gives a name, the input signature, the reply signature and the handler. The localized
// role name reuses the plain one, and the relation set and the attributes answer empty arrays of
// their element types.
constexpr Method METHODS[] = {
    {"GetChildAtIndex", "i", "(so)", child_at_index},
    {"GetChildren", "", "a(so)", children},
    {"GetIndexInParent", "", "i", index_in_parent},
    {"GetRelationSet", "", "a(ua(so))", empty_array<RELATIONS>},
    {"GetRole", "", "u", get_role},
    {"GetRoleName", "", "s", get_role_name},
    {"GetLocalizedRoleName", "", "s", get_role_name},
    {"GetState", "", "au", get_state},
    {"GetAttributes", "", "a{ss}", empty_array<ATTRIBUTES>},
    {"GetApplication", "", "(so)", get_application},
    {"GetInterfaces", "", "as", get_interfaces},
};
constexpr Property PROPERTIES[] = {
    {"Name", "s"},   {"Description", "s"},  {"Parent", "(so)"}, {"ChildCount", "i"},
    {"Locale", "s"}, {"AccessibleId", "s"}, {"HelpText", "s"},
};

}  // namespace

// Returns the first non-empty value among LC_ALL, LC_MESSAGES and LANG, else "C". With LC_ALL set
// but empty and LANG set, LANG's value is returned.
std::string locale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "C";
}

// Binds the interface name to its method and property tables and to the property writer above.
constexpr Interface ACCESSIBLE_INTERFACE{I_ACCESSIBLE, METHODS, PROPERTIES, write_property};

}  // namespace platform::a11y::atspi::objects
