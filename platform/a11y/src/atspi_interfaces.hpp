#pragma once
// What the AT-SPI interfaces of the bridge's objects share: one call and its answer, the
// declaration of an interface (its methods with their signatures, its properties), and the
// writers of D-Bus's basic values. Each interface lives in a file of its own
// (atspi_accessible.cpp, atspi_component.cpp, atspi_action.cpp, atspi_application.cpp,
// atspi_cache.cpp, atspi_properties.cpp); the one dispatcher (atspi_objects.cpp) checks every
// call against these declarations. Private to the bridge.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform_a11y/atspi_bus.hpp"

namespace platform::a11y::atspi::objects {

inline constexpr const char* I_ACCESSIBLE = "org.a11y.atspi.Accessible";
inline constexpr const char* I_COMPONENT = "org.a11y.atspi.Component";
inline constexpr const char* I_ACTION = "org.a11y.atspi.Action";
inline constexpr const char* I_APPLICATION = "org.a11y.atspi.Application";
inline constexpr const char* I_PROPERTIES = "org.freedesktop.DBus.Properties";
inline constexpr const char* I_CACHE = "org.a11y.atspi.Cache";
inline constexpr const char* NULL_PATH = "/org/a11y/atspi/null";

// D-Bus refuses strings that are not UTF-8: each bad byte becomes U+FFFD.
std::string valid_utf8(std::string_view s);

void append_i32(DBusMessageIter* it, std::int32_t v);
void append_u32(DBusMessageIter* it, std::uint32_t v);
void append_bool(DBusMessageIter* it, bool v);

// Where a node's locale comes from: the program's own environment.
std::string locale();

struct Interface;

// One call, the object it is made on and what answering it needs.
struct Call {
    DBusMessage* msg;
    NodeId id;
    const Node* node;  // null for the application object
    const ServedTree& tree;
    AppObject& app;
    const EventSink& sink;
    std::span<const Interface* const> interfaces;  // the object's

    void append_ref_to(DBusMessageIter* it, NodeId other) const {
        append_ref(it, app.bus, object_path(other));
    }
    bool is_application() const { return id == APPLICATION; }
    std::string name() const {
        if (is_application()) return app.name;
        return node->label.value_or("");
    }
};

// A call answered with one of D-Bus's errors instead of a reply.
struct Fault {
    const char* name;
    std::string text;
};

using Outcome = std::optional<Fault>;
inline constexpr Outcome ANSWERED = std::nullopt;

// The answer to one method: its arguments match the declared signature when it runs, and
// what it appends to the reply must match the declared one.
using MethodHandler = Outcome (*)(const Call&, DBusMessageIter* reply);

struct Method {
    std::string_view name;
    const char* in;   // the declared signature of the arguments
    const char* out;  // and of the reply
    MethodHandler handle;
};

// Writes one property's value (the variant's content) of an interface.
using PropertyWriter = void (*)(const Call&, std::string_view property, DBusMessageIter* v);

struct Property {
    std::string_view name;
    const char* signature;
};

struct Interface {
    std::string_view name;
    std::span<const Method> methods;
    std::span<const Property> properties;
    PropertyWriter write;
};

// The interfaces, each declared in its own file.
extern const Interface ACCESSIBLE_INTERFACE;
extern const Interface COMPONENT_INTERFACE;
extern const Interface ACTION_INTERFACE;
extern const Interface APPLICATION_INTERFACE;
extern const Interface CACHE_INTERFACE;
extern const Interface PROPERTIES_INTERFACE;

// The error of a call on an interface the object does not have.
Fault no_such_interface(std::string_view name);

// Reads the arguments of a call whose signature has been checked already.
template <class... T>
void read_args(const Call& c, T... args) {
    [[maybe_unused]] const bool ok =
        dbus_message_get_args(c.msg, nullptr, args..., DBUS_TYPE_INVALID);
}

// An empty array of the given element type.
template <const char* ELEMENT>
Outcome empty_array(const Call&, DBusMessageIter* r) {
    DBusMessageIter arr;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, ELEMENT, &arr);
    dbus_message_iter_close_container(r, &arr);
    return ANSWERED;
}

// The empty string.
Outcome empty_text(const Call&, DBusMessageIter* r);

}  // namespace platform::a11y::atspi::objects
