// The objects the bridge puts on the accessibility bus: the application object and one
// object per node, with the Accessible, Component, Action and Application interfaces and
// their properties, and the cache. One table declares every method with its signatures; one
// dispatcher checks each call against it and answers every call, with a reply or an error.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform_a11y/atspi_bus.hpp"

namespace platform::a11y::atspi {

namespace {

// The interface names as the bus carries them; the dispatcher, GetInterfaces and the Get, GetAll
// and Set handlers compare them byte for byte with what a client sent.
constexpr const char* I_ACCESSIBLE = "org.a11y.atspi.Accessible";
constexpr const char* I_COMPONENT = "org.a11y.atspi.Component";
constexpr const char* I_ACTION = "org.a11y.atspi.Action";
constexpr const char* I_APPLICATION = "org.a11y.atspi.Application";
constexpr const char* I_PROPERTIES = "org.freedesktop.DBus.Properties";
constexpr const char* I_CACHE = "org.a11y.atspi.Cache";
// The reference given when there is no object to name, as GetAccessibleAtPoint does when no node
// lies under the point.
constexpr const char* RUTA_NULA = "/org/a11y/atspi/null";

// D-Bus refuses strings that are not UTF-8: each bad byte becomes U+FFFD.
std::string utf8(std::string_view s) {
    // Each byte either copies through or becomes the three bytes of U+FFFD, so the output is at
    // least as long as the input; the reserve covers the common all-valid case.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0, min = 0;
        // ASCII bytes need no check and are copied one by one.
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // The lead byte decides how many continuation bytes follow (1, 2 or 3) and min is the
        // smallest code point that needs that many, so an overlong form fails later: C0 80 decodes
        // to 0, which is below 0x80, and is replaced. A byte that matches none of the patterns
        // leaves n at 0 and is refused.
        if ((c >> 5) == 0x6) {
            n = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c >> 4) == 0xE) {
            n = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c >> 3) == 0x1E) {
            n = 3, cp = c & 0x07, min = 0x10000;
        }
        // All n continuation bytes must lie inside the string; a lead byte too near the end fails
        // here instead of reading past it.
        bool ok = n > 0 && i + n < s.size();
        for (std::size_t k = 1; ok && k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b >> 6) != 0x2) ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Refuses overlong forms, code points above U+10FFFF and the surrogate range, none of
        // which D-Bus accepts.
        ok = ok && cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (ok) {
            out.append(s.substr(i, n + 1));
            i += n + 1;
        } else {
            // Only the lead byte is replaced and the scan resumes at the next byte, so a valid
            // sequence right after a broken one survives and each stray continuation byte becomes
            // its own U+FFFD.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Copied into libdbus's own integer type so the pointer handed to append_basic points at exactly
// the width the type code declares.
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
    // The first of these variables that is set and non-empty wins, in this order; with all of them
    // unset or empty the answer is "C".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v) return v;
    return "C";
}

struct Interfaz;

// One call, the object it is made on and what answering it needs.
struct Llamada {
    // The call being answered; argumentos and the Set handler read its arguments from it.
    DBusMessage* msg;
    NodeId id;
    const Node* nodo;  // null for the application object
    const Arbol& arbol;
    Aplicacion& app;
    const EventSink& sink;
    std::span<const Interfaz* const> interfaces;  // the object's

    // Builds the (so) reference to another node of this application: the application's bus name
    // and that node's object path.
    void ref_de(DBusMessageIter* it, NodeId otro) const {
        poner_ref(it, app.bus, object_path(otro));
    }
    bool aplicacion() const { return id == APPLICATION; }
    // Assumes nodo is set for every node object, which objeto guarantees by refusing ids the tree
    // does not hold.
    std::string nombre() const {
        if (aplicacion()) return app.nombre;
        return nodo->label.value_or("");
    }
};

// A call answered with one of D-Bus's errors instead of a reply.
struct Fallo {
    // nombre is the D-Bus error name and texto its message; responder turns them into the error
    // reply after dropping whatever the handler had appended.
    const char* nombre;
    std::string texto;
};

using Resultado = std::optional<Fallo>;
// The empty Resultado: the handler answered, and what it appended is then checked against the
// method's declared reply signature.
constexpr Resultado BIEN = std::nullopt;

// The answer to one method: its arguments match the declared signature when it runs, and
// what it appends to the reply must match the declared one.
using Manejador = Resultado (*)(const Llamada&, DBusMessageIter* salida);

