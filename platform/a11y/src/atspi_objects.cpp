// The objects the bridge puts on the accessibility bus: the application object, one object
// per node and the cache, each with its interfaces. One table declares every method with its
// signatures (each interface in its own file); one dispatcher here checks each call against it
// and answers every call, with a reply or an error.
#include "atspi_interfaces.hpp"

namespace platform::a11y::atspi {

namespace objects {

void append_i32(DBusMessageIter* it, std::int32_t v) {
    dbus_int32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
}

void append_u32(DBusMessageIter* it, std::uint32_t v) {
    dbus_uint32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
}

void append_bool(DBusMessageIter* it, bool v) {
    dbus_bool_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
}

Outcome empty_text(const Call&, DBusMessageIter* r) {
    append_text(r, "");
    return ANSWERED;
}

namespace {

// In the order in which a call without an interface looks for its method.
constexpr const Interface* OF_APPLICATION[] = {&ACCESSIBLE_INTERFACE, &APPLICATION_INTERFACE,
                                               &PROPERTIES_INTERFACE};
constexpr const Interface* OF_NODE[] = {&ACCESSIBLE_INTERFACE, &COMPONENT_INTERFACE,
                                        &PROPERTIES_INTERFACE};
constexpr const Interface* OF_CLICKABLE_NODE[] = {&ACCESSIBLE_INTERFACE, &COMPONENT_INTERFACE,
                                                  &ACTION_INTERFACE, &PROPERTIES_INTERFACE};
constexpr const Interface* OF_CACHE[] = {&CACHE_INTERFACE};

struct Object {
    NodeId id = APPLICATION;
    const Node* node = nullptr;
    std::span<const Interface* const> interfaces;
};

// The object a path names, if we have it.
std::optional<Object> object_at(std::string_view path, const ServedTree& tree) {
    if (path == CACHE_PATH) return Object{APPLICATION, nullptr, OF_CACHE};
    const auto id = node_of_path(path);
    if (!id) return std::nullopt;
    if (*id == APPLICATION) return Object{APPLICATION, nullptr, OF_APPLICATION};
    const Node* n = tree.node(*id);
    if (!n) return std::nullopt;
    if (n->click) return Object{*id, n, OF_CLICKABLE_NODE};
    return Object{*id, n, OF_NODE};
}

const Method* method_named(const Interface& i, std::string_view name) {
    for (const Method& m : i.methods)
        if (m.name == name) return &m;
    return nullptr;
}

DBusMessage* error(DBusMessage* m, const char* name, const std::string& text) {
    return dbus_message_new_error(m, name, text.c_str());
}

}  // namespace

}  // namespace objects

using namespace objects;

void append_text(DBusMessageIter* it, std::string_view s) {
    const std::string t = valid_utf8(s);
    const char* p = t.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

void append_ref(DBusMessageIter* it, const std::string& bus, const std::string& path) {
    DBusMessageIter s;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
    append_text(&s, bus);
    const char* p = path.c_str();
    dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
    dbus_message_iter_close_container(it, &s);
}

DBusMessage* answer(DBusMessage* m, const ServedTree& tree, AppObject& app, const EventSink& sink) {
    const char* path = dbus_message_get_path(m);
    const char* member = dbus_message_get_member(m);
    const char* iface = dbus_message_get_interface(m);
    const auto o = path ? object_at(path, tree) : std::nullopt;
    if (!o)
        return error(m, DBUS_ERROR_UNKNOWN_OBJECT,
                     "objeto desconocido: " + valid_utf8(path ? path : ""));
    const std::string_view name = member ? member : "";

    // A call without an interface goes to the first interface that has the method.
    const Interface* interface = nullptr;
    const Method* method = nullptr;
    for (const Interface* i : o->interfaces) {
        if (iface && i->name != iface) continue;
        interface = i;
        method = method_named(*i, name);
        if (method) break;
    }
    if (iface && !interface) {
        const Fault f = no_such_interface(iface);
        return error(m, f.name, f.text);
    }
    if (!method)
        return error(m, DBUS_ERROR_UNKNOWN_METHOD, "método desconocido: " + valid_utf8(name));
    if (!dbus_message_has_signature(m, method->in))
        return error(m, DBUS_ERROR_INVALID_ARGS,
                     std::string("argumentos inválidos: ") + valid_utf8(name) + " espera «" +
                         method->in + "» y recibió «" + valid_utf8(dbus_message_get_signature(m)) +
                         "»");

    DBusMessage* r = dbus_message_new_method_return(m);
    if (!r) return nullptr;
    DBusMessageIter it;
    dbus_message_iter_init_append(r, &it);
    const Call c{m, o->id, o->node, tree, app, sink, o->interfaces};
    const Outcome fault = method->handle(c, &it);
    if (!fault && dbus_message_has_signature(r, method->out)) return r;
    dbus_message_unref(r);
    if (fault) return error(m, fault->name, fault->text);
    // Never a reply other than the declared one: a client would misread it.
    return error(m, DBUS_ERROR_FAILED, "respuesta interna mal formada");
}

DBusHandlerResult send_answer(DBusConnection* c, DBusMessage* call, DBusMessage* reply) {
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    if (!dbus_message_get_no_reply(call)) dbus_connection_send(c, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace platform::a11y::atspi
