// The bridge's tables and the events between two trees, without a bus.
#include <gtest/gtest.h>

#include "platform_a11y/atspi.hpp"

using namespace platform::a11y;
using namespace platform::a11y::atspi;

TEST(Atspi, RolesMapToTheirAtspiCounterparts) {
    const std::tuple<Role, std::uint32_t, std::string_view> tabla[] = {
        {Role::Button, 43, "push button"},    {Role::Tab, 37, "page tab"},
        {Role::TabList, 38, "page tab list"}, {Role::Image, 27, "image"},
        {Role::Status, 54, "status bar"},     {Role::Heading, 83, "heading"},
        {Role::TextInput, 79, "entry"},       {Role::MultilineTextInput, 61, "text"},
        {Role::Switch, 62, "toggle button"},  {Role::GenericContainer, 39, "panel"},
        {Role::Window, 23, "frame"},          {Role::Splitter, 50, "separator"},
    };
    for (const auto& [rol, codigo, nombre] : tabla) {
        EXPECT_EQ(role_of(rol), codigo) << nombre;
        EXPECT_EQ(role_name(rol), nombre);
    }
    // Every role has a role of AT-SPI's (1..129 in this desktop's version) and a name.
    for (std::size_t r = 0; r < ROLE_COUNT; ++r) {
        EXPECT_GE(role_of(Role(r)), 1u) << r;
        EXPECT_LE(role_of(Role(r)), 129u) << r;
        EXPECT_FALSE(role_name(Role(r)).empty()) << r;
    }
}

TEST(Atspi, PathsNameNodesOneWayEach) {
    EXPECT_EQ(object_path(APPLICATION), "/org/a11y/atspi/accessible/root");
    EXPECT_EQ(object_path(1000), "/org/a11y/atspi/accessible/1000");
    const std::pair<std::string_view, std::optional<NodeId>> tabla[] = {
        {"/org/a11y/atspi/accessible/root", APPLICATION},
        {"/org/a11y/atspi/accessible/1", 1},
        {"/org/a11y/atspi/accessible/1042", 1042},
        {"/org/a11y/atspi/accessible/01", std::nullopt},
        {"/org/a11y/atspi/accessible/0", std::nullopt},
        {"/org/a11y/atspi/accessible/", std::nullopt},
        {"/org/a11y/atspi/accessible/12x", std::nullopt},
        {"/org/a11y/atspi/accessible/-3", std::nullopt},
        {"/org/a11y/atspi/accessible/99999999999999999999999", std::nullopt},
        {"/org/a11y/atspi/cache", std::nullopt},
        {"/otra/1000", std::nullopt},
    };
    for (const auto& [ruta, id] : tabla) EXPECT_EQ(node_of_path(ruta), id) << ruta;
}

namespace {

Node nodo(Role r) {
    Node n;
    n.role = r;
    n.bounds = Rect{0, 0, 10, 10};
    return n;
}

std::vector<State> estados(const StateSet& s) {
    std::vector<State> out;
    for (std::uint32_t i = 0; i < 64; ++i)
        if ((s[i / 32] >> (i % 32)) & 1u) out.push_back(State(i));
    return out;
}

}  // namespace

TEST(Atspi, StatesFollowTheNode) {
    using S = State;
    struct Caso {
        const char* nombre;
        Node n;
        bool foco;
        std::vector<State> esperado;
    };
    auto con = [](Node n, auto f) {
        f(n);
        return n;
    };
    const Caso casos[] = {
        {"botón", nodo(Role::Button), false, {S::Enabled, S::Sensitive, S::Showing, S::Visible}},
        {"sin caja",
         con(nodo(Role::Label), [](Node& n) { n.bounds.reset(); }),
         false,
         {S::Enabled, S::Sensitive}},
        {"caja vacía",
         con(nodo(Role::Label),
             [](Node& n) {
                 n.bounds = Rect{5, 5, 5, 9};
             }),
         false,
         {S::Enabled, S::Sensitive}},
        {"deshabilitado",
         con(nodo(Role::Button), [](Node& n) { n.disabled = true; }),
         false,
         {S::Showing, S::Visible}},
        {"pestaña elegida",
         con(nodo(Role::Tab), [](Node& n) { n.toggled = true; }),
         false,
         {S::Enabled, S::Selectable, S::Selected, S::Sensitive, S::Showing, S::Visible}},
        {"pestaña sin elegir",
         con(nodo(Role::Tab), [](Node& n) { n.toggled = false; }),
         false,
         {S::Enabled, S::Selectable, S::Sensitive, S::Showing, S::Visible}},
        {"botón hundido",
         con(nodo(Role::Button), [](Node& n) { n.toggled = true; }),
         false,
         {S::Enabled, S::Pressed, S::Sensitive, S::Showing, S::Visible}},
        {"casilla marcada",
         con(nodo(Role::CheckBox), [](Node& n) { n.toggled = true; }),
         false,
         {S::Checked, S::Enabled, S::Sensitive, S::Showing, S::Visible, S::Checkable}},
        {"plegado",
         con(nodo(Role::TreeItem), [](Node& n) { n.expanded = false; }),
         false,
         {S::Collapsed, S::Enabled, S::Expandable, S::Sensitive, S::Showing, S::Visible}},
        {"entrada",
         nodo(Role::TextInput),
         false,
         {S::Editable, S::Enabled, S::Sensitive, S::Showing, S::SingleLine, S::Visible}},
        {"entrada de sólo lectura requerida",
         con(nodo(Role::MultilineTextInput),
             [](Node& n) {
                 n.readonly = true;
                 n.required = true;
             }),
         false,
         {S::Enabled, S::MultiLine, S::Sensitive, S::Showing, S::Visible, S::Required,
          S::ReadOnly}},
        {"enfocable con foco",
         con(nodo(Role::Button), [](Node& n) { n.focus = true; }),
         true,
         {S::Enabled, S::Focusable, S::Focused, S::Sensitive, S::Showing, S::Visible}},
        {"ventana sin caja",
         con(nodo(Role::Window), [](Node& n) { n.bounds.reset(); }),
         false,
         {S::Active, S::Enabled, S::Sensitive, S::Showing, S::Visible}},
    };
    for (const auto& c : casos) EXPECT_EQ(estados(states_of(c.n, c.foco)), c.esperado) << c.nombre;
}

