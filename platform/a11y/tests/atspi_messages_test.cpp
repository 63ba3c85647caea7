// The bridge's answers to messages from other processes, without a bus: every call gets a
// reply of the declared signature or a standard error, and only the owner of the
// accessibility bus moves the switch.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform_a11y/atspi_bus.hpp"

using namespace platform::a11y;
using namespace platform::a11y::atspi;

namespace {

// One argument of a call: i, u, s, b, or a variant holding i or s.
struct VarI {
    // put sends this inside a variant of signature "i".
    std::int32_t v;
};
// put sends this inside a variant of signature "s". The Set cases rely on the difference: VarI{12}
// is taken for Id, while VarS{"12"} and a bare int32 are refused.
struct VarS {
    std::string v;
};
using Arg = std::variant<std::int32_t, std::uint32_t, std::string, bool, VarI, VarS>;

// Appends one argument according to the alternative it holds. The variant branch recurses with the
// inner int or string, so the contained value goes through the same basic-type code.
void put(DBusMessageIter* it, const Arg& a) {
    if (const auto* i = std::get_if<std::int32_t>(&a)) {
        dbus_int32_t x = *i;
        dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
    } else if (const auto* u = std::get_if<std::uint32_t>(&a)) {
        dbus_uint32_t x = *u;
        dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
    } else if (const auto* s = std::get_if<std::string>(&a)) {
        // append_basic takes the address of the value, which for a string means the address of a
        // const char*. libdbus copies the text into the message.
        const char* p = s->c_str();
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
    } else if (const auto* b = std::get_if<bool>(&a)) {
        // dbus_bool_t is 32 bits wide; the bool converts to 0 or 1.
        dbus_bool_t x = *b;
        dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
    } else {
        DBusMessageIter v;
        const bool integer = std::holds_alternative<VarI>(a);
        // The container's signature is the single contained type: "i" for VarI and "s" for VarS.
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, integer ? "i" : "s", &v);
        if (integer)
            put(&v, std::get<VarI>(a).v);
        else
            put(&v, std::get<VarS>(a).v);
        dbus_message_iter_close_container(it, &v);
    }
}

// Builds a method call addressed to ":1.7". A null iface leaves the interface header out, which
// the no-interface cases need.
DBusMessage* call(const char* path, const char* iface, const char* method,
                  const std::vector<Arg>& args) {
    DBusMessage* m = dbus_message_new_method_call(":1.7", path, iface, method);
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    for (const Arg& a : args) put(&it, a);
    // Every call gets serial 41, so each reply can be checked to carry reply serial 41.
    dbus_message_set_serial(m, 41);
    return m;
}

// Every node gets a 10 by 10 rectangle. The clickable flag sets both click and focus; the Action
// cases below tell apart the clickable button at 1001 and the label at 1002, which is not
// clickable.
Node node(Role r, bool clickable = false) {
    Node n;
    n.role = r;
    n.bounds = Rect{0, 0, 10, 10};
    n.click = clickable;
    n.focus = clickable;
    return n;
}

// The window, a panel, a clickable button and a label.
ServedTree fixed_tree() {
    // Window 1 holds panel 1000, which holds button 1001 and label 1002. ServedTree::set then
    // indexes positions and parents from these.
    TreeUpdate t;
    Node v = node(Role::Window);
    v.label = "Orvane";
    v.children = {1000};
    Node panel = node(Role::GenericContainer);
    panel.children = {1001, 1002};
    t.nodes = {{1, v}, {1000, panel}, {1001, node(Role::Button, true)}, {1002, node(Role::Label)}};
    ServedTree a;
    a.set(std::move(t));
    return a;
}

// Same text as object_path(APPLICATION).
constexpr const char* APP = "/org/a11y/atspi/accessible/root";
constexpr const char* BUTTON_PATH = "/org/a11y/atspi/accessible/1001";
constexpr const char* LABEL_PATH = "/org/a11y/atspi/accessible/1002";
constexpr const char* ACC = "org.a11y.atspi.Accessible";
constexpr const char* COMP = "org.a11y.atspi.Component";
constexpr const char* ACTION_IFACE = "org.a11y.atspi.Action";
constexpr const char* APP_IFACE = "org.a11y.atspi.Application";
constexpr const char* PROPS = "org.freedesktop.DBus.Properties";
// Compared with Result::error, which stays empty for a method return.
constexpr const char* OK = "";  // a method return