struct Metodo {
    std::string_view nombre;
    const char* entrada;  // the declared signature of the arguments
    const char* salida;   // and of the reply
    // Runs only after responder has matched the call's signature to entrada, so it may read its
    // arguments without checking their types.
    Manejador manejar;
};

// Writes one property's value (the variant's content) of an interface.
using Escritor = void (*)(const Llamada&, std::string_view prop, DBusMessageIter* v);

// The signature poner_valor opens the variant with; the interface's writer must append exactly one
// value of that type.
struct Propiedad {
    std::string_view nombre;
    const char* firma;
};

// escribir is reached only through a declared property, so it may be null only where propiedades
// is empty, as for COMPONENTE, CACHE and PROPIEDADES.
struct Interfaz {
    std::string_view nombre;
    std::span<const Metodo> metodos;
    std::span<const Propiedad> propiedades;
    Escritor escribir;
};

// The node's rectangle in the coordinates asked for: 0 the screen, 1 the window, 2 the parent.
struct Caja {
    // The all-zero box holds no point, which is what caja answers for a node it cannot place.
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// Worked example: bounds (10.4, 20.6)-(110.5, 70) give x 10, y 21, w 100, h 49; with tipo 0 and an
// origin of (300, 200) x and y become 310 and 221.
Caja caja(const Llamada& c, NodeId id, std::uint32_t tipo) {
    const Node* n = c.arbol.nodo(id);
    // The window without a rectangle of its own covers its content's.
    if (n && !n->bounds && n->role == Role::Window && !n->children.empty())
        n = c.arbol.nodo(n->children.front());
    // An unknown id, or a node without a rectangle, yields the zero box, so Contains is false and
    // point lookups skip it.
    if (!n || !n->bounds) return {};
    const Rect& r = *n->bounds;
    // Width and height are rounded from the unrounded difference, not from the rounded corners, so
    // they can differ by one from x1 minus x0 after rounding.
    Caja k{std::int32_t(std::lround(r.x0)), std::int32_t(std::lround(r.y0)),
           std::int32_t(std::lround(r.x1 - r.x0)), std::int32_t(std::lround(r.y1 - r.y0))};
    const TreeUpdate* t = c.arbol.tree();
    // tipo 0 adds the tree's origin when a tree is held; 2 subtracts the parent's rounded top-left
    // corner; 1 and every other value leave the tree's own coordinates.
    if (tipo == 0 && t) {
        k.x += t->origin_x;
        k.y += t->origin_y;
    } else if (tipo == 2) {
        // A parent with no node or no rectangle leaves the box as it is.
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
    // Half-open: a box at x 10 with w 100 holds x 10 through 109, not 110, so neighbours that
    // touch never both claim a point.
    return x >= k.x && y >= k.y && x < k.x + k.w && y < k.y + k.h;
}

// The deepest node under the point inside id's subtree, later siblings first, as they are
// drawn over the earlier ones.
std::optional<NodeId> en_punto(const Llamada& c, NodeId id, std::int32_t x, std::int32_t y,
                               std::uint32_t tipo) {
    // Depth first, last child first: a child beats its parent and a later sibling beats an earlier
    // one.
    const auto hijos = c.arbol.hijos(id);
    for (auto it = hijos.rbegin(); it != hijos.rend(); ++it)
        if (auto h = en_punto(c, *it, x, y, tipo)) return h;
    // The application object has no box of its own and is never the answer; a point outside every
    // node gives nullopt.
    if (id != APPLICATION && dentro(caja(c, id, tipo), x, y)) return id;
    return std::nullopt;
}

// Reads the arguments of a call whose signature has been checked already.
template <class... T>
void argumentos(const Llamada& c, T... args) {
    // The result is unused because responder has already matched the signature; an argument that
    // were not read would keep the value its caller initialised it with.
    [[maybe_unused]] const bool ok =
        dbus_message_get_args(c.msg, nullptr, args..., DBUS_TYPE_INVALID);
}

// --- Accessible -------------------------------------------------------------------------

std::uint32_t rol(const Llamada& c) {
    // Nodes map their role through role_of; the application has no node, so its role is fixed
    // here.
    return c.aplicacion() ? 75 /* application */ : role_of(c.nodo->role);
}

std::string_view nombre_rol(const Llamada& c) {
    return c.aplicacion() ? "application" : role_name(c.nodo->role);
}

// Indexes count only the children the tree holds, the same list GetChildren and ChildCount use.
Resultado hijo_en(const Llamada& c, DBusMessageIter* r) {
    dbus_int32_t i = 0;
    argumentos(c, DBUS_TYPE_INT32, &i);
    const auto hijos = c.arbol.hijos(c.id);
    // The negative test comes first so that -1 is refused instead of wrapping to a huge size_t.
    if (i < 0 || std::size_t(i) >= hijos.size())
        return Fallo{DBUS_ERROR_INVALID_ARGS, "índice de hijo fuera de rango"};
    c.ref_de(r, hijos[std::size_t(i)]);
    return BIEN;
}

Resultado hijos(const Llamada& c, DBusMessageIter* r) {
    DBusMessageIter arr;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "(so)", &arr);
    // Children in the tree's order, each as a (so) reference.
    for (NodeId h : c.arbol.hijos(c.id)) c.ref_de(&arr, h);
    dbus_message_iter_close_container(r, &arr);
    return BIEN;
}

Resultado indice_en_padre(const Llamada& c, DBusMessageIter* r) {
    // -1 for the application and for a node with no parent. A root's parent is the application,
    // whose only child is that root, so the root answers 0. The loop does not stop early: an id
    // listed twice reports its last position.
    std::int32_t i = -1;
    if (const auto p = c.aplicacion() ? std::nullopt : c.arbol.padre(c.id)) {
        const auto hermanos = c.arbol.hijos(*p);
        for (std::size_t k = 0; k < hermanos.size(); ++k)
            if (hermanos[k] == c.id) i = std::int32_t(k);
    }
    poner_i32(r, i);
    return BIEN;
}

// An empty array of the given element type.
template <const char* ELEMENTO>
Resultado vacio(const Llamada&, DBusMessageIter* r) {
    DBusMessageIter arr;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, ELEMENTO, &arr);
    dbus_message_iter_close_container(r, &arr);
    return BIEN;
}
// Element signatures for vacio; the reply it builds must equal the out signature declared in the
// tables below.
constexpr char RELACIONES[] = "(ua(so))";
constexpr char ATRIBUTOS[] = "{ss}";
// The cache's items: clients then ask for what they need, and the events keep current what
// they keep.
constexpr char ITEMS_CACHE[] = "((so)(so)(so)iiassusau)";

