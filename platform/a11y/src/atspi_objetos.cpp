// The objects the bridge puts on the accessibility bus: the application object and one
// object per node, with the Accessible, Component, Action and Application interfaces and
// their properties.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "atspi_bus.hpp"

namespace platform::a11y::atspi {

namespace {

constexpr const char* I_ACCESSIBLE = "org.a11y.atspi.Accessible";
constexpr const char* I_COMPONENT = "org.a11y.atspi.Component";
constexpr const char* I_ACTION = "org.a11y.atspi.Action";
constexpr const char* I_APPLICATION = "org.a11y.atspi.Application";
constexpr const char* I_PROPERTIES = "org.freedesktop.DBus.Properties";
constexpr const char* RUTA_NULA = "/org/a11y/atspi/null";

// D-Bus refuses strings that are not UTF-8: each bad byte becomes U+FFFD.
std::string utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0, min = 0;
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        if ((c >> 5) == 0x6) {
            n = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c >> 4) == 0xE) {
            n = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c >> 3) == 0x1E) {
            n = 3, cp = c & 0x07, min = 0x10000;
        }
        bool ok = n > 0 && i + n < s.size();
        for (std::size_t k = 1; ok && k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b >> 6) != 0x2) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        ok = ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (ok) {
            out.append(s.substr(i, n + 1));
            i += n + 1;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void poner_i32(DBusMessageIter* it, std::int32_t v) {
    dbus_int32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
}

void poner_u32(DBusMessageIter* it, std::uint32_t v) {
    dbus_uint32_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
}

void poner_bool(DBusMessageIter* it, bool v) {
    dbus_bool_t x = v;
    dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
}

// Where a node's locale comes from: the program's own environment.
std::string locale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "C";
}

// A reply, made when the first value goes into it; none when nothing was appended.
class Respuesta {
  public:
    explicit Respuesta(DBusMessage* llamada) : llamada_(llamada) {}
    Respuesta(const Respuesta&) = delete;
    Respuesta& operator=(const Respuesta&) = delete;
    ~Respuesta() {
        if (r_) dbus_message_unref(r_);
    }
    DBusMessageIter* it() {
        if (!r_) {
            r_ = dbus_message_new_method_return(llamada_);
            dbus_message_iter_init_append(r_, &it_);
        }
        return &it_;
    }
    DBusMessage* soltar() { return std::exchange(r_, nullptr); }

  private:
    DBusMessage* llamada_;
    DBusMessage* r_ = nullptr;
    DBusMessageIter it_{};
};

// One call, the object it is made on and what answering it needs.
struct Llamada {
    DBusMessage* msg;
    NodeId id;
    const Node* nodo;  // null for the application object
    const Arbol& arbol;
    Aplicacion& app;
    const EventSink& sink;

    void ref_de(DBusMessageIter* it, NodeId otro) const {
        poner_ref(it, app.bus, object_path(otro));
    }
    bool aplicacion() const { return id == APPLICATION; }
    std::string nombre() const {
        if (aplicacion()) return app.nombre;
        return nodo->label.value_or("");
    }
};

DBusMessage* error(DBusMessage* m, const char* nombre, const char* texto) {
    return dbus_message_new_error(m, nombre, texto);
}

DBusMessage* argumentos_malos(DBusMessage* m) {
    return error(m, DBUS_ERROR_INVALID_ARGS, "argumentos inválidos");
}