namespace {

// The window, a panel under it, and the given nodes under the panel as 1001, 1002, ...
TreeUpdate arbol(std::vector<Node> hijos, NodeId foco = 1) {
    TreeUpdate t;
    Node v = nodo(Role::Window);
    v.label = "Orvane";
    v.children = {1000};
    Node panel = nodo(Role::GenericContainer);
    for (std::size_t i = 0; i < hijos.size(); ++i) panel.children.push_back(1001 + i);
    t.nodes.emplace_back(1, v);
    t.nodes.emplace_back(1000, panel);
    for (std::size_t i = 0; i < hijos.size(); ++i) t.nodes.emplace_back(1001 + i, hijos[i]);
    t.focus = foco;
    return t;
}

Node etiquetado(Role r, std::string l) {
    Node n = nodo(r);
    n.label = std::move(l);
    return n;
}

Change hijo(Change::Kind k, NodeId fuente, NodeId h, std::int32_t i) {
    Change c;
    c.kind = k;
    c.source = fuente;
    c.child = h;
    c.index = i;
    return c;
}

Change simple(Change::Kind k, NodeId fuente) {
    Change c;
    c.kind = k;
    c.source = fuente;
    return c;
}

Change texto(Change::Kind k, NodeId fuente, std::string t) {
    Change c = simple(k, fuente);
    c.text = std::move(t);
    return c;
}

Change estado(NodeId fuente, State st, bool on) {
    Change c = simple(Change::Kind::State, fuente);
    c.state = st;
    c.on = on;
    return c;
}

}  // namespace

TEST(Atspi, ChangesBetweenTreesAreTheEventsThatTellThem) {
    using K = Change::Kind;
    const TreeUpdate dos = arbol({etiquetado(Role::Tab, "a"), etiquetado(Role::Heading, "b")});

    // The first tree: the window joins the application and takes the focus.
    EXPECT_EQ(changes(nullptr, dos),
              (std::vector<Change>{hijo(K::ChildAdded, APPLICATION, 1, 0),
                                   estado(1, State::Focused, true), simple(K::Focus, 1)}));
    EXPECT_TRUE(changes(&dos, dos).empty());

    // A label.
    const TreeUpdate renombrado =
        arbol({etiquetado(Role::Tab, "a"), etiquetado(Role::Heading, "El libro")});
    EXPECT_EQ(changes(&dos, renombrado), (std::vector<Change>{texto(K::Name, 1002, "El libro")}));

    // A child more at the end, then one less.
    const TreeUpdate tres = arbol(
        {etiquetado(Role::Tab, "a"), etiquetado(Role::Heading, "b"), etiquetado(Role::Label, "c")});
    EXPECT_EQ(changes(&dos, tres), (std::vector<Change>{hijo(K::ChildAdded, 1000, 1003, 2)}));
    EXPECT_EQ(changes(&tres, dos),
              (std::vector<Change>{hijo(K::ChildRemoved, 1000, 1003, 2), simple(K::Gone, 1003)}));

    // An id that now stands for a node of another role is gone and added again.
    const TreeUpdate otro = arbol({etiquetado(Role::Tab, "a"), etiquetado(Role::Button, "b")});
    EXPECT_EQ(changes(&dos, otro),
              (std::vector<Change>{hijo(K::ChildRemoved, 1000, 1002, 1),
                                   hijo(K::ChildAdded, 1000, 1002, 1), simple(K::Gone, 1002)}));

    // A state, and the focus moving from the window to a node.
    Node elegida = etiquetado(Role::Tab, "a");
    elegida.toggled = true;
    elegida.focus = true;
    const TreeUpdate enfocado = arbol({elegida, etiquetado(Role::Heading, "b")}, 1001);
    EXPECT_EQ(changes(&dos, enfocado),
              (std::vector<Change>{
                  estado(1, State::Focused, false), estado(1001, State::Focusable, true),
                  estado(1001, State::Focused, true), estado(1001, State::Selectable, true),
                  estado(1001, State::Selected, true), simple(K::Focus, 1001)}));
}

TEST(Atspi, WithoutASessionBusTheBridgeStaysInactiveAndBuildsNothing) {
    // The process environment is restored: other tests may read it.
    const char* antes = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string guardado = antes ? antes : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    int llamadas = 0;
    {
        auto b = bridge([](Event) {});
        const auto construir = [&] {
            ++llamadas;
            return TreeUpdate{};
        };
        b->update_if_active(construir);
        EXPECT_FALSE(b->active());
    }
    if (antes) setenv("DBUS_SESSION_BUS_ADDRESS", guardado.c_str(), 1);
    EXPECT_EQ(llamadas, 0);
}