Resultado obtener_rol(const Llamada& c, DBusMessageIter* r) {
    poner_u32(r, rol(c));
    return BIEN;
}

Resultado obtener_nombre_rol(const Llamada& c, DBusMessageIter* r) {
    poner_texto(r, nombre_rol(c));
    return BIEN;
}

// The application object has no node and answers an empty state set; a node's focused state comes
// from the tree's focus matching its id.
Resultado obtener_estado(const Llamada& c, DBusMessageIter* r) {
    StateSet s{0, 0};
    if (c.nodo) {
        const TreeUpdate* t = c.arbol.tree();
        s = states_of(*c.nodo, t && t->focus == c.id);
    }
    DBusMessageIter arr;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "u", &arr);
    // The set is two 32-bit words, written in order.
    poner_u32(&arr, s[0]);
    poner_u32(&arr, s[1]);
    dbus_message_iter_close_container(r, &arr);
    return BIEN;
}

Resultado obtener_aplicacion(const Llamada& c, DBusMessageIter* r) {
    c.ref_de(r, APPLICATION);
    return BIEN;
}

// Lists the object's own interfaces, so a node without a click action does not claim Action.
Resultado obtener_interfaces(const Llamada& c, DBusMessageIter* r) {
    DBusMessageIter arr;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "s", &arr);
    // The AT-SPI interfaces only: properties come with every object.
    for (const Interfaz* i : c.interfaces)
        if (i->nombre != I_PROPERTIES) poner_texto(&arr, i->nombre);
    dbus_message_iter_close_container(r, &arr);
    return BIEN;
}

// Called only with names from PROPS_ACCESIBLE, so the final branch covers exactly AccessibleId and
// HelpText.
void propiedad_accesible(const Llamada& c, std::string_view prop, DBusMessageIter* v) {
    if (prop == "Name") {
        poner_texto(v, c.nombre());
    } else if (prop == "Description") {
        poner_texto(v, c.nodo ? c.nodo->description.value_or("") : "");
    } else if (prop == "Parent") {
        // The application's parent is the desktop object whose bus and path Aplicacion holds; a
        // node's is its tree parent, and a node without one recorded also points at the
        // application.
        if (c.aplicacion()) {
            poner_ref(v, c.app.escritorio_bus, c.app.escritorio_ruta);
        } else {
            c.ref_de(v, c.arbol.padre(c.id).value_or(APPLICATION));
        }
    } else if (prop == "ChildCount") {
        // Counts only children the tree holds, matching GetChildAtIndex.
        poner_i32(v, std::int32_t(c.arbol.hijos(c.id).size()));
    } else if (prop == "Locale") {
        poner_texto(v, locale());
    } else {  // AccessibleId, HelpText
        poner_texto(v, "");
    }
}

