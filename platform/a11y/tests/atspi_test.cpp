// The bridge's tables and the events between two trees, without a bus.
#include <gtest/gtest.h>

#include "platform_a11y/atspi.hpp"

using namespace platform::a11y;
using namespace platform::a11y::atspi;

// Checks a sample of roles against their expected AT-SPI codes and names, then sweeps every index
// below ROLE_COUNT, so that a role with no mapping or no name fails here.
TEST(Atspi, RolesMapToTheirAtspiCounterparts) {
    const std::tuple<Role, std::uint32_t, std::string_view> table[] = {
        {Role::Button, 43, "push button"},    {Role::Tab, 37, "page tab"},
        {Role::TabList, 38, "page tab list"}, {Role::Image, 27, "image"},
        {Role::Status, 54, "status bar"},     {Role::Heading, 83, "heading"},
        {Role::TextInput, 79, "entry"},       {Role::MultilineTextInput, 61, "text"},
        {Role::Switch, 62, "toggle button"},  {Role::GenericContainer, 39, "panel"},
        {Role::Window, 23, "frame"},          {Role::Splitter, 50, "separator"},
    };
    // The row's name is streamed into the code comparison so that a failure shows which row broke.
    for (const auto& [role, code, name] : table) {
        EXPECT_EQ(role_of(role), code) << name;
        EXPECT_EQ(role_name(role), name);
    }
    // Every role has a role of AT-SPI's (1..129 in this desktop's version) and a name.
    for (std::size_t r = 0; r < ROLE_COUNT; ++r) {
        // Role(r) turns each index into the enum, which assumes the roles run without gaps from 0
        // to ROLE_COUNT - 1.
        EXPECT_GE(role_of(Role(r)), 1u) << r;
        EXPECT_LE(role_of(Role(r)), 129u) << r;
        EXPECT_FALSE(role_name(Role(r)).empty()) << r;
    }
}

