// The Action interface of the nodes that can be clicked: one action, "click", which the
// runtime runs as a click on the node.
#include "atspi_interfaces.hpp"

namespace platform::a11y::atspi::objects {

namespace {

// The reply is always the single action ("click", "", ""), whatever the node.
Outcome actions(const Call&, DBusMessageIter* r) {
    DBusMessageIter arr, s;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "(sss)", &arr);
    dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &s);
    for (const char* t : {"click", "", ""}) append_text(&s, t);
    dbus_message_iter_close_container(&arr, &s);
    dbus_message_iter_close_container(r, &arr);
    return ANSWERED;
}

dbus_int32_t action_asked(const Call& c) {
    dbus_int32_t i = 0;
    read_args(c, DBUS_TYPE_INT32, &i);
    return i;
}

// Only index 0 exists. It posts a click on this node (when a sink is set) and replies true; any
// other index posts nothing and replies false.
Outcome do_action(const Call& c, DBusMessageIter* r) {
    const auto i = action_asked(c);
    if (i == 0 && c.sink) c.sink(ActionRequested{c.id, Action::Click, std::nullopt});
    append_bool(r, i == 0);
    return ANSWERED;
}

Outcome action_name(const Call& c, DBusMessageIter* r) {
    append_text(r, action_asked(c) == 0 ? "click" : "");
    return ANSWERED;
}

// NActions is the only property, so the name is not looked at and the answer is always 1.
void write_property(const Call&, std::string_view, DBusMessageIter* v) {
    append_i32(v, 1);  // NActions
}

// GetDescription and GetKeyBinding answer an empty string for any index.
constexpr Method METHODS[] = {
    {"GetActions", "", "a(sss)", actions},    {"DoAction", "i", "b", do_action},
    {"GetName", "i", "s", action_name},       {"GetLocalizedName", "i", "s", action_name},
    {"GetDescription", "i", "s", empty_text}, {"GetKeyBinding", "i", "s", empty_text},
};
constexpr Property PROPERTIES[] = {{"NActions", "i"}};

}  // namespace

constexpr Interface ACTION_INTERFACE{I_ACTION, METHODS, PROPERTIES, write_property};

}  // namespace platform::a11y::atspi::objects