// Exact, case-sensitive names; an empty entrada means the call takes no arguments.
// GetLocalizedRoleName answers the same text as GetRoleName.
constexpr Metodo METODOS_ACCESIBLE[] = {
    {"GetChildAtIndex", "i", "(so)", hijo_en},
    {"GetChildren", "", "a(so)", hijos},
    {"GetIndexInParent", "", "i", indice_en_padre},
    {"GetRelationSet", "", "a(ua(so))", vacio<RELACIONES>},
    {"GetRole", "", "u", obtener_rol},
    {"GetRoleName", "", "s", obtener_nombre_rol},
    {"GetLocalizedRoleName", "", "s", obtener_nombre_rol},
    {"GetState", "", "au", obtener_estado},
    {"GetAttributes", "", "a{ss}", vacio<ATRIBUTOS>},
    {"GetApplication", "", "(so)", obtener_aplicacion},
    {"GetInterfaces", "", "as", obtener_interfaces},
};
// The order here is the order of GetAll's reply.
constexpr Propiedad PROPS_ACCESIBLE[] = {
    {"Name", "s"},   {"Description", "s"},  {"Parent", "(so)"}, {"ChildCount", "i"},
    {"Locale", "s"}, {"AccessibleId", "s"}, {"HelpText", "s"},
};

// --- Component --------------------------------------------------------------------------

Resultado contiene(const Llamada& c, DBusMessageIter* r) {
    // Reads x, y and the coordinate kind, then tests the point against the box in those
    // coordinates.
    dbus_int32_t x = 0, y = 0;
    dbus_uint32_t tipo = 0;
    argumentos(c, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &tipo);
    poner_bool(r, dentro(caja(c, c.id, tipo), x, y));
    return BIEN;
}

Resultado en_el_punto(const Llamada& c, DBusMessageIter* r) {
    dbus_int32_t x = 0, y = 0;
    dbus_uint32_t tipo = 0;
    argumentos(c, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &tipo);
    // A node under the point is named by its own path; none gives the null path on this
    // application's bus.
    if (const auto n = en_punto(c, c.id, x, y, tipo)) {
        c.ref_de(r, *n);
    } else {
        poner_ref(r, c.app.bus, RUTA_NULA);
    }
    return BIEN;
}

Resultado extension(const Llamada& c, DBusMessageIter* r) {
    dbus_uint32_t tipo = 0;
    argumentos(c, DBUS_TYPE_UINT32, &tipo);
    const Caja k = caja(c, c.id, tipo);
    DBusMessageIter s;
    dbus_message_iter_open_container(r, DBUS_TYPE_STRUCT, nullptr, &s);
    // The struct's four fields go in x, y, width, height order, as (iiii) declares.
    for (std::int32_t v : {k.x, k.y, k.w, k.h}) poner_i32(&s, v);
    dbus_message_iter_close_container(r, &s);
    return BIEN;
}

Resultado posicion(const Llamada& c, DBusMessageIter* r) {
    dbus_uint32_t tipo = 0;
    argumentos(c, DBUS_TYPE_UINT32, &tipo);
    const Caja k = caja(c, c.id, tipo);
    poner_i32(r, k.x);
    poner_i32(r, k.y);
    return BIEN;
}

Resultado tamano(const Llamada& c, DBusMessageIter* r) {
    // Takes no coordinate kind: width and height come out the same for every tipo.
    const Caja k = caja(c, c.id, 1);
    poner_i32(r, k.w);
    poner_i32(r, k.h);
    return BIEN;
}

Resultado capa(const Llamada& c, DBusMessageIter* r) {
    // Component is offered only on node objects, so nodo is set here.
    poner_u32(r, c.nodo->role == Role::Window ? 7 /* window */ : 3 /* widget */);
    return BIEN;
}

Resultado orden_z(const Llamada&, DBusMessageIter* r) {
    dbus_int16_t z = 0;
    dbus_message_iter_append_basic(r, DBUS_TYPE_INT16, &z);
    return BIEN;
}

Resultado alfa(const Llamada&, DBusMessageIter* r) {
    double a = 1.0;
    dbus_message_iter_append_basic(r, DBUS_TYPE_DOUBLE, &a);
    return BIEN;
}

