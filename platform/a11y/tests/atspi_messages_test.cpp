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
    std::int32_t v;
};
struct VarS {
    std::string v;
};
using Arg = std::variant<std::int32_t, std::uint32_t, std::string, bool, VarI, VarS>;

void poner(DBusMessageIter* it, const Arg& a) {
    if (const auto* i = std::get_if<std::int32_t>(&a)) {
        dbus_int32_t x = *i;
        dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
    } else if (const auto* u = std::get_if<std::uint32_t>(&a)) {
        dbus_uint32_t x = *u;
        dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
    } else if (const auto* s = std::get_if<std::string>(&a)) {
        const char* p = s->c_str();
        dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
    } else if (const auto* b = std::get_if<bool>(&a)) {
        dbus_bool_t x = *b;
        dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
    } else {
        DBusMessageIter v;
        const bool entero = std::holds_alternative<VarI>(a);
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, entero ? "i" : "s", &v);
        if (entero)
            poner(&v, std::get<VarI>(a).v);
        else
            poner(&v, std::get<VarS>(a).v);
        dbus_message_iter_close_container(it, &v);
    }
}

DBusMessage* llamada(const char* ruta, const char* iface, const char* metodo,
                     const std::vector<Arg>& args) {
    DBusMessage* m = dbus_message_new_method_call(":1.7", ruta, iface, metodo);
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    for (const Arg& a : args) poner(&it, a);
    dbus_message_set_serial(m, 41);
    return m;
}

Node nodo(Role r, bool clic = false) {
    Node n;
    n.role = r;
    n.bounds = Rect{0, 0, 10, 10};
    n.click = clic;
    n.focus = clic;
    return n;
}

// The window, a panel, a clickable button and a label.
ServedTree arbol_fijo() {
    TreeUpdate t;
    Node v = nodo(Role::Window);
    v.label = "Orvane";
    v.children = {1000};
    Node panel = nodo(Role::GenericContainer);
    panel.children = {1001, 1002};
    t.nodes = {{1, v}, {1000, panel}, {1001, nodo(Role::Button, true)}, {1002, nodo(Role::Label)}};
    ServedTree a;
    a.set(std::move(t));
    return a;
}

constexpr const char* APP = "/org/a11y/atspi/accessible/root";
constexpr const char* BOTON = "/org/a11y/atspi/accessible/1001";
constexpr const char* ETIQUETA = "/org/a11y/atspi/accessible/1002";
constexpr const char* ACC = "org.a11y.atspi.Accessible";
constexpr const char* COMP = "org.a11y.atspi.Component";
constexpr const char* ACCION = "org.a11y.atspi.Action";
constexpr const char* APLIC = "org.a11y.atspi.Application";
constexpr const char* PROPS = "org.freedesktop.DBus.Properties";
constexpr const char* OK = "";  // a method return

struct Caso {
    const char* ruta;
    const char* iface;  // null: none given
    const char* metodo;
    std::vector<Arg> args;
    const char* espera;  // OK, or the error's name
    const char* firma;   // of a method return: the one AT-SPI declares
};

struct Resultado {
    std::string error;  // empty for a method return
    std::string firma;
    std::uint32_t en_respuesta_a = 0;
};

Resultado responder_a(DBusMessage* m, const ServedTree& arbol, AppObject& app,
                      const EventSink& sink) {
    DBusMessage* r = answer(m, arbol, app, sink);
    Resultado out;
    if (!r) {
        out.error = "(ninguna respuesta)";
        return out;
    }
    if (dbus_message_get_type(r) == DBUS_MESSAGE_TYPE_ERROR)
        out.error = dbus_message_get_error_name(r);
    else if (dbus_message_get_type(r) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
        out.error = "(ni respuesta ni error)";
    out.firma = dbus_message_get_signature(r);
    out.en_respuesta_a = dbus_message_get_reply_serial(r);
    dbus_message_unref(r);
    return out;
}

}  // namespace

