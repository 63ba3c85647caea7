// The accessibility tree of a mounted frame: ids, the window root, roles, labels and their
// fallbacks, states, the click-target rule, the positional click and the focus.
#include <gtest/gtest.h>

#include "orvane_compositor/mount.hpp"
#include "orvane_ui/a11y.hpp"

using orvane_compositor::View;
using platform::a11y::NodeId;
using platform::a11y::Role;
namespace a11y = orvane_ui::a11y;

namespace {

using V = View<int>;

// A mounted view; node i gets the rectangle (10 i, 20 i, 100, 40) unless told it has none.
struct MountedTree {
    // Owns the layout nodes that mount creates.
    orvane_layout::LayoutTree layout_tree;
    orvane_compositor::Mounted<int> m;
    // Filled by the constructor with fixed rectangles rather than by a layout pass.
    orvane_layout::ComputedLayout layout;

    explicit MountedTree(V v, std::vector<std::size_t> without_box = {}) {
        // Indices in without_box are positions in m.nodes, which follow pre-order.
        m = orvane_compositor::render::montaje::mount(layout_tree, std::move(v));
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (std::find(without_box.begin(), without_box.end(), i) == without_box.end())
                layout.insert(m.nodes[i].layout_node,
                              {10.0f * float(i), 20.0f * float(i), 100, 40});
    }
    orvane_compositor::NodeSeq seq() const { return orvane_compositor::node_seq(m.nodes); }
    // Builds the tree with an optional focus id; with none, the focus stays on the window.
    platform::a11y::TreeUpdate a11y_tree(std::optional<std::uint64_t> focus = {}) const {
        return a11y::tree_of(m.nodes, layout, focus);
    }
    // Resolves node i through click_target over the mounted sequence and its own_clicks set.
    std::optional<std::size_t> target(std::size_t i) const {
        return a11y::click_target(seq(), a11y::own_clicks(m.nodes), i);
    }
};

// Moves v and attaches h as its children.
V children(V v, std::vector<V> h) {
    return std::move(v).children(std::move(h));
}

V text(std::string t) {
    return V{}.text(std::move(t), 12, {1, 1, 1, 1});
}

// A missing id fails the test but still returns a node, so the caller's field checks keep running.
const platform::a11y::Node& node(const platform::a11y::TreeUpdate& t, NodeId id) {
    const auto* n = t.find(id);
    EXPECT_NE(n, nullptr) << "sin nodo " << id;
    // Static, so the returned reference stays valid after the call.
    static const platform::a11y::Node empty;
    return n ? *n : empty;
}

}  // namespace

// Ids are 1 for the window and 1000 + index for each mounted node. The window's only child is the
// mounted root.
TEST(A11yTree, TheWindowIsNodeOneAndEveryMountedNodeIsThousandPlusItsIndex) {
    // Pre-order: raíz 0, a 1, a.c 2, b 3; none of them has semantics, text or a click.
    MountedTree m(children(V{}, [] {
        std::vector<V> h;
        h.push_back(children(V{}, [] {
            std::vector<V> c;
            c.push_back(V{});
            return c;
        }()));
        h.push_back(V{});
        return h;
    }()));
    const auto t = m.a11y_tree();
    // The window plus four mounted nodes.
    ASSERT_EQ(t.nodes.size(), 5u);
    EXPECT_EQ(t.root, 1u);
    EXPECT_EQ(t.focus, 1u);
    std::vector<NodeId> ids;
    for (const auto& [id, n] : t.nodes) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<NodeId>{1, 1000, 1001, 1002, 1003}));
    const auto& root = node(t, 1);
    EXPECT_EQ(root.role, Role::Window);
    EXPECT_EQ(root.label, "Orvane");
    EXPECT_EQ(root.children, (std::vector<NodeId>{1000}));
    // The window gets no bounds of its own.
    EXPECT_FALSE(root.bounds);
    EXPECT_EQ(node(t, 1000).children, (std::vector<NodeId>{1001, 1003}));
    EXPECT_EQ(node(t, 1001).children, (std::vector<NodeId>{1002}));
    EXPECT_TRUE(node(t, 1003).children.empty());
    EXPECT_EQ(node(t, 1002).role, Role::GenericContainer);
    // Node 2 has the rectangle (20, 40, 100, 40), so its bounds run from (20, 40) to (120, 80).
    EXPECT_EQ(node(t, 1002).bounds, (platform::a11y::Rect{20, 40, 120, 80}));
}