// object_path and node_of_path must undo each other. Only the canonical decimal form parses back:
// a leading zero, zero itself, an empty or partly numeric tail, a sign, a 23-digit number and any
// other path all give nullopt.
TEST(Atspi, PathsNameNodesOneWayEach) {
    EXPECT_EQ(object_path(APPLICATION), "/org/a11y/atspi/accessible/root");
    EXPECT_EQ(object_path(1000), "/org/a11y/atspi/accessible/1000");
    const std::pair<std::string_view, std::optional<NodeId>> table[] = {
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
    for (const auto& [path, id] : table) EXPECT_EQ(node_of_path(path), id) << path;
}

namespace {

// A node of role r with a 10-by-10 box and every other field at its default: the baseline that
// each state case edits.
Node node(Role r) {
    Node n;
    n.role = r;
    n.bounds = Rect{0, 0, 10, 10};
    return n;
}

// Bit i of a StateSet sits in word i/32 at position i%32, so state 33 is bit 1 of word 1. States
// come out in ascending numeric order, which is why the expected lists below follow the enum's
// values and not the alphabet (Checkable after Visible).
std::vector<State> states(const StateSet& s) {
    std::vector<State> out;
    for (std::uint32_t i = 0; i < 64; ++i)
        if ((s[i / 32] >> (i % 32)) & 1u) out.push_back(State(i));
    return out;
}

}  // namespace

// Each case gives a node, whether it holds the focus, and the exact states states_of must yield.
TEST(Atspi, StatesFollowTheNode) {
    using S = State;
    struct Case {
        const char* name;
        Node n;
        bool focused;
        std::vector<State> expected;
    };
    // Copies the node, lets f edit the copy and returns it, so each case can change one field
    // inside a const array initializer.
    auto with = [](Node n, auto f) {
        f(n);
        return n;
    };
    const Case cases[] = {
        {"botón", node(Role::Button), false, {S::Enabled, S::Sensitive, S::Showing, S::Visible}},
        {"sin caja",
         with(node(Role::Label), [](Node& n) { n.bounds.reset(); }),
         false,
         {S::Enabled, S::Sensitive}},
        {"caja vacía",
         with(node(Role::Label),
              [](Node& n) {
                  // This box is expected to count as empty: the node loses Showing and Visible
                  // just as one with no box at all.
                  n.bounds = Rect{5, 5, 5, 9};
              }),
         false,
         {S::Enabled, S::Sensitive}},
        {"deshabilitado",
         with(node(Role::Button), [](Node& n) { n.disabled = true; }),
         false,
         {S::Showing, S::Visible}},
        {"pestaña elegida",
         with(node(Role::Tab), [](Node& n) { n.toggled = true; }),
         false,
         {S::Enabled, S::Selectable, S::Selected, S::Sensitive, S::Showing, S::Visible}},
        {"pestaña sin elegir",
         with(node(Role::Tab), [](Node& n) { n.toggled = false; }),
         false,
         {S::Enabled, S::Selectable, S::Sensitive, S::Showing, S::Visible}},
        {"botón hundido",
         with(node(Role::Button), [](Node& n) { n.toggled = true; }),
         false,
         {S::Enabled, S::Pressed, S::Sensitive, S::Showing, S::Visible}},
        {"casilla marcada",
         with(node(Role::CheckBox), [](Node& n) { n.toggled = true; }),
         false,
         {S::Checked, S::Enabled, S::Sensitive, S::Showing, S::Visible, S::Checkable}},
        {"plegado",
         with(node(Role::TreeItem), [](Node& n) { n.expanded = false; }),
         false,
         {S::Collapsed, S::Enabled, S::Expandable, S::Sensitive, S::Showing, S::Visible}},
        {"entrada",
         node(Role::TextInput),
         false,
         {S::Editable, S::Enabled, S::Sensitive, S::Showing, S::SingleLine, S::Visible}},
        {"entrada de sólo lectura requerida",
         with(node(Role::MultilineTextInput),
              [](Node& n) {
                  // Read-only and required add ReadOnly and Required and drop Editable, while the
                  // multiline role gives MultiLine in place of SingleLine.
                  n.readonly = true;
                  n.required = true;
              }),
         false,
         {S::Enabled, S::MultiLine, S::Sensitive, S::Showing, S::Visible, S::Required,
          S::ReadOnly}},
        {"enfocable con foco",
         with(node(Role::Button), [](Node& n) { n.focus = true; }),
         true,
         {S::Enabled, S::Focusable, S::Focused, S::Sensitive, S::Showing, S::Visible}},
        {"ventana sin caja",
         with(node(Role::Window), [](Node& n) { n.bounds.reset(); }),
         false,
         {S::Active, S::Enabled, S::Sensitive, S::Showing, S::Visible}},
    };
    // Comparing whole vectors catches extra states as well as missing ones.
    for (const auto& c : cases) EXPECT_EQ(states(states_of(c.n, c.focused)), c.expected) << c.name;
}

namespace {

// The window, a panel under it, and the given nodes under the panel as 1001, 1002, ...
TreeUpdate tree(std::vector<Node> kids, NodeId focus = 1) {
    TreeUpdate t;
    Node v = node(Role::Window);
    v.label = "Orvane";
    v.children = {1000};
    Node panel = node(Role::GenericContainer);
    // The panel's children get ids 1001 + i in the same order the kids are added below, so kids[i]
    // is child i of 1000.
    for (std::size_t i = 0; i < kids.size(); ++i) panel.children.push_back(1001 + i);
    t.nodes.emplace_back(1, v);
    t.nodes.emplace_back(1000, panel);
    for (std::size_t i = 0; i < kids.size(); ++i) t.nodes.emplace_back(1001 + i, kids[i]);
    // The focus defaults to 1, the window.
    t.focus = focus;
    return t;
}

Node labelled(Role r, std::string l) {
    Node n = node(r);
    n.label = std::move(l);
    return n;
}

// A ChildAdded or ChildRemoved change: child h at position i of source_tree. The other fields keep
// their defaults so that it compares equal to what changes() produces.
Change child(Change::Kind k, NodeId source_tree, NodeId h, std::int32_t i) {
    Change c;
    c.kind = k;
    c.source = source_tree;
    c.child = h;
    c.index = i;
    return c;
}

Change plain(Change::Kind k, NodeId source_tree) {
    Change c;
    c.kind = k;
    c.source = source_tree;
    return c;
}

Change text(Change::Kind k, NodeId source_tree, std::string t) {
    Change c = plain(k, source_tree);
    c.text = std::move(t);
    return c;
}

Change state(NodeId source_tree, State st, bool on) {
    Change c = plain(Change::Kind::State, source_tree);
    c.state = st;
    c.on = on;
    return c;
}

}  // namespace

TEST(Atspi, ChangesBetweenTreesAreTheEventsThatTellThem) {
    using K = Change::Kind;
    const TreeUpdate two = tree({labelled(Role::Tab, "a"), labelled(Role::Heading, "b")});

    // The first tree: the window joins the application and takes the focus.
    EXPECT_EQ(changes(nullptr, two),
              (std::vector<Change>{child(K::ChildAdded, APPLICATION, 1, 0),
                                   state(1, State::Focused, true), plain(K::Focus, 1)}));
    // Two identical trees produce no change at all.
    EXPECT_TRUE(changes(&two, two).empty());

    // A label.
    const TreeUpdate renamed =
        tree({labelled(Role::Tab, "a"), labelled(Role::Heading, "El libro")});
    // Only a label differs, so one Name change for node 1002 carries the new text.
    EXPECT_EQ(changes(&two, renamed), (std::vector<Change>{text(K::Name, 1002, "El libro")}));

    // A child more at the end, then one less.
    const TreeUpdate three =
        tree({labelled(Role::Tab, "a"), labelled(Role::Heading, "b"), labelled(Role::Label, "c")});
    // The third kid, 1003, is reported as child 2 of the panel 1000; taking it away reports the
    // same index, followed by a Gone for the node.
    EXPECT_EQ(changes(&two, three), (std::vector<Change>{child(K::ChildAdded, 1000, 1003, 2)}));
    EXPECT_EQ(changes(&three, two),
              (std::vector<Change>{child(K::ChildRemoved, 1000, 1003, 2), plain(K::Gone, 1003)}));

    // An id that now stands for a node of another role is gone and added again.
    const TreeUpdate other = tree({labelled(Role::Tab, "a"), labelled(Role::Button, "b")});
    // Same id, new role: removal and re-addition at index 1, then Gone for 1002, in that order.
    EXPECT_EQ(changes(&two, other),
              (std::vector<Change>{child(K::ChildRemoved, 1000, 1002, 1),
                                   child(K::ChildAdded, 1000, 1002, 1), plain(K::Gone, 1002)}));

    // A state, and the focus moving from the window to a node.
    Node chosen = labelled(Role::Tab, "a");
    chosen.toggled = true;
    chosen.focus = true;
    // Focus moves from the window to 1001: the window loses Focused first, then 1001's new states
    // come in the order listed, and the Focus event comes last.
    const TreeUpdate focused_node = tree({chosen, labelled(Role::Heading, "b")}, 1001);
    EXPECT_EQ(changes(&two, focused_node),
              (std::vector<Change>{
                  state(1, State::Focused, false), state(1001, State::Focusable, true),
                  state(1001, State::Focused, true), state(1001, State::Selectable, true),
                  state(1001, State::Selected, true), plain(K::Focus, 1001)}));
}

TEST(Atspi, WithoutASessionBusTheBridgeStaysInactiveAndBuildsNothing) {
    // The process environment is restored: other tests may read it.
    const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is copied because unsetenv and setenv may invalidate the pointer getenv returned.
    const std::string kept = before ? before : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    int calls = 0;
    {
        // The event callback discards everything: with no bus, only the build count matters.
        auto b = bridge([](Event) {});
        const auto build = [&] {
            ++calls;
            return TreeUpdate{};
        };
        // Without a session bus the tree builder must never run, so calls stays 0.
        b->update_if_active(build);
        EXPECT_FALSE(b->active());
    }
    // The variable is put back only if it was set before; one that was absent stays unset. This
    // runs after the bridge's scope has ended.
    if (before) setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    EXPECT_EQ(calls, 0);
}