// The node's rectangle in the coordinates asked for: 0 the screen, 1 the window, 2 the parent.
struct Caja {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

Caja caja(const Llamada& c, NodeId id, std::uint32_t tipo) {
    const Node* n = c.arbol.nodo(id);
    // The window without a rectangle of its own covers its content's.
    if (n && !n->bounds && n->role == Role::Window && !n->children.empty())
        n = c.arbol.nodo(n->children.front());
    if (!n || !n->bounds) return {};
    const Rect& r = *n->bounds;
    Caja k{std::int32_t(std::lround(r.x0)), std::int32_t(std::lround(r.y0)),
           std::int32_t(std::lround(r.x1 - r.x0)), std::int32_t(std::lround(r.y1 - r.y0))};
    const TreeUpdate* t = c.arbol.tree();
    if (tipo == 0 && t) {
        k.x += t->origin_x;
        k.y += t->origin_y;
    } else if (tipo == 2) {
        const auto p = c.arbol.padre(id);
        const Node* pn = p ? c.arbol.nodo(*p) : nullptr;
        if (pn && pn->bounds) {
            k.x -= std::int32_t(std::lround(pn->bounds->x0));
            k.y -= std::int32_t(std::lround(pn->bounds->y0));
        }
    }
    return k;
}

bool dentro(const Caja& k, std::int32_t x, std::int32_t y) {
    return x >= k.x && y >= k.y && x < k.x + k.w && y < k.y + k.h;
}

// The deepest node under the point inside id's subtree, later siblings first, as they are
// drawn over the earlier ones.
std::optional<NodeId> en_punto(const Llamada& c, NodeId id, std::int32_t x, std::int32_t y,
                               std::uint32_t tipo) {
    const auto hijos = c.arbol.hijos(id);
    for (auto it = hijos.rbegin(); it != hijos.rend(); ++it)
        if (auto h = en_punto(c, *it, x, y, tipo)) return h;
    if (id != APPLICATION && dentro(caja(c, id, tipo), x, y)) return id;
    return std::nullopt;
}

// --- Properties -------------------------------------------------------------------------

// Appends one property's value as a variant; false when the object has no such property.
bool poner_propiedad(const Llamada& c, DBusMessageIter* it, std::string_view iface,
                     std::string_view prop) {
    DBusMessageIter v;
    auto abrir = [&](const char* sig) {
        dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, sig, &v);
    };
    auto cerrar = [&] { dbus_message_iter_close_container(it, &v); };
    if (iface == I_ACCESSIBLE) {
        if (prop == "Name") {
            abrir("s");
            poner_texto(&v, c.nombre());
        } else if (prop == "Description") {
            abrir("s");
            poner_texto(&v, c.nodo ? c.nodo->description.value_or("") : "");
        } else if (prop == "Parent") {
            abrir("(so)");
            if (c.aplicacion()) {
                poner_ref(&v, c.app.escritorio_bus, c.app.escritorio_ruta);
            } else {
                c.ref_de(&v, c.arbol.padre(c.id).value_or(APPLICATION));
            }
        } else if (prop == "ChildCount") {
            abrir("i");
            poner_i32(&v, std::int32_t(c.arbol.hijos(c.id).size()));
        } else if (prop == "Locale") {
            abrir("s");
            poner_texto(&v, locale());
        } else if (prop == "AccessibleId" || prop == "HelpText") {
            abrir("s");
            poner_texto(&v, "");
        } else {
            return false;
        }
    } else if (iface == I_APPLICATION && c.aplicacion()) {
        // The tree carries no toolkit name or version.
        if (prop == "ToolkitName" || prop == "Version") {
            abrir("s");
            poner_texto(&v, "");
        } else if (prop == "AtspiVersion") {
            abrir("s");
            poner_texto(&v, "2.1");
        } else if (prop == "Id") {
            abrir("i");
            poner_i32(&v, c.app.id);
        } else {
            return false;
        }
    } else if (iface == I_ACTION && c.nodo && c.nodo->click) {
        if (prop != "NActions") return false;
        abrir("i");
        poner_i32(&v, 1);
    } else {
        return false;
    }
    cerrar();
    return true;
}

constexpr std::string_view PROPS_ACCESSIBLE[] = {"Name",       "Description", "Parent",
                                                 "ChildCount", "Locale",      "AccessibleId"};
constexpr std::string_view PROPS_APPLICATION[] = {"ToolkitName", "Version", "AtspiVersion", "Id"};
constexpr std::string_view PROPS_ACTION[] = {"NActions"};