// An empty frame still produces the window node, with no children and the focus on it.
TEST(A11yTree, AnEmptyFrameLeavesTheWindowAloneAndANodeWithoutLayoutHasNoBounds) {
    const orvane_compositor::Mounted<int> empty;
    const auto t = a11y::build_tree(orvane_compositor::node_seq(empty.nodes),
                                    orvane_layout::ComputedLayout{}, {}, std::nullopt, "Orvane");
    ASSERT_EQ(t.nodes.size(), 1u);
    // The window is the only entry.
    EXPECT_TRUE(t.nodes[0].second.children.empty());
    EXPECT_EQ(t.focus, 1u);

    // The text child at index 1 gets no rectangle, so only its parent has bounds.
    MountedTree m(children(V{},
                           [] {
                               std::vector<V> h;
                               h.push_back(text("a"));
                               return h;
                           }()),
                  {1});
    EXPECT_FALSE(node(m.a11y_tree(), 1001).bounds);
    EXPECT_TRUE(node(m.a11y_tree(), 1000).bounds);
}

// Each code is checked both through role_of_code and on a mounted view. Codes 32, 33 and 255 all
// give GenericContainer.
TEST(A11yTree, RolesComeFromTheThirtyThreeCodeTable) {
    const std::pair<std::uint8_t, Role> table[] = {
        {0, Role::Button},
        {1, Role::TextInput},
        {2, Role::Heading},
        {7, Role::Tab},
        {8, Role::Image},
        {10, Role::Group},
        {11, Role::TabList},
        {16, Role::ListItem},
        {22, Role::ColumnHeader},
        {25, Role::Status},
        {27, Role::Switch},
        {29, Role::MultilineTextInput},
        {31, Role::Splitter},
        {32, Role::GenericContainer},
        {33, Role::GenericContainer},
        {255, Role::GenericContainer},
    };
    for (const auto& [code, role] : table) {
        EXPECT_EQ(a11y::role_of_code(code), role) << int(code);
        // Each code is mounted alone, so the node under test is 1000.
        MountedTree m(V{}.role(code));
        EXPECT_EQ(node(m.a11y_tree(), 1000).role, role) << int(code);
    }
}

TEST(A11yTree, LabelFallsBackToTheTextThenTheAltTextOnlyUnderSemantics) {
    struct Case {
        const char* name;
        V view;
        std::optional<std::string> label;
    };
    // Precedence runs aria_label, then text, then alt_text. alt_text counts only when a role is
    // set, while plain text and aria_label label a node without one.
    Case cases[] = {
        {"aria_label antes que el texto", text("texto").role(0).aria_label("aria"), "aria"},
        {"sin aria_label, el texto", text("texto").role(0), "texto"},
        {"sin texto, alt_text", V{}.role(8).alt_text("código QR"), "código QR"},
        {"texto antes que alt_text", text("texto").role(8).alt_text("alt"), "texto"},
        {"sin semántica, el texto", text("suelto"), "suelto"},
        {"sin semántica no hay alt_text", V{}.alt_text("alt"), std::nullopt},
        {"semántica sin textos", V{}.role(10), std::nullopt},
        {"aria_label sin rol", V{}.aria_label("sólo etiqueta"), "sólo etiqueta"},
    };
    // Each case mounts a single view, so the node under test is 1000.
    for (auto& c : cases) {
        MountedTree m(std::move(c.view));
        EXPECT_EQ(node(m.a11y_tree(), 1000).label, c.label) << c.name;
    }
}

