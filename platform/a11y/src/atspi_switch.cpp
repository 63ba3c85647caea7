// The desktop's accessibility switch, read from the session bus. Any client of the session
// can send us a signal, with any types in it: everything is checked before it is read, and
// only the owner of org.a11y.Bus (or the bus daemon) moves the switch.
#include <cstring>
#include <string_view>

#include "platform_a11y/atspi_bus.hpp"

namespace platform::a11y::atspi {

namespace {

// Reads one boolean out of a variant.
std::optional<bool> boolean_in(DBusMessageIter* v) {
    if (dbus_message_iter_get_arg_type(v) != DBUS_TYPE_BOOLEAN) return std::nullopt;
    dbus_bool_t b = false;
    dbus_message_iter_get_basic(v, &b);
    return bool(b);
}

bool from(DBusMessage* m, const char* sender) {
    const char* s = dbus_message_get_sender(m);
    return s && sender && *sender && std::strcmp(s, sender) == 0;
}

}  // namespace

bool read_status(DBusMessageIter* arr, A11ySwitch& s) {
    if (dbus_message_iter_get_arg_type(arr) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(arr) != DBUS_TYPE_DICT_ENTRY)
        return false;
    std::optional<bool> enabled, screen_reader;
    DBusMessageIter entries, e, v;
    dbus_message_iter_recurse(arr, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        dbus_message_iter_recurse(&entries, &e);
        // The key must be a string and the value a variant (a{sv}); anything else is refused
        // whole, as a sender that gets the types wrong says nothing we can trust.
        if (dbus_message_iter_get_arg_type(&e) != DBUS_TYPE_STRING) return false;
        const char* name = nullptr;
        dbus_message_iter_get_basic(&e, &name);
        if (!dbus_message_iter_next(&e) || dbus_message_iter_get_arg_type(&e) != DBUS_TYPE_VARIANT)
            return false;
        dbus_message_iter_recurse(&e, &v);
        const std::string_view n = name;
        if (n == "IsEnabled" || n == "ScreenReaderEnabled") {
            const auto b = boolean_in(&v);
            if (!b) return false;
            (n == "IsEnabled" ? enabled : screen_reader) = *b;
        }
    }
    if (enabled) s.enabled = *enabled;
    if (screen_reader) s.screen_reader = *screen_reader;
    return true;
}

bool filter_session(DBusMessage* m, A11ySwitch& s) {
    if (dbus_message_is_signal(m, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
        // The declared signature: interface, changed properties, invalidated ones.
        if (!dbus_message_has_path(m, A11Y_BUS_PATH) || !dbus_message_has_signature(m, "sa{sv}as"))
            return false;
        if (!from(m, s.owner.c_str()) && !from(m, DBUS_DAEMON)) return false;
        DBusMessageIter it;
        const char* iface = nullptr;
        dbus_message_iter_init(m, &it);
        dbus_message_iter_get_basic(&it, &iface);
        if (std::strcmp(iface, I_STATUS) != 0) return false;
        dbus_message_iter_next(&it);
        return read_status(&it, s);
    }
    if (dbus_message_is_signal(m, DBUS_DAEMON, "NameOwnerChanged")) {
        if (!from(m, DBUS_DAEMON) || !dbus_message_has_signature(m, "sss")) return false;
        const char *name = nullptr, *before = nullptr, *now = nullptr;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                              DBUS_TYPE_STRING, &now, DBUS_TYPE_INVALID);
        if (std::strcmp(name, A11Y_BUS) != 0) return false;
        s.owner = now;
        s.recheck = true;
        return true;
    }
    return false;
}

bool is_reply(DBusMessage* r, const char* signature) {
    return r && dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
           dbus_message_has_signature(r, signature);
}

}  // namespace platform::a11y::atspi