Resultado tomar_foco(const Llamada& c, DBusMessageIter* r) {
    // The runtime moves its focus there, or clears it when the node takes none.
    if (c.sink) c.sink(ActionRequested{c.id, Action::Focus, std::nullopt});
    // Reports the node's own focus flag, not whether focus actually moved; the request goes out
    // first, only when a sink is set.
    poner_bool(r, c.nodo->focus);
    return BIEN;
}

// The program places its own window and scrolls its own views.
Resultado rehusar(const Llamada&, DBusMessageIter* r) {
    // Answers false without an error, so the client learns the request was not carried out.
    poner_bool(r, false);
    return BIEN;
}

constexpr Metodo METODOS_COMPONENTE[] = {
    {"Contains", "iiu", "b", contiene},
    {"GetAccessibleAtPoint", "iiu", "(so)", en_el_punto},
    {"GetExtents", "u", "(iiii)", extension},
    {"GetPosition", "u", "ii", posicion},
    {"GetSize", "", "ii", tamano},
    {"GetLayer", "", "u", capa},
    {"GetMDIZOrder", "", "n", orden_z},
    {"GrabFocus", "", "b", tomar_foco},
    {"GetAlpha", "", "d", alfa},
    {"SetExtents", "iiiiu", "b", rehusar},
    {"SetPosition", "iiu", "b", rehusar},
    {"SetSize", "ii", "b", rehusar},
    {"ScrollTo", "u", "b", rehusar},
    {"ScrollToPoint", "uii", "b", rehusar},
};

// --- Action -----------------------------------------------------------------------------

Resultado acciones(const Llamada&, DBusMessageIter* r) {
    DBusMessageIter arr, s;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "(sss)", &arr);
    dbus_message_iter_open_container(&arr, DBUS_TYPE_STRUCT, nullptr, &s);
    // One action named click, with empty description and key binding; index 0 is the only valid
    // one.
    for (const char* t : {"click", "", ""}) poner_texto(&s, t);
    dbus_message_iter_close_container(&arr, &s);
    dbus_message_iter_close_container(r, &arr);
    return BIEN;
}

// Every Action method that takes an index reads it through here.
dbus_int32_t accion_pedida(const Llamada& c) {
    dbus_int32_t i = 0;
    argumentos(c, DBUS_TYPE_INT32, &i);
    return i;
}

Resultado hacer_accion(const Llamada& c, DBusMessageIter* r) {
    const auto i = accion_pedida(c);
    // Only index 0 fires the click and returns true; any other index returns false with no error.
    if (i == 0 && c.sink) c.sink(ActionRequested{c.id, Action::Click, std::nullopt});
    poner_bool(r, i == 0);
    return BIEN;
}

Resultado nombre_accion(const Llamada& c, DBusMessageIter* r) {
    poner_texto(r, accion_pedida(c) == 0 ? "click" : "");
    return BIEN;
}

Resultado texto_vacio(const Llamada&, DBusMessageIter* r) {
    poner_texto(r, "");
    return BIEN;
}

void propiedad_accion(const Llamada&, std::string_view, DBusMessageIter* v) {
    // Writes 1 for any name, since NActions is the only declared property.
    poner_i32(v, 1);  // NActions
}

constexpr Metodo METODOS_ACCION[] = {
    {"GetActions", "", "a(sss)", acciones},    {"DoAction", "i", "b", hacer_accion},
    {"GetName", "i", "s", nombre_accion},      {"GetLocalizedName", "i", "s", nombre_accion},
    {"GetDescription", "i", "s", texto_vacio}, {"GetKeyBinding", "i", "s", texto_vacio},
};
constexpr Propiedad PROPS_ACCION[] = {{"NActions", "i"}};

// --- Application ------------------------------------------------------------------------

Resultado idioma(const Llamada&, DBusMessageIter* r) {
    poner_texto(r, locale());
    return BIEN;
}

void propiedad_aplicacion(const Llamada& c, std::string_view prop, DBusMessageIter* v) {
    if (prop == "AtspiVersion") {
        poner_texto(v, "2.1");
    } else if (prop == "Id") {
        // The value the last accepted Set stored, through escribir_propiedad.
        poner_i32(v, c.app.id);
    } else {  // the tree carries no toolkit name or version
        poner_texto(v, "");
    }
}

// GetLocale's u argument is read by no code; the answer always comes from locale().
constexpr Metodo METODOS_APLICACION[] = {
    {"GetLocale", "u", "s", idioma},
    // No peer-to-peer address: clients stay on the accessibility bus.
    {"GetApplicationBusAddress", "", "s", texto_vacio},
};
constexpr Propiedad PROPS_APLICACION[] = {
    {"ToolkitName", "s"}, {"Version", "s"}, {"AtspiVersion", "s"}, {"Id", "i"}};