TEST(A11yTree, SemanticsSetDescriptionValueAndStates) {
    struct Case {
        const char* name;
        V view;
        std::optional<bool> toggled, expanded;
        bool disabled, readonly, required;
    };
    // aria_checked overrides aria_pressed for toggled, and aria_expanded(false) gives false rather
    // than none. aria_disabled(false) leaves the node enabled.
    Case cases[] = {
        {"nada", V{}.role(0), {}, {}, false, false, false},
        {"pulsado", V{}.role(0).aria_pressed(true), true, {}, false, false, false},
        {"marcado gana a pulsado",
         V{}.role(3).aria_pressed(true).aria_checked(false),
         false,
         {},
         false,
         false,
         false},
        {"expandido", V{}.role(18).aria_expanded(false), {}, false, false, false, false},
        {"deshabilitado", V{}.role(0).aria_disabled(true), {}, {}, true, false, false},
        {"falso no deshabilita", V{}.role(0).aria_disabled(false), {}, {}, false, false, false},
        {"sólo lectura y requerido",
         V{}.role(1).aria_readonly(true).aria_required(true),
         {},
         {},
         false,
         true,
         true},
    };
    for (auto& c : cases) {
        MountedTree m(std::move(c.view));
        const auto t = m.a11y_tree();
        const auto& n = node(t, 1000);
        EXPECT_EQ(n.toggled, c.toggled) << c.name;
        EXPECT_EQ(n.expanded, c.expanded) << c.name;
        EXPECT_EQ(n.disabled, c.disabled) << c.name;
        EXPECT_EQ(n.readonly, c.readonly) << c.name;
        EXPECT_EQ(n.required, c.required) << c.name;
    }
    MountedTree m(V{}.role(9).aria_description("volumen").aria_value("7"));
    const auto t = m.a11y_tree();
    const auto& n = node(t, 1000);
    EXPECT_EQ(n.description, "volumen");
    EXPECT_EQ(n.value, "7");
    // A node with no text, aria_label or alt_text has no label, even when it carries a description
    // and a value.
    EXPECT_FALSE(n.label);
}

namespace {

// A positional callback that ignores its arguments and always returns 7.
std::optional<int> at_centre(float, float, float, float) {
    return 7;
}

V text_button(int msg) {
    return text("ok").on_click(msg);
}

}  // namespace

TEST(A11yTree, ClickTargetRule) {
    struct Case {
        const char* name;
        V view;
        std::size_t index;
        std::optional<std::size_t> target;
    };
    // A node with its own click targets itself. A node with a role targets the single clickable
    // descendant that has no role of its own, searching beneath children that do have roles; two
    // such candidates give none. A parent without semantics, or with only aria_label, takes no
    // target.
    Case cases[] = {
        {"su propio mensaje", V{}.on_click(1), 0, 0},
        {"su propio clic posicional", V{}.on_click_at(at_centre), 0, 0},
        {"un rol con un hijo clicable sin semántica",
         children(V{}.role(0),
                  [] {
                      // The text "x" mounts at index 1, so the clickable button is at index 2.
                      std::vector<V> h;
                      h.push_back(text("x"));
                      h.push_back(text_button(1));
                      return h;
                  }()),
         0, 2},
        {"un rol con dos hijos clicables",
         children(V{}.role(0),
                  [] {
                      std::vector<V> h;
                      h.push_back(text_button(1));
                      h.push_back(text_button(2));
                      return h;
                  }()),
         0, std::nullopt},
        {"el hijo clicable con rol propio no cuenta",
         children(V{}.role(0),
                  [] {
                      std::vector<V> h;
                      h.push_back(text_button(1).role(7));
                      return h;
                  }()),
         0, std::nullopt},
        {"un hijo con rol 32 cuenta como sin rol",
         children(V{}.role(0),
                  [] {
                      std::vector<V> h;
                      h.push_back(text_button(1).aria_label("x"));
                      return h;
                  }()),
         0, 1},
        {"bajo un hijo con rol se sigue mirando",
         children(V{}.role(0),
                  [] {
                      std::vector<V> h;
                      h.push_back(children(V{}.role(7), [] {
                          std::vector<V> n;
                          n.push_back(text_button(1));
                          return n;
                      }()));
                      return h;
                  }()),
         0, 2},
        {"sin semántica no hereda el clic",
         children(V{},
                  [] {
                      std::vector<V> h;
                      h.push_back(text_button(1));
                      return h;
                  }()),
         0, std::nullopt},
        {"rol 32 no hereda el clic",
         children(V{}.aria_label("grupo"),
                  [] {
                      std::vector<V> h;
                      h.push_back(text_button(1));
                      return h;
                  }()),
         0, std::nullopt},
        {"fuera de la lista", V{}.on_click(1), 1, std::nullopt},
    };
    // Each case mounts its view alone. index is a position in m.nodes, and an index past them
    // yields no target.
    for (auto& c : cases) {
        MountedTree m(std::move(c.view));
        EXPECT_EQ(m.target(c.index), c.target) << c.name;
        // The tree check is skipped for the out-of-range case, which has no node.
        if (c.index < m.m.nodes.size()) {
            // The tree's click action follows the same rule.
            const auto t = m.a11y_tree();
            // A node's click action is present exactly when click_target finds a target.
            EXPECT_EQ(node(t, 1000 + c.index).click, c.target.has_value()) << c.name;
        }
    }
}