struct Case {
    const char* path;
    // null leaves the interface header out of the call.
    const char* iface;  // null: none given
    const char* method;
    std::vector<Arg> args;
    const char* expected_reply;  // OK, or the error's name
    // Compared only when expected_reply is OK, because an error's body signature is not part of
    // the expectation.
    const char* signature;       // of a method return: the one AT-SPI declares
};

struct Result {
    std::string error;  // empty for a method return
    std::string signature;
    // Stays 0 when there is no reply, so the check for serial 41 fails too.
    std::uint32_t reply_to = 0;
};

// Runs answer, then reduces the reply to its error name, body signature and reply serial, and
// frees the reply. The caller still owns and frees m.
Result reply_to_call(DBusMessage* m, const ServedTree& tree, AppObject& app,
                     const EventSink& sink) {
    DBusMessage* r = answer(m, tree, app, sink);
    Result out;
    // A null reply gets a marker error text, so the EXPECT_EQ on error fails with a readable
    // value.
    if (!r) {
        out.error = "(ninguna respuesta)";
        return out;
    }
    if (dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_ERROR)
        out.error = dbus_message_get_error_name(r);
    else if (dbus_message_get_type(r) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
        out.error = "(ni respuesta ni error)";
    // Read for errors as well, but the test compares it only for method returns.
    out.signature = dbus_message_get_signature(r);
    out.reply_to = dbus_message_get_reply_serial(r);
    dbus_message_unref(r);
    return out;
}

}  // namespace