// --- Cache ------------------------------------------------------------------------------

constexpr Metodo METODOS_CACHE[] = {
    {"GetItems", "", "a((so)(so)(so)iiassusau)", vacio<ITEMS_CACHE>},
};

// --- Properties -------------------------------------------------------------------------

const Interfaz* interfaz_de(const Llamada& c, std::string_view nombre) {
    // Searches only the called object's interfaces, so Get on Action for a node without a click
    // action fails as an unknown interface.
    for (const Interfaz* i : c.interfaces)
        if (i->nombre == nombre) return i;
    return nullptr;
}

const Propiedad* propiedad_de(const Interfaz& i, std::string_view nombre) {
    for (const Propiedad& p : i.propiedades)
        if (p.nombre == nombre) return &p;
    return nullptr;
}

Fallo sin_interfaz(std::string_view nombre) {
    // The name is passed through utf8 because it came from the client and goes back in an error
    // text.
    return {DBUS_ERROR_UNKNOWN_INTERFACE, "el objeto no tiene la interfaz «" + utf8(nombre) + "»"};
}

Fallo sin_propiedad(std::string_view nombre) {
    return {DBUS_ERROR_UNKNOWN_PROPERTY, "propiedad desconocida: «" + utf8(nombre) + "»"};
}

// The variant is opened with the declared signature and filled by the interface's writer.
void poner_valor(const Llamada& c, const Interfaz& i, const Propiedad& p, DBusMessageIter* it) {
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, p.firma, &v);
    i.escribir(c, p.nombre, &v);
    dbus_message_iter_close_container(it, &v);
}

// The interface is looked up first, so a bad interface name is reported before a bad property
// name.
Resultado leer_propiedad(const Llamada& c, DBusMessageIter* r) {
    const char *iface = nullptr, *prop = nullptr;
    argumentos(c, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop);
    const Interfaz* i = interfaz_de(c, iface);
    if (!i) return sin_interfaz(iface);
    const Propiedad* p = propiedad_de(*i, prop);
    if (!p) return sin_propiedad(prop);
    poner_valor(c, *i, *p, r);
    return BIEN;
}

// One dict entry per declared property in table order; an interface with no properties gives an
// empty array and its writer is never called.
Resultado leer_propiedades(const Llamada& c, DBusMessageIter* r) {
    const char* iface = nullptr;
    argumentos(c, DBUS_TYPE_STRING, &iface);
    const Interfaz* i = interfaz_de(c, iface);
    if (!i) return sin_interfaz(iface);
    DBusMessageIter arr, e;
    dbus_message_iter_open_container(r, DBUS_TYPE_ARRAY, "{sv}", &arr);
    for (const Propiedad& p : i->propiedades) {
        dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
        poner_texto(&e, p.nombre);
        poner_valor(c, *i, p, &e);
        dbus_message_iter_close_container(&arr, &e);
    }
    dbus_message_iter_close_container(r, &arr);
    return BIEN;
}

// Only the registry's Id for the application is writable.
Resultado escribir_propiedad(const Llamada& c, DBusMessageIter*) {
    // Read with iterators because the third argument is a variant; the ssv signature was already
    // checked, so the first two reads find strings.
    DBusMessageIter it, v;
    const char *iface = nullptr, *prop = nullptr;
    dbus_message_iter_init(c.msg, &it);
    dbus_message_iter_get_basic(&it, &iface);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &prop);
    dbus_message_iter_next(&it);
    dbus_message_iter_recurse(&it, &v);
    const Interfaz* i = interfaz_de(c, iface);
    if (!i) return sin_interfaz(iface);
    const Propiedad* p = propiedad_de(*i, prop);
    if (!p) return sin_propiedad(prop);
    // Every known property other than Application.Id is read-only.
    if (i->nombre != I_APPLICATION || p->nombre != "Id")
        return Fallo{DBUS_ERROR_PROPERTY_READ_ONLY, "propiedad de sólo lectura"};
    // The variant must hold an int32; any other content is refused with no change.
    if (dbus_message_iter_get_arg_type(&v) != DBUS_TYPE_INT32)
        return Fallo{DBUS_ERROR_INVALID_ARGS, "Id es un entero de 32 bits (i)"};
    dbus_int32_t id = 0;
    dbus_message_iter_get_basic(&v, &id);
    // Stored on the shared Aplicacion, so later Get calls and its Id property answer the new
    // value.
    c.app.id = id;
    return BIEN;
}