DBusMessage* propiedades(const Llamada& c, const char* metodo) {
    DBusMessage* m = c.msg;
    if (std::strcmp(metodo, "Get") == 0) {
        const char *iface = nullptr, *prop = nullptr;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop,
                                   DBUS_TYPE_INVALID))
            return argumentos_malos(m);
        DBusMessage* r = dbus_message_new_method_return(m);
        DBusMessageIter it;
        dbus_message_iter_init_append(r, &it);
        if (!poner_propiedad(c, &it, iface, prop)) {
            dbus_message_unref(r);
            return error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "propiedad desconocida");
        }
        return r;
    }
    if (std::strcmp(metodo, "GetAll") == 0) {
        const char* iface = nullptr;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID))
            return argumentos_malos(m);
        DBusMessage* r = dbus_message_new_method_return(m);
        DBusMessageIter it, arr;
        dbus_message_iter_init_append(r, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &arr);
        auto todas = [&](auto& nombres) {
            for (std::string_view p : nombres) {
                DBusMessageIter e;
                dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
                poner_texto(&e, p);
                poner_propiedad(c, &e, iface, p);
                dbus_message_iter_close_container(&arr, &e);
            }
        };
        const std::string_view i = iface;
        if (i == I_ACCESSIBLE) todas(PROPS_ACCESSIBLE);
        if (i == I_APPLICATION && c.aplicacion()) todas(PROPS_APPLICATION);
        if (i == I_ACTION && c.nodo && c.nodo->click) todas(PROPS_ACTION);
        dbus_message_iter_close_container(&it, &arr);
        return r;
    }
    if (std::strcmp(metodo, "Set") == 0) {
        // Only the registry's Id for the application is writable.
        DBusMessageIter it, v;
        const char *iface = nullptr, *prop = nullptr;
        if (!dbus_message_iter_init(m, &it) ||
            dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING)
            return argumentos_malos(m);
        dbus_message_iter_get_basic(&it, &iface);
        dbus_message_iter_next(&it);
        if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return argumentos_malos(m);
        dbus_message_iter_get_basic(&it, &prop);
        dbus_message_iter_next(&it);
        if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return argumentos_malos(m);
        dbus_message_iter_recurse(&it, &v);
        if (c.aplicacion() && std::strcmp(iface, I_APPLICATION) == 0 &&
            std::strcmp(prop, "Id") == 0 && dbus_message_iter_get_arg_type(&v) == DBUS_TYPE_INT32) {
            dbus_int32_t id = 0;
            dbus_message_iter_get_basic(&v, &id);
            c.app.id = id;
            return dbus_message_new_method_return(m);
        }
        return error(m, DBUS_ERROR_PROPERTY_READ_ONLY, "propiedad de sólo lectura");
    }
    return nullptr;
}

// --- Accessible -------------------------------------------------------------------------

std::uint32_t rol(const Llamada& c) {
    return c.aplicacion() ? 75 /* application */ : role_of(c.nodo->role);
}

std::string_view nombre_rol(const Llamada& c) {
    return c.aplicacion() ? "application" : role_name(c.nodo->role);
}

DBusMessage* accesible(const Llamada& c, const char* metodo) {
    DBusMessage* m = c.msg;
    Respuesta r(m);
    const std::string_view f = metodo;
    if (f == "GetChildAtIndex") {
        dbus_int32_t i = 0;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID))
            return argumentos_malos(m);
        const auto hijos = c.arbol.hijos(c.id);
        if (i < 0 || std::size_t(i) >= hijos.size())
            return error(m, DBUS_ERROR_INVALID_ARGS, "índice fuera de rango");
        c.ref_de(r.it(), hijos[std::size_t(i)]);
    } else if (f == "GetChildren") {
        DBusMessageIter arr;
        dbus_message_iter_open_container(r.it(), DBUS_TYPE_ARRAY, "(so)", &arr);
        for (NodeId h : c.arbol.hijos(c.id)) c.ref_de(&arr, h);
        dbus_message_iter_close_container(r.it(), &arr);
    } else if (f == "GetIndexInParent") {
        std::int32_t i = -1;
        if (const auto p = c.aplicacion() ? std::nullopt : c.arbol.padre(c.id)) {
            const auto hermanos = c.arbol.hijos(*p);
            for (std::size_t k = 0; k < hermanos.size(); ++k)
                if (hermanos[k] == c.id) i = std::int32_t(k);
        }
        poner_i32(r.it(), i);
    } else if (f == "GetRelationSet") {
        DBusMessageIter arr;
        dbus_message_iter_open_container(r.it(), DBUS_TYPE_ARRAY, "(ua(so))", &arr);
        dbus_message_iter_close_container(r.it(), &arr);
    } else if (f == "GetRole") {
        poner_u32(r.it(), rol(c));
    } else if (f == "GetRoleName" || f == "GetLocalizedRoleName") {
        poner_texto(r.it(), nombre_rol(c));
    } else if (f == "GetState") {
        StateSet s{0, 0};
        if (c.nodo) {
            const TreeUpdate* t = c.arbol.tree();
            s = states_of(*c.nodo, t && t->focus == c.id);
        }
        DBusMessageIter arr;
        dbus_message_iter_open_container(r.it(), DBUS_TYPE_ARRAY, "u", &arr);
        poner_u32(&arr, s[0]);
        poner_u32(&arr, s[1]);
        dbus_message_iter_close_container(r.it(), &arr);
    } else if (f == "GetAttributes") {
        DBusMessageIter arr;
        dbus_message_iter_open_container(r.it(), DBUS_TYPE_ARRAY, "{ss}", &arr);
        dbus_message_iter_close_container(r.it(), &arr);
    } else if (f == "GetApplication") {
        c.ref_de(r.it(), APPLICATION);
    } else if (f == "GetInterfaces") {
        DBusMessageIter arr;
        dbus_message_iter_open_container(r.it(), DBUS_TYPE_ARRAY, "s", &arr);
        poner_texto(&arr, I_ACCESSIBLE);
        if (c.aplicacion()) {
            poner_texto(&arr, I_APPLICATION);
        } else {
            poner_texto(&arr, I_COMPONENT);
            if (c.nodo->click) poner_texto(&arr, I_ACTION);
        }
        dbus_message_iter_close_container(r.it(), &arr);
    }
    return r.soltar();
}

