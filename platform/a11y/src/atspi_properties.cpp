// The Properties interface of every object: the properties each of its interfaces declares,
// read through the interface's writer. Only the registry's Id for the application is writable.
#include "atspi_interfaces.hpp"

namespace platform::a11y::atspi::objects {

namespace {

// Walks the interfaces that the call's object exposes and returns the first whose name matches
// exactly. A nullptr result makes the callers answer with an unknown-interface fault.
const Interface* interface_named(const Call& c, std::string_view name) {
    for (const Interface* i : c.interfaces)
        if (i->name == name) return i;
    return nullptr;
}

// Does the same linear search over the properties the interface declares. A nullptr result becomes
// an unknown-property fault.
const Property* property_named(const Interface& i, std::string_view name) {
    for (const Property& p : i.properties)
        if (p.name == name) return &p;
    return nullptr;
}

// Echoes the requested name back in the error text after passing it through valid_utf8.
Fault no_such_property(std::string_view name) {
    return {DBUS_ERROR_UNKNOWN_PROPERTY, "propiedad desconocida: «" + valid_utf8(name) + "»"};
}

// Opens a variant with the property's declared signature and lets the interface's writer fill it.
// The writer must append exactly one value of that signature for the container to close well.
void append_value(const Call& c, const Interface& i, const Property& p, DBusMessageIter* it) {
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, p.signature, &v);
    i.write(c, p.name, &v);
    dbus_message_iter_close_container(it, &v);
}

Outcome get(const Call& c, DBusMessageIter* r) {
    const char *iface = nullptr, *prop = nullptr;
    // Get's two string arguments are the interface name first, then the property name.
    read_args(c, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop);
    const Interface* i = interface_named(c, iface);
    if (!i) return no_such_interface(iface);
    const Property* p = property_named(*i, prop);
    if (!p) return no_such_property(prop);
    append_value(c, *i, *p, r);
    return ANSWERED;
}

// Answers a{sv} with every property the interface declares, in declaration order. An interface
// that declares none gets an empty array, not a fault.
Outcome get_all(const Call& c, DBusMessageIter* r) {
    const char* iface = nullptr;
    read_args(c, DBUS_TYPE_STRING, &iface);
    const Interface* i = interface_named(c, iface);
    if (!i) return no_such_interface(iface);
    DBusMessageIter arr, e;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "{sv}", &arr);
    for (const Property& p : i->properties) {
        // Dict-entry containers take no contained signature, hence the nullptr.
        dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
        append_text(&e, p.name);
        append_value(c, *i, p, &e);
        dbus_message_iter_close_container(&arr, &e);
    }
    dbus_message_iter_close_container(r, &arr);
    return ANSWERED;
}

// Reads the arguments straight from the message instead of through read_args, because the third is
// a variant. Its inner type is only known after recursing into it, and the code checks that type
// below.
Outcome set(const Call& c, DBusMessageIter*) {
    DBusMessageIter it, v;
    const char *iface = nullptr, *prop = nullptr;
    dbus_message_iter_init(c.msg, &it);
    dbus_message_iter_get_basic(&it, &iface);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &prop);
    dbus_message_iter_next(&it);
    dbus_message_iter_recurse(&it, &v);
    const Interface* i = interface_named(c, iface);
    if (!i) return no_such_interface(iface);
    const Property* p = property_named(*i, prop);
    if (!p) return no_such_property(prop);
    // The lookups come first, so an unknown name still gets the unknown-property fault. After
    // that, only Id on the application interface accepts a write, and every other known property
    // is reported read-only.
    if (i->name != I_APPLICATION || p->name != "Id")
        return Fault{DBUS_ERROR_PROPERTY_READ_ONLY, "propiedad de sólo lectura"};
    // A variant holding anything but an int32, such as a uint32 or a string, is refused with
    // InvalidArgs, and the stored id stays as it was.
    if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_INT32)
        return Fault{DBUS_ERROR_INVALID_ARGS, "Id es un entero de 32 bits (i)"};
    dbus_int32_t id = 0;
    dbus_message_iter_get_basic(&v, &id);
    // Stores the new Id in the call's application state. The reply stays empty, matching the empty
    // out signature declared for Set.
    c.app.id = id;
    return ANSWERED;
}

// Each row is the method name, its in signature, its out signature and its handler.
constexpr Method METHODS[] = {
    {"Get", "ss", "v", get},
    {"GetAll", "s", "a{sv}", get_all},
    {"Set", "ssv", "", set},
};

}  // namespace

// Has external linkage, unlike the helpers above, so code outside this file can build the same
// fault.
Fault no_such_interface(std::string_view name) {
    return {DBUS_ERROR_UNKNOWN_INTERFACE,
            "el objeto no tiene la interfaz «" + valid_utf8(name) + "»"};
}

// Declares no properties and no writer. A Get or Set naming this interface therefore stops at the
// unknown-property fault before the null writer could be reached.
constexpr Interface PROPERTIES_INTERFACE{I_PROPERTIES, METHODS, {}, nullptr};

}  // namespace platform::a11y::atspi::objects