TEST(A11yTree, PositionalClickRunsAtTheRectangleCentreAndNeedsARectangle) {
    struct Seen {
        float x = -1, y = -1, w = -1, h = -1;
    };
    // Held by shared_ptr so the test can read what the callback recorded after the view has taken
    // the lambda.
    auto seen = std::make_shared<Seen>();
    // Returning 42 tells the callback's message apart from on_click's 5.
    auto click = [seen](float x, float y, float w, float h) -> std::optional<int> {
        *seen = {x, y, w, h};
        return 42;
    };
    {
        // Node 0 has the rectangle (0, 0, 100, 40), so the callback gets the centre (50, 20) with
        // w 100 and h 40.
        MountedTree m(V{}.on_click_at(click).on_click(5));
        const auto msg = a11y::click_message(m.m.nodes[0], m.layout);
        EXPECT_EQ(msg, 42);  // the callback is preferred to the message
        EXPECT_EQ(seen->x, 50.0f);
        EXPECT_EQ(seen->y, 20.0f);
        EXPECT_EQ(seen->w, 100.0f);
        EXPECT_EQ(seen->h, 40.0f);
    }
    {
        *seen = {};
        // Without a rectangle the positional callback is not called and no message is produced,
        // even though on_click is set.
        MountedTree m(V{}.on_click_at(click).on_click(5), {0});
        EXPECT_EQ(a11y::click_message(m.m.nodes[0], m.layout), std::nullopt);
        EXPECT_EQ(seen->x, -1.0f);  // not called
    }
    {
        // A plain on_click needs no rectangle.
        MountedTree m(V{}.on_click(5), {0});
        EXPECT_EQ(a11y::click_message(m.m.nodes[0], m.layout), 5);
    }
}

TEST(A11yTree, FocusIsTheFirstNodeCarryingTheFocusIdElseTheWindow) {
    // The children at indices 1, 2 and 3 carry focus ids 4, 9 and 9.
    MountedTree m(children(V{}, [] {
        std::vector<V> h;
        h.push_back(V{}.focus_id(4));
        h.push_back(V{}.focus_id(9));
        h.push_back(V{}.focus_id(9));
        return h;
    }()));
    // With id 9 on two nodes, the first in order, 1002, takes the focus.
    EXPECT_EQ(m.a11y_tree(9).focus, 1002u);
    EXPECT_EQ(m.a11y_tree(4).focus, 1001u);
    // An unknown id, or no id at all, leaves the focus on the window.
    EXPECT_EQ(m.a11y_tree(77).focus, 1u);
    EXPECT_EQ(m.a11y_tree().focus, 1u);
    const auto t = m.a11y_tree();
    // A node's focus field is set when it carries a focus id, even when no focus is requested.
    EXPECT_TRUE(node(t, 1001).focus);
    EXPECT_FALSE(node(t, 1000).focus);
}