// Set declares an empty reply, so its handler appends nothing.
constexpr Metodo METODOS_PROPIEDADES[] = {
    {"Get", "ss", "v", leer_propiedad},
    {"GetAll", "s", "a{sv}", leer_propiedades},
    {"Set", "ssv", "", escribir_propiedad},
};

// --- The objects ------------------------------------------------------------------------

constexpr Interfaz ACCESIBLE{I_ACCESSIBLE, METODOS_ACCESIBLE, PROPS_ACCESIBLE, propiedad_accesible};
// No properties, so its null writer is never called.
constexpr Interfaz COMPONENTE{I_COMPONENT, METODOS_COMPONENTE, {}, nullptr};
constexpr Interfaz ACCION{I_ACTION, METODOS_ACCION, PROPS_ACCION, propiedad_accion};
constexpr Interfaz APLICACION{I_APPLICATION, METODOS_APLICACION, PROPS_APLICACION,
                              propiedad_aplicacion};
constexpr Interfaz CACHE{I_CACHE, METODOS_CACHE, {}, nullptr};
constexpr Interfaz PROPIEDADES{I_PROPERTIES, METODOS_PROPIEDADES, {}, nullptr};

// In the order in which a call without an interface looks for its method.
constexpr const Interfaz* DE_APLICACION[] = {&ACCESIBLE, &APLICACION, &PROPIEDADES};
// Dispatch walks these in order; Properties comes last so a method without a named interface finds
// the AT-SPI interfaces first.
constexpr const Interfaz* DE_NODO[] = {&ACCESIBLE, &COMPONENTE, &PROPIEDADES};
constexpr const Interfaz* DE_NODO_CON_ACCION[] = {&ACCESIBLE, &COMPONENTE, &ACCION, &PROPIEDADES};
constexpr const Interfaz* DE_CACHE[] = {&CACHE};

// What objeto hands the dispatcher: the node id, the node itself (null for the application and the
// cache) and which interfaces it answers.
struct Objeto {
    NodeId id = APPLICATION;
    const Node* nodo = nullptr;
    std::span<const Interfaz* const> interfaces;
};

// The object a path names, if we have it.
std::optional<Objeto> objeto(std::string_view ruta, const Arbol& arbol) {
    // The cache path is tested before node_of_path, so it never reaches the node lookup.
    if (ruta == RUTA_CACHE) return Objeto{APPLICATION, nullptr, DE_CACHE};
    const auto id = node_of_path(ruta);
    if (!id) return std::nullopt;
    if (*id == APPLICATION) return Objeto{APPLICATION, nullptr, DE_APLICACION};
    const Node* n = arbol.nodo(*id);
    if (!n) return std::nullopt;
    // A node's click flag alone decides whether its object also offers Action.
    if (n->click) return Objeto{*id, n, DE_NODO_CON_ACCION};
    return Objeto{*id, n, DE_NODO};
}

const Metodo* metodo_de(const Interfaz& i, std::string_view nombre) {
    for (const Metodo& m : i.metodos)
        if (m.nombre == nombre) return &m;
    return nullptr;
}

DBusMessage* error(DBusMessage* m, const char* nombre, const std::string& texto) {
    return dbus_message_new_error(m, nombre, texto.c_str());
}

}  // namespace