TEST(AtspiMessages, EveryCallGetsTheDeclaredReplyOrAStandardError) {
    // The panel at 1000 has two children, so both int32 extremes lie outside any valid index.
    const std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    const std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        // Each exported method with its arguments answers with AT-SPI's declared signature.
        {BUTTON_PATH, ACC, "GetChildAtIndex", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {std::int32_t(0)}, OK, "(so)"},
        {APP, ACC, "GetChildren", {}, OK, "a(so)"},
        {BUTTON_PATH, ACC, "GetIndexInParent", {}, OK, "i"},
        {BUTTON_PATH, ACC, "GetRelationSet", {}, OK, "a(ua(so))"},
        {BUTTON_PATH, ACC, "GetRole", {}, OK, "u"},
        {APP, ACC, "GetRoleName", {}, OK, "s"},
        {BUTTON_PATH, ACC, "GetLocalizedRoleName", {}, OK, "s"},
        {BUTTON_PATH, ACC, "GetState", {}, OK, "au"},
        {APP, ACC, "GetAttributes", {}, OK, "a{ss}"},
        {BUTTON_PATH, ACC, "GetApplication", {}, OK, "(so)"},
        {APP, ACC, "GetInterfaces", {}, OK, "as"},
        {BUTTON_PATH, COMP, "Contains", {1, 1, std::uint32_t(1)}, OK, "b"},
        {BUTTON_PATH, COMP, "GetAccessibleAtPoint", {1, 1, std::uint32_t(0)}, OK, "(so)"},
        {BUTTON_PATH, COMP, "GetExtents", {std::uint32_t(2)}, OK, "(iiii)"},
        {BUTTON_PATH, COMP, "GetPosition", {std::uint32_t(7)}, OK, "ii"},
        {BUTTON_PATH, COMP, "GetSize", {}, OK, "ii"},
        {BUTTON_PATH, COMP, "GetLayer", {}, OK, "u"},
        {BUTTON_PATH, COMP, "GetMDIZOrder", {}, OK, "n"},
        {BUTTON_PATH, COMP, "GrabFocus", {}, OK, "b"},
        {BUTTON_PATH, COMP, "GetAlpha", {}, OK, "d"},
        {BUTTON_PATH, COMP, "SetExtents", {1, 2, 3, 4, std::uint32_t(0)}, OK, "b"},
        {BUTTON_PATH, COMP, "SetPosition", {1, 2, std::uint32_t(0)}, OK, "b"},
        {BUTTON_PATH, COMP, "SetSize", {1, 2}, OK, "b"},
        {BUTTON_PATH, COMP, "ScrollTo", {std::uint32_t(0)}, OK, "b"},
        {BUTTON_PATH, COMP, "ScrollToPoint", {std::uint32_t(0), 1, 2}, OK, "b"},
        {BUTTON_PATH, ACTION_IFACE, "GetActions", {}, OK, "a(sss)"},
        {BUTTON_PATH, ACTION_IFACE, "DoAction", {std::int32_t(0)}, OK, "b"},
        {BUTTON_PATH, ACTION_IFACE, "GetName", {std::int32_t(0)}, OK, "s"},
        {BUTTON_PATH, ACTION_IFACE, "GetLocalizedName", {std::int32_t(3)}, OK, "s"},
        {BUTTON_PATH, ACTION_IFACE, "GetDescription", {std::int32_t(0)}, OK, "s"},
        {BUTTON_PATH, ACTION_IFACE, "GetKeyBinding", {std::int32_t(0)}, OK, "s"},
        {APP, APP_IFACE, "GetLocale", {std::uint32_t(0)}, OK, "s"},
        {APP, APP_IFACE, "GetApplicationBusAddress", {}, OK, "s"},
        {"/org/a11y/atspi/cache",
         "org.a11y.atspi.Cache",
         "GetItems",
         {},
         OK,
         "a((so)(so)(so)iiassusau)"},
        {BUTTON_PATH, PROPS, "Get", {std::string(ACC), std::string("Name")}, OK, "v"},
        {APP, PROPS, "Get", {std::string(APP_IFACE), std::string("Id")}, OK, "v"},
        {BUTTON_PATH, PROPS, "Get", {std::string(ACTION_IFACE), std::string("NActions")}, OK, "v"},
        {BUTTON_PATH, PROPS, "GetAll", {std::string(ACC)}, OK, "a{sv}"},
        {BUTTON_PATH, PROPS, "GetAll", {std::string(COMP)}, OK, "a{sv}"},
        {APP, PROPS, "Set", {std::string(APP_IFACE), std::string("Id"), VarI{12}}, OK, ""},
        // Without an interface the first one that has the method answers.
        {BUTTON_PATH, nullptr, "GetRole", {}, OK, "u"},
        {BUTTON_PATH, nullptr, "DoAction", {std::int32_t(0)}, OK, "b"},
        {BUTTON_PATH, nullptr, "Get", {std::string(ACC), std::string("Name")}, OK, "v"},

        // Unknown methods, on every interface, Properties included (it used to get nothing).
        {BUTTON_PATH, PROPS, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {APP, PROPS, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BUTTON_PATH, ACC, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BUTTON_PATH, COMP, "GetChildren", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BUTTON_PATH, ACTION_IFACE, "Foo", {std::int32_t(0)}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {APP, APP_IFACE, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {"/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BUTTON_PATH, nullptr, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},

        // Interfaces the object does not have.
        {BUTTON_PATH, "org.a11y.atspi.Text", "GetText", {0, 1}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {LABEL_PATH, ACTION_IFACE, "DoAction", {std::int32_t(0)}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {BUTTON_PATH, APP_IFACE, "GetLocale", {std::uint32_t(0)}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {APP, COMP, "GetSize", {}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {APP,
         "org.freedesktop.DBus.Introspectable",
         "Introspect",
         {},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},
        {"/org/a11y/atspi/cache", ACC, "GetRole", {}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {BUTTON_PATH,
         PROPS,
         "Get",
         {std::string("org.a11y.atspi.Text"), std::string("Name")},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},
        {BUTTON_PATH, PROPS, "GetAll", {std::string(APP_IFACE)}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {LABEL_PATH,
         PROPS,
         "Get",
         {std::string(ACTION_IFACE), std::string("NActions")},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},
        {BUTTON_PATH,
         PROPS,
         "Set",
         {std::string("x.y"), std::string("Id"), VarI{1}},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},

        // Properties that do not exist or cannot be written.
        {BUTTON_PATH,
         PROPS,
         "Get",
         {std::string(ACC), std::string("Nombre")},
         DBUS_ERROR_UNKNOWN_PROPERTY,
         ""},
        {BUTTON_PATH,
         PROPS,
         "Get",
         {std::string(PROPS), std::string("Name")},
         DBUS_ERROR_UNKNOWN_PROPERTY,
         ""},
        {BUTTON_PATH,
         PROPS,
         "Set",
         {std::string(ACC), std::string("Name"), VarS{"x"}},
         DBUS_ERROR_PROPERTY_READ_ONLY,
         ""},
        {APP,
         PROPS,
         "Set",
         {std::string(APP_IFACE), std::string("Id"), VarS{"12"}},
         DBUS_ERROR_INVALID_ARGS,
         ""},

        // Arguments of the wrong types or count.
        {BUTTON_PATH, PROPS, "Get", {std::string(ACC)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH, PROPS, "Get", {1, 2}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH,
         PROPS,
         "Get",
         {std::string(ACC), std::string("Name"), std::string("de más")},
         DBUS_ERROR_INVALID_ARGS,
         ""},
        {BUTTON_PATH, PROPS, "GetAll", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP,
         PROPS,
         "Set",
         {std::string(APP_IFACE), std::string("Id"), std::int32_t(12)},
         DBUS_ERROR_INVALID_ARGS,
         ""},
        {APP, ACC, "GetChildAtIndex", {std::string("0")}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {std::uint32_t(0)}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {0, 0}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH, ACC, "GetRole", {std::int32_t(1)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH, COMP, "Contains", {1, 1}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH, COMP, "Contains", {1, 1, std::int32_t(0)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH, COMP, "GetExtents", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH, ACTION_IFACE, "DoAction", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH,
         ACTION_IFACE,
         "DoAction",
         {std::string("click")},
         DBUS_ERROR_INVALID_ARGS,
         ""},
        {BUTTON_PATH, ACTION_IFACE, "GetActions", {true}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, APP_IFACE, "GetLocale", {}, DBUS_ERROR_INVALID_ARGS, ""},

        // Child indexes out of range.
        {APP, ACC, "GetChildAtIndex", {std::int32_t(1)}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {std::int32_t(-1)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BUTTON_PATH, ACC, "GetChildAtIndex", {std::int32_t(0)}, DBUS_ERROR_INVALID_ARGS, ""},
        {"/org/a11y/atspi/accessible/1000",
         ACC,
         "GetChildAtIndex",
         {MAX},
         DBUS_ERROR_INVALID_ARGS,
         ""},
        {"/org/a11y/atspi/accessible/1000",
         ACC,
         "GetChildAtIndex",
         {MIN},
         DBUS_ERROR_INVALID_ARGS,
         ""},

        // Objects we do not have.
        {"/org/a11y/atspi/accessible/9999", ACC, "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT, ""},
        {"/org/a11y/atspi/accessible/01001", ACC, "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT, ""},
        {"/org/a11y/atspi/accessible", ACC, "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT, ""},
        {"/", PROPS, "GetAll", {std::string(ACC)}, DBUS_ERROR_UNKNOWN_OBJECT, ""},
        {"/org/otra/cosa", nullptr, "Foo", {}, DBUS_ERROR_UNKNOWN_OBJECT, ""},
    };
    // answer receives a const tree, so no case can change what later cases see.
    const ServedTree tree = fixed_tree();
    // AppObject holds the state the Application calls read and Set Id writes; app.id is checked
    // after the loop.
    AppObject app;
    app.bus = ":1.3";
    std::vector<Event> seen;
    // Records every event answer posts, in order, across all cases.
    const EventSink sink = [&](Event e) { seen.push_back(std::move(e)); };
    for (const Case& c : cases) {
        // Each case runs twice. Even with the no-reply flag set, answer must still return a reply
        // carrying the same result and serial, so every event-posting call counts twice.
        for (const bool no_reply : {false, true}) {
            const std::string what = std::string(c.path) + " " + (c.iface ? c.iface : "(ninguna)") +
                                     "." + c.method + (no_reply ? " sin respuesta" : "");
            DBusMessage* m = call(c.path, c.iface, c.method, c.args);
            dbus_message_set_no_reply(m, no_reply);
            const Result r = reply_to_call(m, tree, app, sink);
            dbus_message_unref(m);
            EXPECT_EQ(r.error, c.expected_reply) << what;
            // An empty expected_reply marks a method return, whose signature must match AT-SPI's.
            if (*c.expected_reply == '\0') {
                EXPECT_EQ(r.signature, c.signature) << what;
            }
            // Every reply, error or return, must carry the call's serial.
            EXPECT_EQ(r.reply_to, 41u) << what;
        }
    }
    // Set Id took (twice, with and without a reply); Get reads it back.
    EXPECT_EQ(app.id, 12);
    // Only the valid DoAction(0) and GrabFocus asked for anything, both on the button.
    const std::vector<Event> expected = {
        ActionRequested{1001, Action::Focus, std::nullopt},
        ActionRequested{1001, Action::Focus, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
    };
    EXPECT_EQ(seen, expected);
}

// The error reply carries one string argument that names the method, the signature it expects and
// the one it received.
TEST(AtspiMessages, ErrorsNameWhatWasWrongInSpanish) {
    const ServedTree tree = fixed_tree();
    AppObject app;
    DBusMessage* m = call(APP, ACC, "GetChildAtIndex", {std::string("0")});
    // A null sink is enough here because this call is refused and posts nothing.
    DBusMessage* r = answer(m, tree, app, nullptr);
    ASSERT_NE(r, nullptr);
    const char* text = nullptr;
    ASSERT_TRUE(dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID));
    EXPECT_STREQ(text, "argumentos inválidos: GetChildAtIndex espera «i» y recibió «s»");
    dbus_message_unref(r);
    dbus_message_unref(m);
}

namespace {

// Each switch in the signal tests is told that this name owns the accessibility bus.
constexpr const char* OWNER = ":1.5";

// A PropertiesChanged signal as a sender would write it: the changed properties come as an
// a{sv} of booleans unless the case writes other types.
DBusMessage* signal_msg(const char* sender, const char* path, const char* iface,
                        void (*changes)(DBusMessageIter*)) {
    // Builds a PropertiesChanged signal with the interface name, the changed-property dictionary
    // written by changes, and an empty invalidated list. A null sender leaves no sender header at
    // all.
    DBusMessage* m =
        dbus_message_new_signal(path, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    if (sender) dbus_message_set_sender(m, sender);
    DBusMessageIter it, arr;
    dbus_message_iter_init_append(m, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
    changes(&it);
    // The empty "as" completes the standard "sa{sv}as" body, so only what changes writes makes a
    // case differ.
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
    dbus_message_iter_close_container(&it, &arr);
    return m;
}

// Writes a one-entry dictionary. TK and TV are the D-Bus type codes for K and V. With
// variant_signature set, the value is wrapped in a variant (a{sv}); without it, the value is
// written bare, as in a{ss} or a{ib}.
template <class K, int TK, class V, int TV>
void dictionary(DBusMessageIter* it, const char* signature, K k, V v,
                const char* variant_signature = nullptr) {
    DBusMessageIter arr, e, var;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, signature, &arr);
    dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    // For a const char* key, this passes a char** pointer, as append_basic expects for strings.
    dbus_message_iter_append_basic(&e, TK, &k);
    if (variant_signature) {
        dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, variant_signature, &var);
        dbus_message_iter_append_basic(&var, TV, &v);
        dbus_message_iter_close_container(&e, &var);
    } else {
        dbus_message_iter_append_basic(&e, TV, &v);
    }
    dbus_message_iter_close_container(&arr, &e);
    dbus_message_iter_close_container(it, &arr);
}

// The well-formed case: IsEnabled set to true, wrapped in a variant of signature "b".
void on(DBusMessageIter* it) {
    dictionary<const char*, DBUS_TYPE_STRING, dbus_bool_t, DBUS_TYPE_BOOLEAN>(
        it, "{sv}", "IsEnabled", true, "b");
}
// The same shape as on, but it sets ScreenReaderEnabled instead of IsEnabled.
void reader_on(DBusMessageIter* it) {
    dictionary<const char*, DBUS_TYPE_STRING, dbus_bool_t, DBUS_TYPE_BOOLEAN>(
        it, "{sv}", "ScreenReaderEnabled", true, "b");
}
void text_for_boolean(DBusMessageIter* it) {  // a{ss} {"IsEnabled": "x"}
    dictionary<const char*, DBUS_TYPE_STRING, const char*, DBUS_TYPE_STRING>(it, "{ss}",
                                                                             "IsEnabled", "x");
}
void integer_by_key(DBusMessageIter* it) {  // a{ib} {1: true}
    dictionary<dbus_int32_t, DBUS_TYPE_INT32, dbus_bool_t, DBUS_TYPE_BOOLEAN>(it, "{ib}", 1, true);
}
void text_variant(DBusMessageIter* it) {  // a{sv} {"IsEnabled": <"x">}
    dictionary<const char*, DBUS_TYPE_STRING, const char*, DBUS_TYPE_STRING>(it, "{sv}",
                                                                             "IsEnabled", "x", "s");
}
void integer_variant(DBusMessageIter* it) {  // a{sv} {"ScreenReaderEnabled": <1>}
    dictionary<const char*, DBUS_TYPE_STRING, dbus_int32_t, DBUS_TYPE_INT32>(
        it, "{sv}", "ScreenReaderEnabled", 1, "i");
}
void bare_text(DBusMessageIter* it) {  // s instead of a{sv}
    const char* s = "IsEnabled";
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}
// A well-formed dictionary whose key the switch does not read, so it is taken but changes nothing.
void other_key(DBusMessageIter* it) {  // a{sv} {"Otra": <"x">}: nothing we read
    dictionary<const char*, DBUS_TYPE_STRING, const char*, DBUS_TYPE_STRING>(it, "{sv}", "Otra",
                                                                             "x", "s");
}

}  // namespace

// A switch signal is taken only from the recorded owner or from "org.freedesktop.DBus", on
// /org/a11y/bus and org.a11y.Status, with an a{sv} carrying booleans. Any other shape is refused
// outright, even from the owner.
TEST(AtspiMessages, OnlyTheOwnerOfTheAccessibilityBusMovesTheSwitchAndOnlyWithBooleans) {
    struct Case {
        const char* name;
        const char* sender;
        const char* path;
        const char* iface;
        void (*changes)(DBusMessageIter*);
        bool taken;
        // The enabled and screen_reader values expected on the switch after the signal.
        bool enabled_flag, reader;
    };
    const char* BUS = "/org/a11y/bus";
    const char* ST = "org.a11y.Status";
    // The well-known name "org.a11y.Bus" is refused because only the unique owner name counts.
    // "otra clave" is taken but leaves both flags false.
    const Case cases[] = {
        {"del dueño", OWNER, BUS, ST, on, true, true, false},
        {"lector, del dueño", OWNER, BUS, ST, reader_on, true, false, true},
        {"del demonio del bus", "org.freedesktop.DBus", BUS, ST, on, true, true, false},
        {"de otro cliente", ":1.66", BUS, ST, on, false, false, false},
        {"sin remitente", nullptr, BUS, ST, on, false, false, false},
        {"del nombre conocido, no del dueño", "org.a11y.Bus", BUS, ST, on, false, false, false},
        {"a{ss}", OWNER, BUS, ST, text_for_boolean, false, false, false},
        {"a{ib}", OWNER, BUS, ST, integer_by_key, false, false, false},
        {"a{ss} de otro", ":1.66", BUS, ST, text_for_boolean, false, false, false},
        {"variante de texto", OWNER, BUS, ST, text_variant, false, false, false},
        {"variante de entero", OWNER, BUS, ST, integer_variant, false, false, false},
        {"un texto suelto", OWNER, BUS, ST, bare_text, false, false, false},
        {"otra clave", OWNER, BUS, ST, other_key, true, false, false},
        {"otra ruta", OWNER, "/org/a11y/otro", ST, on, false, false, false},
        {"otra interfaz", OWNER, BUS, "org.a11y.Otra", on, false, false, false},
    };
    for (const Case& c : cases) {
        // A fresh switch for each case keeps state from carrying over between cases.
        A11ySwitch s;
        s.owner = OWNER;
        DBusMessage* m = signal_msg(c.sender, c.path, c.iface, c.changes);
        // filter_session returns whether it consumed the signal.
        EXPECT_EQ(filter_session(m, s), c.taken) << c.name;
        EXPECT_EQ(s.enabled, c.enabled_flag) << c.name;
        EXPECT_EQ(s.screen_reader, c.reader) << c.name;
        dbus_message_unref(m);
    }

    // Nobody owns the bus: no client is taken for its owner.
    A11ySwitch without_owner;
    DBusMessage* m = signal_msg(":1.66", BUS, ST, on);
    EXPECT_FALSE(filter_session(m, without_owner));
    EXPECT_FALSE(without_owner.wanted());
    dbus_message_unref(m);
}

// NameOwnerChanged is taken only from "org.freedesktop.DBus", for "org.a11y.Bus", with three
// strings. The third string then becomes the owner, and recheck is set.
TEST(AtspiMessages, TheDaemonTellsWhoOwnsTheAccessibilityBus) {
    struct Case {
        const char* name;
        const char* sender;
        const char* signature;  // "sss" or a wrong one
        const char* bus;
        bool taken;
    };
    const Case cases[] = {
        {"del demonio", "org.freedesktop.DBus", "sss", "org.a11y.Bus", true},
        {"de otro cliente", ":1.66", "sss", "org.a11y.Bus", false},
        {"de otro nombre", "org.freedesktop.DBus", "sss", "org.otro", false},
        {"con dos textos", "org.freedesktop.DBus", "ss", "org.a11y.Bus", false},
        {"con enteros", "org.freedesktop.DBus", "sii", "org.a11y.Bus", false},
    };
    for (const Case& c : cases) {
        DBusMessage* m = dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                 "NameOwnerChanged");
        dbus_message_set_sender(m, c.sender);
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        // Old owner OWNER, new owner ":1.9". A taken case must leave ":1.9" as the owner; a
        // refused case leaves OWNER.
        const char *before = OWNER, *now = ":1.9";
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &c.bus);
        // "sii" writes the name followed by two ints. "ss" writes the name and old owner but
        // leaves out the new owner.
        if (std::string_view(c.signature) == "sii") {
            dbus_int32_t a = 1, b = 2;
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &a);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &b);
        } else {
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &before);
            if (std::string_view(c.signature) == "sss")
                dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &now);
        }
        A11ySwitch s;
        s.owner = OWNER;
        EXPECT_EQ(filter_session(m, s), c.taken) << c.name;
        EXPECT_EQ(s.owner, c.taken ? ":1.9" : OWNER) << c.name;
        // recheck rises only together with an owner change.
        EXPECT_EQ(s.recheck, c.taken) << c.name;
        dbus_message_unref(m);
    }
}

// is_reply accepts only a non-null method return whose body signature matches exactly.
TEST(AtspiMessages, OnlyAReplyOfTheExpectedSignatureIsAnAnswer) {
    DBusMessage* call_ = dbus_message_new_method_call(":1.1", "/", "a.b", "C");
    dbus_message_set_serial(call_, 3);
    // This error's body is also a single string, so checking the signature alone would wrongly
    // accept it.
    DBusMessage* error = dbus_message_new_error(call_, DBUS_ERROR_FAILED, "unix:path=/tmp/x");
    DBusMessage* good = dbus_message_new_method_return(call_);
    const char* dir = "unix:path=/tmp/x";
    dbus_message_append_args(good, DBUS_TYPE_STRING, &dir, DBUS_TYPE_INVALID);
    EXPECT_FALSE(is_reply(nullptr, "s"));
    EXPECT_FALSE(is_reply(error, "s"));  // an error carries its text as a string too
    EXPECT_TRUE(is_reply(good, "s"));
    EXPECT_FALSE(is_reply(good, "a{sv}"));
    // All three messages are owned by the test and freed here.
    for (DBusMessage* m : {call_, error, good}) dbus_message_unref(m);
}