// --- Component --------------------------------------------------------------------------

DBusMessage* componente(const Llamada& c, const char* metodo) {
    DBusMessage* m = c.msg;
    Respuesta r(m);
    const std::string_view f = metodo;
    if (f == "Contains" || f == "GetAccessibleAtPoint") {
        dbus_int32_t x = 0, y = 0;
        dbus_uint32_t tipo = 0;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                   DBUS_TYPE_UINT32, &tipo, DBUS_TYPE_INVALID))
            return argumentos_malos(m);
        if (f == "Contains") {
            poner_bool(r.it(), dentro(caja(c, c.id, tipo), x, y));
        } else if (const auto n = en_punto(c, c.id, x, y, tipo)) {
            c.ref_de(r.it(), *n);
        } else {
            poner_ref(r.it(), c.app.bus, RUTA_NULA);
        }
    } else if (f == "GetExtents" || f == "GetPosition") {
        dbus_uint32_t tipo = 0;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &tipo, DBUS_TYPE_INVALID))
            return argumentos_malos(m);
        const Caja k = caja(c, c.id, tipo);
        if (f == "GetExtents") {
            DBusMessageIter s;
            dbus_message_iter_open_container(r.it(), DBUS_TYPE_STRUCT, nullptr, &s);
            for (std::int32_t v : {k.x, k.y, k.w, k.h}) poner_i32(&s, v);
            dbus_message_iter_close_container(r.it(), &s);
        } else {
            poner_i32(r.it(), k.x);
            poner_i32(r.it(), k.y);
        }
    } else if (f == "GetSize") {
        const Caja k = caja(c, c.id, 1);
        poner_i32(r.it(), k.w);
        poner_i32(r.it(), k.h);
    } else if (f == "GetLayer") {
        poner_u32(r.it(), c.nodo->role == Role::Window ? 7 /* window */ : 3 /* widget */);
    } else if (f == "GetMDIZOrder") {
        dbus_int16_t z = 0;
        dbus_message_iter_append_basic(r.it(), DBUS_TYPE_INT16, &z);
    } else if (f == "GetAlpha") {
        double a = 1.0;
        dbus_message_iter_append_basic(r.it(), DBUS_TYPE_DOUBLE, &a);
    } else if (f == "GrabFocus") {
        // The runtime moves its focus there, or clears it when the node takes none.
        if (c.sink) c.sink(ActionRequested{c.id, Action::Focus, std::nullopt});
        poner_bool(r.it(), c.nodo->focus);
    } else if (f == "ScrollTo" || f == "ScrollToPoint" || f == "SetExtents" || f == "SetPosition" ||
               f == "SetSize") {
        poner_bool(r.it(), false);
    }
    return r.soltar();
}

// --- Action -----------------------------------------------------------------------------

DBusMessage* accion(const Llamada& c, const char* metodo) {
    DBusMessage* m = c.msg;
    Respuesta r(m);
    const std::string_view f = metodo;
    if (f == "GetActions") {
        DBusMessageIter arr, s;
        dbus_message_iter_open_container(r.it(), DBUS_TYPE_ARRAY, "(sss)", &arr);
        dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &s);
        for (const char* t : {"click", "", ""}) poner_texto(&s, t);
        dbus_message_iter_close_container(&arr, &s);
        dbus_message_iter_close_container(r.it(), &arr);
        return r.soltar();
    }
    dbus_int32_t i = 0;
    if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID))
        return argumentos_malos(m);
    if (f == "DoAction") {
        if (i == 0 && c.sink) c.sink(ActionRequested{c.id, Action::Click, std::nullopt});
        poner_bool(r.it(), i == 0);
    } else if (f == "GetName" || f == "GetLocalizedName") {
        poner_texto(r.it(), i == 0 ? "click" : "");
    } else if (f == "GetDescription" || f == "GetKeyBinding") {
        poner_texto(r.it(), "");
    }
    return r.soltar();
}

