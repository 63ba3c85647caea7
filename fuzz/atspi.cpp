// The accessibility bridge's readers of bus messages: any message a client can send, taken
// apart by libdbus from the input's bytes, goes to the dispatcher of the accessibility bus
// (over a small fixed tree) and to the filter of the session bus. A method call always gets
// an answer to it, a reply or one of the standard errors; a signal from anyone but the owner
// of the accessibility bus and the daemon changes nothing.
#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "comun.hpp"
#include "platform_a11y/atspi_bus.hpp"

using namespace platform::a11y;
using namespace platform::a11y::atspi;

namespace {

constexpr const char* OWNER = ":1.5";

// The window, a panel, a clickable button with a focus and a label without a rectangle.
ServedTree fixed_tree() {
    TreeUpdate t;
    Node v;
    v.role = Role::Window;
    v.label = "Orvane";
    v.children = {1000};
    Node panel;
    panel.bounds = Rect{0, 0, 100, 50};
    panel.children = {1001, 1002, 4242};  // 4242 is not in the tree
    Node button;
    button.role = Role::Button;
    button.bounds = Rect{10, 10, 40, 30};
    button.label = "Aceptar";
    button.click = button.focus = true;
    Node label_node;
    label_node.role = Role::Label;
    label_node.label = "\xff no UTF-8";
    t.nodes = {{1, v}, {1000, panel}, {1001, button}, {1002, label_node}};
    t.focus = 1001;
    ServedTree a;
    a.set(std::move(t));
    return a;
}

bool standard_error(std::string_view e) {
    for (const char* n :
         {DBUS_ERROR_UNKNOWN_OBJECT, DBUS_ERROR_UNKNOWN_INTERFACE, DBUS_ERROR_UNKNOWN_METHOD,
          DBUS_ERROR_INVALID_ARGS, DBUS_ERROR_UNKNOWN_PROPERTY, DBUS_ERROR_PROPERTY_READ_ONLY})
        if (e == n) return true;
    return false;
}

void call(DBusMessage* m) {
    static const ServedTree tree = fixed_tree();
    AppObject app;
    app.bus = ":1.3";
    int actions = 0;
    const EventSink sink = [&](Event e) {
        const auto* a = std::get_if<ActionRequested>(&e);
        fuzz::exigir(a && a->target == 1001, "acción sobre un nodo que no la tiene");
        ++actions;
    };
    DBusMessage* r = answer(m, tree, app, sink);
    fuzz::exigir(r != nullptr, "llamada sin respuesta");
    fuzz::exigir(dbus_message_get_reply_serial(r) == dbus_message_get_serial(m),
                 "respuesta a otra llamada");
    const int type = dbus_message_get_type(r);
    if (type == DBUS_MESSAGE_TYPE_ERROR) {
        fuzz::exigir(standard_error(dbus_message_get_error_name(r)), "error no estándar");
    } else {
        fuzz::exigir(type == DBUS_MESSAGE_TYPE_METHOD_RETURN, "ni respuesta ni error");
    }
    // What we send must travel: marshalled and read back by libdbus (the connection would
    // give it its serial).
    dbus_message_set_serial(r, 1);
    char* data = nullptr;
    int n = 0;
    fuzz::exigir(dbus_message_marshal(r, &data, &n), "respuesta que no se serializa");
    DBusMessage* other = dbus_message_demarshal(data, n, nullptr);
    fuzz::exigir(other != nullptr, "respuesta que libdbus no lee");
    dbus_message_unref(other);
    dbus_free(data);
    dbus_message_unref(r);
}

void signal_msg(DBusMessage* m) {
    A11ySwitch s;
    s.owner = OWNER;
    const bool taken = filter_session(m, s);
    const char* sender = dbus_message_get_sender(m);
    const bool reliable = sender && (std::strcmp(sender, OWNER) == 0 ||
                                     std::strcmp(sender, "org.freedesktop.DBus") == 0);
    if (!reliable)
        fuzz::exigir(!taken && !s.wanted() && s.owner == OWNER && !s.recheck,
                     "el interruptor lo movió un extraño");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A misuse of libdbus (reading a type the message does not hold) ends the run instead of
    // being warned about.
    setenv("DBUS_FATAL_WARNINGS", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    DBusError err;
    dbus_error_init(&err);
    DBusMessage* m = dbus_message_demarshal(reinterpret_cast<const char*>(data), int(size), &err);
    dbus_error_free(&err);
    if (!m) return 0;
    if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) call(m);
    signal_msg(m);
    dbus_message_unref(m);
    return 0;
}
