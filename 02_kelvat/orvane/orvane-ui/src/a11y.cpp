/*
 * Builds the accessibility tree from the mounted node sequence under one window root. Each node
 * becomes a platform node whose role, bounds, label, state flags and direct children come from its
 * semantics, text and layout rectangle, with subtrees read through subtree_end as clamped by
 * end_of. A role container without a click of its own stands for the single role-free clickable
 * node in its subtree. click_target finds that node for one index, while build_tree marks such
 * containers for all nodes at once.
 */
#include "orvane_ui/a11y.hpp"

#include <algorithm>

namespace orvane_ui::a11y {

namespace {

using platform::a11y::Role;

// Indexed by the views' role code.
constexpr Role ROLES[33] = {
    Role::Button,   Role::TextInput,    Role::Heading,
    Role::CheckBox, Role::Label,        Role::Link,
    Role::MenuItem, Role::Tab,          Role::Image,
    Role::Slider,   Role::Group,        Role::TabList,
    Role::Toolbar,  Role::MenuBar,      Role::Menu,
    Role::List,     Role::ListItem,     Role::Tree,
    Role::TreeItem, Role::Table,        Role::Row,
    Role::Cell,     Role::ColumnHeader, Role::ProgressIndicator,
    Role::Alert,    Role::Status,       Role::Tooltip,
    Role::Switch,   Role::Dialog,       Role::MultilineTextInput,
    Role::Terminal, Role::Splitter,     Role::GenericContainer,
};

// Role code 32 maps to GenericContainer in ROLES; with_role treats a node carrying it, or with no
// semantics at all, as having no role.
constexpr std::uint8_t NO_ROLE = 32;

bool with_role(const orvane_compositor::MountedBase& n) {
    return n.semantics && n.semantics->role != NO_ROLE;
}

// The nodes that can stand for a role container's click: a click of their own, no role.
bool click_without_role(orvane_compositor::NodeSeq nodes, const OwnClicks& clicks, std::size_t i) {
    return i < clicks.size() && clicks[i] && !with_role(nodes[i]);
}

// One past the node's subtree: a subtree_end at or below i still gives i + 1, and a value past the
// sequence is cut to its size; a leaf at 5 with subtree_end 0 ends at 6.
std::size_t end_of(orvane_compositor::NodeSeq nodes, std::size_t i) {
    return std::min(std::max(nodes[i].subtree_end, i + 1), nodes.size());
}

}  // namespace

// Codes past the table's 33 entries fall back to GenericContainer.
Role role_of_code(std::uint8_t code) {
    return code < std::size(ROLES) ? ROLES[code] : Role::GenericContainer;
}

void apply_semantics(platform::a11y::Node& node,
                     const orvane_compositor::semantics::SemanticsSpec& s) {
    if (s.aria_label) node.label = *s.aria_label;
    if (s.aria_description) node.description = *s.aria_description;
    if (s.aria_value) node.value = *s.aria_value;
    // aria_checked wins over aria_pressed; expanded keeps its earlier value when aria_expanded is
    // absent, while the three flags reset to false.
    node.toggled = s.aria_checked ? s.aria_checked : s.aria_pressed;
    if (s.aria_expanded) node.expanded = s.aria_expanded;
    node.disabled = s.aria_disabled.value_or(false);
    node.readonly = s.aria_readonly.value_or(false);
    node.required = s.aria_required.value_or(false);
}

// A node with its own click is its own target; otherwise a role container yields its subtree's one
// role-free clickable node, and nothing when it has zero or more than one.
std::optional<std::size_t> click_target(orvane_compositor::NodeSeq nodes, const OwnClicks& clicks,
                                        std::size_t index) {
    if (index >= nodes.size()) return std::nullopt;
    if (index < clicks.size() && clicks[index]) return index;
    if (!with_role(nodes[index])) return std::nullopt;
    std::optional<std::size_t> single;
    for (std::size_t j = index + 1; j < end_of(nodes, index); ++j) {
        if (!click_without_role(nodes, clicks, j)) continue;
        if (single) return std::nullopt;
        single = j;
    }
    return single;
}

std::optional<std::size_t> focus_index(orvane_compositor::NodeSeq nodes,
                                       std::optional<std::uint64_t> focus) {
    if (!focus) return std::nullopt;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].focus_id == focus) return i;
    return std::nullopt;
}

platform::a11y::TreeUpdate build_tree(orvane_compositor::NodeSeq nodes,
                                      const orvane_layout::ComputedLayout& layout,
                                      const OwnClicks& clicks, std::optional<std::size_t> focus,
                                      std::string_view label) {
    const std::size_t n = nodes.size();
    platform::a11y::TreeUpdate t;
    t.nodes.reserve(n + 1);
    platform::a11y::Node root;
    root.role = Role::Window;
    root.label = std::string(label);
    if (n > 0) root.children.push_back(FIRST_NODE_ID);
    t.nodes.emplace_back(WINDOW_NODE_ID, std::move(root));

    // A role container is a click target when its subtree holds exactly one clickable node
    // without a role: counted for all containers at once through running sums.
    std::vector<std::uint32_t> sum(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        sum[i + 1] = sum[i] + (click_without_role(nodes, clicks, i) ? 1 : 0);

    for (std::size_t i = 0; i < n; ++i) {
        const auto& m = nodes[i];
        const std::size_t end = end_of(nodes, i);
        platform::a11y::Node a;
        a.role = m.semantics ? role_of_code(m.semantics->role) : Role::GenericContainer;
        if (const auto r = layout.get(m.layout_node))
            a.bounds = platform::a11y::Rect{r->x, r->y, double(r->x) + double(r->width),
                                            double(r->y) + double(r->height)};
        if (m.semantics) {
            apply_semantics(a, *m.semantics);
            // An explicit label wins; otherwise the text content, then the alt text.
            if (!a.label) {
                if (m.text)
                    a.label = m.text->content;
                else if (m.alt_text)
                    a.label = *m.alt_text;
            }
        } else if (m.text) {
            a.label = m.text->content;
        }
        a.focus = m.focus_id.has_value();
        const bool own = i < clicks.size() && clicks[i];
        // sum[end] - sum[i + 1] counts the subtree without node i: a container at 2 ending at 6
        // with role-free clicks at 3 and 5 gets 2 and no click; with only 5 it would get one.
        a.click = own || (with_role(m) && sum[end] - sum[i + 1] == 1);
        // Direct children only: each step jumps past the previous child's whole subtree.
        for (std::size_t j = i + 1; j < end; j = end_of(nodes, j))
            a.children.push_back(FIRST_NODE_ID + j);
        t.nodes.emplace_back(FIRST_NODE_ID + i, std::move(a));
    }
    t.root = WINDOW_NODE_ID;
    // A focus index outside the sequence falls back to the window root.
    t.focus = focus && *focus < n ? FIRST_NODE_ID + *focus : WINDOW_NODE_ID;
    return t;
}

}  // namespace orvane_ui::a11y