TEST(AtspiMessages, EveryCallGetsTheDeclaredReplyOrAStandardError) {
    const std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    const std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    const Caso casos[] = {
        // Each exported method with its arguments answers with AT-SPI's declared signature.
        {BOTON, ACC, "GetChildAtIndex", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {std::int32_t(0)}, OK, "(so)"},
        {APP, ACC, "GetChildren", {}, OK, "a(so)"},
        {BOTON, ACC, "GetIndexInParent", {}, OK, "i"},
        {BOTON, ACC, "GetRelationSet", {}, OK, "a(ua(so))"},
        {BOTON, ACC, "GetRole", {}, OK, "u"},
        {APP, ACC, "GetRoleName", {}, OK, "s"},
        {BOTON, ACC, "GetLocalizedRoleName", {}, OK, "s"},
        {BOTON, ACC, "GetState", {}, OK, "au"},
        {APP, ACC, "GetAttributes", {}, OK, "a{ss}"},
        {BOTON, ACC, "GetApplication", {}, OK, "(so)"},
        {APP, ACC, "GetInterfaces", {}, OK, "as"},
        {BOTON, COMP, "Contains", {1, 1, std::uint32_t(1)}, OK, "b"},
        {BOTON, COMP, "GetAccessibleAtPoint", {1, 1, std::uint32_t(0)}, OK, "(so)"},
        {BOTON, COMP, "GetExtents", {std::uint32_t(2)}, OK, "(iiii)"},
        {BOTON, COMP, "GetPosition", {std::uint32_t(7)}, OK, "ii"},
        {BOTON, COMP, "GetSize", {}, OK, "ii"},
        {BOTON, COMP, "GetLayer", {}, OK, "u"},
        {BOTON, COMP, "GetMDIZOrder", {}, OK, "n"},
        {BOTON, COMP, "GrabFocus", {}, OK, "b"},
        {BOTON, COMP, "GetAlpha", {}, OK, "d"},
        {BOTON, COMP, "SetExtents", {1, 2, 3, 4, std::uint32_t(0)}, OK, "b"},
        {BOTON, COMP, "SetPosition", {1, 2, std::uint32_t(0)}, OK, "b"},
        {BOTON, COMP, "SetSize", {1, 2}, OK, "b"},
        {BOTON, COMP, "ScrollTo", {std::uint32_t(0)}, OK, "b"},
        {BOTON, COMP, "ScrollToPoint", {std::uint32_t(0), 1, 2}, OK, "b"},
        {BOTON, ACCION, "GetActions", {}, OK, "a(sss)"},
        {BOTON, ACCION, "DoAction", {std::int32_t(0)}, OK, "b"},
        {BOTON, ACCION, "GetName", {std::int32_t(0)}, OK, "s"},
        {BOTON, ACCION, "GetLocalizedName", {std::int32_t(3)}, OK, "s"},
        {BOTON, ACCION, "GetDescription", {std::int32_t(0)}, OK, "s"},
        {BOTON, ACCION, "GetKeyBinding", {std::int32_t(0)}, OK, "s"},
        {APP, APLIC, "GetLocale", {std::uint32_t(0)}, OK, "s"},
        {APP, APLIC, "GetApplicationBusAddress", {}, OK, "s"},
        {"/org/a11y/atspi/cache",
         "org.a11y.atspi.Cache",
         "GetItems",
         {},
         OK,
         "a((so)(so)(so)iiassusau)"},
        {BOTON, PROPS, "Get", {std::string(ACC), std::string("Name")}, OK, "v"},
        {APP, PROPS, "Get", {std::string(APLIC), std::string("Id")}, OK, "v"},
        {BOTON, PROPS, "Get", {std::string(ACCION), std::string("NActions")}, OK, "v"},
        {BOTON, PROPS, "GetAll", {std::string(ACC)}, OK, "a{sv}"},
        {BOTON, PROPS, "GetAll", {std::string(COMP)}, OK, "a{sv}"},
        {APP, PROPS, "Set", {std::string(APLIC), std::string("Id"), VarI{12}}, OK, ""},
        // Without an interface the first one that has the method answers.
        {BOTON, nullptr, "GetRole", {}, OK, "u"},
        {BOTON, nullptr, "DoAction", {std::int32_t(0)}, OK, "b"},
        {BOTON, nullptr, "Get", {std::string(ACC), std::string("Name")}, OK, "v"},

        // Unknown methods, on every interface, Properties included (it used to get nothing).
        {BOTON, PROPS, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {APP, PROPS, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BOTON, ACC, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BOTON, COMP, "GetChildren", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BOTON, ACCION, "Foo", {std::int32_t(0)}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {APP, APLIC, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {"/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},
        {BOTON, nullptr, "Foo", {}, DBUS_ERROR_UNKNOWN_METHOD, ""},

        // Interfaces the object does not have.
        {BOTON, "org.a11y.atspi.Text", "GetText", {0, 1}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {ETIQUETA, ACCION, "DoAction", {std::int32_t(0)}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {BOTON, APLIC, "GetLocale", {std::uint32_t(0)}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {APP, COMP, "GetSize", {}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {APP,
         "org.freedesktop.DBus.Introspectable",
         "Introspect",
         {},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},
        {"/org/a11y/atspi/cache", ACC, "GetRole", {}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {BOTON,
         PROPS,
         "Get",
         {std::string("org.a11y.atspi.Text"), std::string("Name")},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},
        {BOTON, PROPS, "GetAll", {std::string(APLIC)}, DBUS_ERROR_UNKNOWN_INTERFACE, ""},
        {ETIQUETA,
         PROPS,
         "Get",
         {std::string(ACCION), std::string("NActions")},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},
        {BOTON,
         PROPS,
         "Set",
         {std::string("x.y"), std::string("Id"), VarI{1}},
         DBUS_ERROR_UNKNOWN_INTERFACE,
         ""},

        // Properties that do not exist or cannot be written.
        {BOTON,
         PROPS,
         "Get",
         {std::string(ACC), std::string("Nombre")},
         DBUS_ERROR_UNKNOWN_PROPERTY,
         ""},
        {BOTON,
         PROPS,
         "Get",
         {std::string(PROPS), std::string("Name")},
         DBUS_ERROR_UNKNOWN_PROPERTY,
         ""},
        {BOTON,
         PROPS,
         "Set",
         {std::string(ACC), std::string("Name"), VarS{"x"}},
         DBUS_ERROR_PROPERTY_READ_ONLY,
         ""},
        {APP,
         PROPS,
         "Set",
         {std::string(APLIC), std::string("Id"), VarS{"12"}},
         DBUS_ERROR_INVALID_ARGS,
         ""},

        // Arguments of the wrong types or count.
        {BOTON, PROPS, "Get", {std::string(ACC)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, PROPS, "Get", {1, 2}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON,
         PROPS,
         "Get",
         {std::string(ACC), std::string("Name"), std::string("de más")},
         DBUS_ERROR_INVALID_ARGS,
         ""},
        {BOTON, PROPS, "GetAll", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP,
         PROPS,
         "Set",
         {std::string(APLIC), std::string("Id"), std::int32_t(12)},
         DBUS_ERROR_INVALID_ARGS,
         ""},
        {APP, ACC, "GetChildAtIndex", {std::string("0")}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {std::uint32_t(0)}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {0, 0}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, ACC, "GetRole", {std::int32_t(1)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, COMP, "Contains", {1, 1}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, COMP, "Contains", {1, 1, std::int32_t(0)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, COMP, "GetExtents", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, ACCION, "DoAction", {}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, ACCION, "DoAction", {std::string("click")}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, ACCION, "GetActions", {true}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, APLIC, "GetLocale", {}, DBUS_ERROR_INVALID_ARGS, ""},

        // Child indexes out of range.
        {APP, ACC, "GetChildAtIndex", {std::int32_t(1)}, DBUS_ERROR_INVALID_ARGS, ""},
        {APP, ACC, "GetChildAtIndex", {std::int32_t(-1)}, DBUS_ERROR_INVALID_ARGS, ""},
        {BOTON, ACC, "GetChildAtIndex", {std::int32_t(0)}, DBUS_ERROR_INVALID_ARGS, ""},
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
    const ServedTree arbol = arbol_fijo();
    AppObject app;
    app.bus = ":1.3";
    std::vector<Event> vistos;
    const EventSink sink = [&](Event e) { vistos.push_back(std::move(e)); };
    for (const Caso& c : casos) {
        for (const bool sin_respuesta : {false, true}) {
            const std::string que = std::string(c.ruta) + " " + (c.iface ? c.iface : "(ninguna)") +
                                    "." + c.metodo + (sin_respuesta ? " sin respuesta" : "");
            DBusMessage* m = llamada(c.ruta, c.iface, c.metodo, c.args);
            dbus_message_set_no_reply(m, sin_respuesta);
            const Resultado r = responder_a(m, arbol, app, sink);
            dbus_message_unref(m);
            EXPECT_EQ(r.error, c.espera) << que;
            if (*c.espera == '\0') {
                EXPECT_EQ(r.firma, c.firma) << que;
            }
            EXPECT_EQ(r.en_respuesta_a, 41u) << que;
        }
    }
    // Set Id took (twice, with and without a reply); Get reads it back.
    EXPECT_EQ(app.id, 12);
    // Only the valid DoAction(0) and GrabFocus asked for anything, both on the button.
    const std::vector<Event> esperados = {
        ActionRequested{1001, Action::Focus, std::nullopt},
        ActionRequested{1001, Action::Focus, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
        ActionRequested{1001, Action::Click, std::nullopt},
    };
    EXPECT_EQ(vistos, esperados);
}

TEST(AtspiMessages, ErrorsNameWhatWasWrongInSpanish) {
    const ServedTree arbol = arbol_fijo();
    AppObject app;
    DBusMessage* m = llamada(APP, ACC, "GetChildAtIndex", {std::string("0")});
    DBusMessage* r = answer(m, arbol, app, nullptr);
    ASSERT_NE(r, nullptr);
    const char* texto = nullptr;
    ASSERT_TRUE(dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &texto, DBUS_TYPE_INVALID));
    EXPECT_STREQ(texto, "argumentos inválidos: GetChildAtIndex espera «i» y recibió «s»");
    dbus_message_unref(r);
    dbus_message_unref(m);
}

namespace {

constexpr const char* DUENO = ":1.5";

// A PropertiesChanged signal as a sender would write it: the changed properties come as an
// a{sv} of booleans unless the case writes other types.
DBusMessage* senal(const char* remitente, const char* ruta, const char* iface,
                   void (*cambios)(DBusMessageIter*)) {
    DBusMessage* m =
        dbus_message_new_signal(ruta, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    if (remitente) dbus_message_set_sender(m, remitente);
    DBusMessageIter it, arr;
    dbus_message_iter_init_append(m, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
    cambios(&it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
    dbus_message_iter_close_container(&it, &arr);
    return m;
}

template <class K, int TK, class V, int TV>
void diccionario(DBusMessageIter* it, const char* firma, K k, V v, const char* firma_v = nullptr) {
    DBusMessageIter arr, e, var;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, firma, &arr);
    dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
    dbus_message_iter_append_basic(&e, TK, &k);
    if (firma_v) {
        dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, firma_v, &var);
        dbus_message_iter_append_basic(&var, TV, &v);
        dbus_message_iter_close_container(&e, &var);
    } else {
        dbus_message_iter_append_basic(&e, TV, &v);
    }
    dbus_message_iter_close_container(&arr, &e);
    dbus_message_iter_close_container(it, &arr);
}

void encendido(DBusMessageIter* it) {
    diccionario<const char*, DBUS_TYPE_STRING, dbus_bool_t, DBUS_TYPE_BOOLEAN>(
        it, "{sv}", "IsEnabled", true, "b");
}
void lector_encendido(DBusMessageIter* it) {
    diccionario<const char*, DBUS_TYPE_STRING, dbus_bool_t, DBUS_TYPE_BOOLEAN>(
        it, "{sv}", "ScreenReaderEnabled", true, "b");
}
void texto_por_booleano(DBusMessageIter* it) {  // a{ss} {"IsEnabled": "x"}
    diccionario<const char*, DBUS_TYPE_STRING, const char*, DBUS_TYPE_STRING>(it, "{ss}",
                                                                              "IsEnabled", "x");
}
void entero_por_clave(DBusMessageIter* it) {  // a{ib} {1: true}
    diccionario<dbus_int32_t, DBUS_TYPE_INT32, dbus_bool_t, DBUS_TYPE_BOOLEAN>(it, "{ib}", 1, true);
}
void variante_de_texto(DBusMessageIter* it) {  // a{sv} {"IsEnabled": <"x">}
    diccionario<const char*, DBUS_TYPE_STRING, const char*, DBUS_TYPE_STRING>(
        it, "{sv}", "IsEnabled", "x", "s");
}
void variante_de_entero(DBusMessageIter* it) {  // a{sv} {"ScreenReaderEnabled": <1>}
    diccionario<const char*, DBUS_TYPE_STRING, dbus_int32_t, DBUS_TYPE_INT32>(
        it, "{sv}", "ScreenReaderEnabled", 1, "i");
}
void texto_suelto(DBusMessageIter* it) {  // s instead of a{sv}
    const char* s = "IsEnabled";
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}
void otra_clave(DBusMessageIter* it) {  // a{sv} {"Otra": <"x">}: nothing we read
    diccionario<const char*, DBUS_TYPE_STRING, const char*, DBUS_TYPE_STRING>(it, "{sv}", "Otra",
                                                                              "x", "s");
}

}  // namespace

TEST(AtspiMessages, OnlyTheOwnerOfTheAccessibilityBusMovesTheSwitchAndOnlyWithBooleans) {
    struct Caso {
        const char* nombre;
        const char* remitente;
        const char* ruta;
        const char* iface;
        void (*cambios)(DBusMessageIter*);
        bool tomada;
        bool habilitado, lector;
    };
    const char* BUS = "/org/a11y/bus";
    const char* ST = "org.a11y.Status";
    const Caso casos[] = {
        {"del dueño", DUENO, BUS, ST, encendido, true, true, false},
        {"lector, del dueño", DUENO, BUS, ST, lector_encendido, true, false, true},
        {"del demonio del bus", "org.freedesktop.DBus", BUS, ST, encendido, true, true, false},
        {"de otro cliente", ":1.66", BUS, ST, encendido, false, false, false},
        {"sin remitente", nullptr, BUS, ST, encendido, false, false, false},
        {"del nombre conocido, no del dueño", "org.a11y.Bus", BUS, ST, encendido, false, false,
         false},
        {"a{ss}", DUENO, BUS, ST, texto_por_booleano, false, false, false},
        {"a{ib}", DUENO, BUS, ST, entero_por_clave, false, false, false},
        {"a{ss} de otro", ":1.66", BUS, ST, texto_por_booleano, false, false, false},
        {"variante de texto", DUENO, BUS, ST, variante_de_texto, false, false, false},
        {"variante de entero", DUENO, BUS, ST, variante_de_entero, false, false, false},
        {"un texto suelto", DUENO, BUS, ST, texto_suelto, false, false, false},
        {"otra clave", DUENO, BUS, ST, otra_clave, true, false, false},
        {"otra ruta", DUENO, "/org/a11y/otro", ST, encendido, false, false, false},
        {"otra interfaz", DUENO, BUS, "org.a11y.Otra", encendido, false, false, false},
    };
    for (const Caso& c : casos) {
        A11ySwitch s;
        s.owner = DUENO;
        DBusMessage* m = senal(c.remitente, c.ruta, c.iface, c.cambios);
        EXPECT_EQ(filter_session(m, s), c.tomada) << c.nombre;
        EXPECT_EQ(s.enabled, c.habilitado) << c.nombre;
        EXPECT_EQ(s.screen_reader, c.lector) << c.nombre;
        dbus_message_unref(m);
    }

    // Nobody owns the bus: no client is taken for its owner.
    A11ySwitch sin_dueno;
    DBusMessage* m = senal(":1.66", BUS, ST, encendido);
    EXPECT_FALSE(filter_session(m, sin_dueno));
    EXPECT_FALSE(sin_dueno.wanted());
    dbus_message_unref(m);
}

TEST(AtspiMessages, TheDaemonTellsWhoOwnsTheAccessibilityBus) {
    struct Caso {
        const char* nombre;
        const char* remitente;
        const char* firma;  // "sss" or a wrong one
        const char* bus;
        bool tomada;
    };
    const Caso casos[] = {
        {"del demonio", "org.freedesktop.DBus", "sss", "org.a11y.Bus", true},
        {"de otro cliente", ":1.66", "sss", "org.a11y.Bus", false},
        {"de otro nombre", "org.freedesktop.DBus", "sss", "org.otro", false},
        {"con dos textos", "org.freedesktop.DBus", "ss", "org.a11y.Bus", false},
        {"con enteros", "org.freedesktop.DBus", "sii", "org.a11y.Bus", false},
    };
    for (const Caso& c : casos) {
        DBusMessage* m = dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                 "NameOwnerChanged");
        dbus_message_set_sender(m, c.remitente);
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        const char *antes = DUENO, *ahora = ":1.9";
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &c.bus);
        if (std::string_view(c.firma) == "sii") {
            dbus_int32_t a = 1, b = 2;
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &a);
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &b);
        } else {
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &antes);
            if (std::string_view(c.firma) == "sss")
                dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ahora);
        }
        A11ySwitch s;
        s.owner = DUENO;
        EXPECT_EQ(filter_session(m, s), c.tomada) << c.nombre;
        EXPECT_EQ(s.owner, c.tomada ? ":1.9" : DUENO) << c.nombre;
        EXPECT_EQ(s.recheck, c.tomada) << c.nombre;
        dbus_message_unref(m);
    }
}

TEST(AtspiMessages, OnlyAReplyOfTheExpectedSignatureIsAnAnswer) {
    DBusMessage* llamada_ = dbus_message_new_method_call(":1.1", "/", "a.b", "C");
    dbus_message_set_serial(llamada_, 3);
    DBusMessage* error = dbus_message_new_error(llamada_, DBUS_ERROR_FAILED, "unix:path=/tmp/x");
    DBusMessage* bien = dbus_message_new_method_return(llamada_);
    const char* dir = "unix:path=/tmp/x";
    dbus_message_append_args(bien, DBUS_TYPE_STRING, &dir, DBUS_TYPE_INVALID);
    EXPECT_FALSE(is_reply(nullptr, "s"));
    EXPECT_FALSE(is_reply(error, "s"));  // an error carries its text as a string too
    EXPECT_TRUE(is_reply(bien, "s"));
    EXPECT_FALSE(is_reply(bien, "a{sv}"));
    for (DBusMessage* m : {llamada_, error, bien}) dbus_message_unref(m);
}
