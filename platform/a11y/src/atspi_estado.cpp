// The desktop's accessibility switch, read from the session bus. Any client of the session
// can send us a signal, with any types in it: everything is checked before it is read, and
// only the owner of org.a11y.Bus (or the bus daemon) moves the switch.
#include <cstring>
#include <string_view>

#include "platform_a11y/atspi_bus.hpp"

namespace platform::a11y::atspi {

namespace {

// Reads one boolean out of a variant.
std::optional<bool> booleano(DBusMessageIter* v) {
    if (dbus_message_iter_get_arg_type(v) != DBUS_TYPE_BOOLEAN) return std::nullopt;
    dbus_bool_t b = false;
    dbus_message_iter_get_basic(v, &b);
    return bool(b);
}

bool de(DBusMessage* m, const char* remitente) {
    const char* s = dbus_message_get_sender(m);
    return s && remitente && *remitente && std::strcmp(s, remitente) == 0;
}

}  // namespace

bool leer_estado(DBusMessageIter* arr, Interruptor& s) {
    if (dbus_message_iter_get_arg_type(arr) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(arr) != DBUS_TYPE_DICT_ENTRY)
        return false;
    std::optional<bool> habilitado, lector;
    DBusMessageIter entradas, e, v;
    dbus_message_iter_recurse(arr, &entradas);
    for (; dbus_message_iter_get_arg_type(&entradas) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entradas)) {
        dbus_message_iter_recurse(&entradas, &e);
        // The key must be a string and the value a variant (a{sv}); anything else is refused
        // whole, as a sender that gets the types wrong says nothing we can trust.
        if (dbus_message_iter_get_arg_type(&e) != DBUS_TYPE_STRING) return false;
        const char* nombre = nullptr;
        dbus_message_iter_get_basic(&e, &nombre);
        if (!dbus_message_iter_next(&e) || dbus_message_iter_get_arg_type(&e) != DBUS_TYPE_VARIANT)
            return false;
        dbus_message_iter_recurse(&e, &v);
        const std::string_view n = nombre;
        if (n == "IsEnabled" || n == "ScreenReaderEnabled") {
            const auto b = booleano(&v);
            if (!b) return false;
            (n == "IsEnabled" ? habilitado : lector) = *b;
        }
    }
    if (habilitado) s.habilitado = *habilitado;
    if (lector) s.lector = *lector;
    return true;
}

bool filtrar_sesion(DBusMessage* m, Interruptor& s) {
    if (dbus_message_is_signal(m, "org.freedesktop.DBus.Properties", "PropertiesChanged")) {
        // The declared signature: interface, changed properties, invalidated ones.
        if (!dbus_message_has_path(m, RUTA_BUS) || !dbus_message_has_signature(m, "sa{sv}as"))
            return false;
        if (!de(m, s.dueno.c_str()) && !de(m, BUS_DBUS)) return false;
        DBusMessageIter it;
        const char* iface = nullptr;
        dbus_message_iter_init(m, &it);
        dbus_message_iter_get_basic(&it, &iface);
        if (std::strcmp(iface, I_STATUS) != 0) return false;
        dbus_message_iter_next(&it);
        return leer_estado(&it, s);
    }
    if (dbus_message_is_signal(m, BUS_DBUS, "NameOwnerChanged")) {
        if (!de(m, BUS_DBUS) || !dbus_message_has_signature(m, "sss")) return false;
        const char *nombre = nullptr, *antes = nullptr, *ahora = nullptr;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &nombre, DBUS_TYPE_STRING, &antes,
                              DBUS_TYPE_STRING, &ahora, DBUS_TYPE_INVALID);
        if (std::strcmp(nombre, BUS_A11Y) != 0) return false;
        s.dueno = ahora;
        s.revisar = true;
        return true;
    }
    return false;
}

bool es_respuesta(DBusMessage* r, const char* firma) {
    return r && dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
           dbus_message_has_signature(r, firma);
}

}  // namespace platform::a11y::atspi