// --- Application ------------------------------------------------------------------------

DBusMessage* aplicacion(const Llamada& c, const char* metodo) {
    DBusMessage* m = c.msg;
    const std::string_view f = metodo;
    if (f != "GetLocale" && f != "GetApplicationBusAddress") return nullptr;
    DBusMessage* r = dbus_message_new_method_return(m);
    DBusMessageIter it;
    dbus_message_iter_init_append(r, &it);
    // No peer-to-peer address: clients stay on the accessibility bus.
    poner_texto(&it, f == "GetLocale" ? locale() : "");
    return r;
}

}  // namespace

void poner_texto(DBusMessageIter* it, std::string_view s) {
    const std::string t = utf8(s);
    const char* p = t.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

void poner_ref(DBusMessageIter* it, const std::string& bus, const std::string& ruta) {
    DBusMessageIter s;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
    poner_texto(&s, bus);
    const char* p = ruta.c_str();
    dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
    dbus_message_iter_close_container(it, &s);
}

DBusMessage* responder(DBusMessage* m, const Arbol& arbol, Aplicacion& app, const EventSink& sink) {
    const char* ruta = dbus_message_get_path(m);
    const char* metodo = dbus_message_get_member(m);
    const char* iface = dbus_message_get_interface(m);
    const auto id = ruta ? node_of_path(ruta) : std::nullopt;
    const Node* nodo = id && *id != APPLICATION ? arbol.nodo(*id) : nullptr;
    if (!id || !metodo || (*id != APPLICATION && !nodo))
        return error(m, DBUS_ERROR_UNKNOWN_OBJECT, "objeto desconocido");
    const Llamada c{m, *id, nodo, arbol, app, sink};
    const std::string_view i = iface ? iface : "";
    DBusMessage* r = nullptr;
    // A call without an interface goes to the first interface that has the method.
    if (i == I_PROPERTIES) return propiedades(c, metodo);
    if (i.empty() || i == I_ACCESSIBLE) r = accesible(c, metodo);
    if (!r && nodo && (i.empty() || i == I_COMPONENT)) r = componente(c, metodo);
    if (!r && nodo && nodo->click && (i.empty() || i == I_ACTION)) r = accion(c, metodo);
    if (!r && !nodo && (i.empty() || i == I_APPLICATION)) r = aplicacion(c, metodo);
    if (!r) r = error(m, DBUS_ERROR_UNKNOWN_METHOD, "método desconocido");
    return r;
}

DBusMessage* responder_cache(DBusMessage* m) {
    if (!dbus_message_is_method_call(m, "org.a11y.atspi.Cache", "GetItems"))
        return error(m, DBUS_ERROR_UNKNOWN_METHOD, "método desconocido");
    DBusMessage* r = dbus_message_new_method_return(m);
    DBusMessageIter it, arr;
    dbus_message_iter_init_append(r, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &arr);
    dbus_message_iter_close_container(&it, &arr);
    return r;
}

// --- The served tree --------------------------------------------------------------------

void Arbol::poner(TreeUpdate t) {
    t_ = std::move(t);
    tiene_ = true;
    pos_.clear();
    padre_.clear();
    pos_.reserve(t_.nodes.size());
    for (std::size_t i = 0; i < t_.nodes.size(); ++i) pos_.emplace(t_.nodes[i].first, i);
    if (pos_.count(t_.root)) padre_.emplace(t_.root, APPLICATION);
    for (const auto& [id, n] : t_.nodes)
        for (NodeId h : n.children) padre_.emplace(h, id);
}

void Arbol::vaciar() {
    t_ = {};
    tiene_ = false;
    pos_.clear();
    padre_.clear();
}

const Node* Arbol::nodo(NodeId id) const {
    const auto it = pos_.find(id);
    return it == pos_.end() ? nullptr : &t_.nodes[it->second].second;
}

std::optional<NodeId> Arbol::padre(NodeId id) const {
    const auto it = padre_.find(id);
    if (it == padre_.end()) return std::nullopt;
    return it->second;
}

std::vector<NodeId> Arbol::hijos(NodeId id) const {
    if (id == APPLICATION) {
        if (tiene_ && pos_.count(t_.root)) return {t_.root};
        return {};
    }
    const Node* n = nodo(id);
    if (!n) return {};
    // Only children the tree holds: a client never gets a path that names nothing.
    std::vector<NodeId> out;
    out.reserve(n->children.size());
    for (NodeId h : n->children)
        if (pos_.count(h)) out.push_back(h);
    return out;
}

}  // namespace platform::a11y::atspi