// The sanitized copy only has to outlive the append call, which writes the string into the
// message.
void poner_texto(DBusMessageIter* it, std::string_view s) {
    const std::string t = utf8(s);
    const char* p = t.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

// Writes an (so) struct: the bus name as text, then the path as an object path.
void poner_ref(DBusMessageIter* it, const std::string& bus, const std::string& ruta) {
    DBusMessageIter s;
    dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
    poner_texto(&s, bus);
    const char* p = ruta.c_str();
    dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
    dbus_message_iter_close_container(it, &s);
}

// The single entry point for calls on the accessibility bus: finds the object, then the method,
// checks the arguments, runs the handler and checks its reply; every path out is a reply or an
// error, except null when no reply message can be made.
DBusMessage* responder(DBusMessage* m, const Arbol& arbol, Aplicacion& app, const EventSink& sink) {
    const char* ruta = dbus_message_get_path(m);
    const char* miembro = dbus_message_get_member(m);
    const char* iface = dbus_message_get_interface(m);
    const auto o = ruta ? objeto(ruta, arbol) : std::nullopt;
    if (!o)
        return error(m, DBUS_ERROR_UNKNOWN_OBJECT, "objeto desconocido: " + utf8(ruta ? ruta : ""));
    const std::string_view nombre = miembro ? miembro : "";

    // A call without an interface goes to the first interface that has the method.
    const Interfaz* interfaz = nullptr;
    const Metodo* metodo = nullptr;
    // With an interface named, only that interface is tried; without one, each in turn until one
    // has the method, so GetSize on a node reaches Component.
    for (const Interfaz* i : o->interfaces) {
        if (iface && i->nombre != iface) continue;
        interfaz = i;
        metodo = metodo_de(*i, nombre);
        if (metodo) break;
    }
    // interfaz is set as soon as a matching interface exists, so a known interface lacking the
    // method falls through to unknown method below.
    if (iface && !interfaz)
        return error(m, DBUS_ERROR_UNKNOWN_INTERFACE,
                     "el objeto no tiene la interfaz «" + utf8(iface) + "»");
    if (!metodo) return error(m, DBUS_ERROR_UNKNOWN_METHOD, "método desconocido: " + utf8(nombre));
    // The error text quotes both signatures, the one declared and the one received.
    if (!dbus_message_has_signature(m, metodo->entrada))
        return error(m, DBUS_ERROR_INVALID_ARGS,
                     std::string("argumentos inválidos: ") + utf8(nombre) + " espera «" +
                         metodo->entrada + "» y recibió «" + utf8(dbus_message_get_signature(m)) +
                         "»");

    DBusMessage* r = dbus_message_new_method_return(m);
    // A null return tells contestar that memory ran out.
    if (!r) return nullptr;
    DBusMessageIter it;
    dbus_message_iter_init_append(r, &it);
    const Llamada c{m, o->id, o->nodo, arbol, app, sink, o->interfaces};
    const Resultado fallo = metodo->manejar(c, &it);
    // The reply is sent only when there is no fault and its signature equals the declared one;
    // otherwise it is dropped.
    if (!fallo && dbus_message_has_signature(r, metodo->salida)) return r;
    dbus_message_unref(r);
    if (fallo) return error(m, fallo->nombre, fallo->texto);
    // Never a reply other than the declared one: a client would misread it.
    return error(m, DBUS_ERROR_FAILED, "respuesta interna mal formada");
}

// Takes ownership of respuesta and releases it on every path.
DBusHandlerResult contestar(DBusConnection* c, DBusMessage* llamada, DBusMessage* respuesta) {
    if (!respuesta) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    // A caller that asked for no reply gets nothing sent, but the call still counts as handled.
    if (!dbus_message_get_no_reply(llamada)) dbus_connection_send(c, respuesta, nullptr);
    dbus_message_unref(respuesta);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// --- The served tree --------------------------------------------------------------------

void Arbol::poner(TreeUpdate t) {
    // Replacing the tree moves its node vector, so every pointer nodo gave out before this stops
    // being valid.
    t_ = std::move(t);
    tiene_ = true;
    // Both indexes are rebuilt from scratch; pos_ maps each id to its slot in t_.nodes, and with a
    // duplicate id the first slot is kept.
    pos_.clear();
    padre_.clear();
    pos_.reserve(t_.nodes.size());
    for (std::size_t i = 0; i < t_.nodes.size(); ++i) pos_.emplace(t_.nodes[i].first, i);
    // The root's parent is the application, recorded first so that a node listing the root as its
    // child cannot replace it.
    if (pos_.count(t_.root)) padre_.emplace(t_.root, APPLICATION);
    // emplace keeps the first parent, so a child listed under two nodes gets the one that comes
    // earlier in the node list.
    for (const auto& [id, n] : t_.nodes)
        for (NodeId h : n.children) padre_.emplace(h, id);
}

// With tiene_ false and pos_ empty, the application has no children and every node lookup fails.
void Arbol::vaciar() {
    t_ = {};
    tiene_ = false;
    pos_.clear();
    padre_.clear();
}

// The pointer stays valid only until the next poner or vaciar.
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
        // The application's only child is the root, and only when the tree holds it.
        if (tiene_ && pos_.count(t_.root)) return {t_.root};
        return {};
    }
    const Node* n = nodo(id);
    if (!n) return {};
    // Only children the tree holds: a client never gets a path that names nothing.
    std::vector<NodeId> out;
    out.reserve(n->children.size());
    // A child id the tree does not hold is skipped, so counts and indexes above all use this
    // filtered list.
    for (NodeId h : n->children)
        if (pos_.count(h)) out.push_back(h);
    return out;
}

}  // namespace platform::a11y::atspi
