// Roles, states and paths in AT-SPI's terms.
#include <charconv>

#include "platform_a11y/atspi.hpp"

namespace platform::a11y::atspi {

namespace {

// Pairs the numeric AtspiRole code sent over the bus with the role name string; ROLES is indexed
// by the Role value, so entry order must follow the Role enumerators.
struct RoleInAtspi {
    std::uint32_t code;  // AtspiRole
    // A view of a string literal, so role_name can hand it out with no lifetime concerns.
    std::string_view name;
};

// Indexed by Role. AT-SPI of this desktop has no switch role: a switch is a toggle button.
constexpr RoleInAtspi ROLES[ROLE_COUNT] = {
    {43, "push button"},    // Button
    {79, "entry"},          // TextInput
    {83, "heading"},        // Heading
    {7, "check box"},       // CheckBox
    {29, "label"},          // Label
    {88, "link"},           // Link
    {35, "menu item"},      // MenuItem
    {37, "page tab"},       // Tab
    {27, "image"},          // Image
    {51, "slider"},         // Slider
    {99, "grouping"},       // Group
    {38, "page tab list"},  // TabList
    {63, "tool bar"},       // Toolbar
    {34, "menu bar"},       // MenuBar
    {33, "menu"},           // Menu
    {31, "list"},           // List
    {32, "list item"},      // ListItem
    {65, "tree"},           // Tree
    {91, "tree item"},      // TreeItem
    {55, "table"},          // Table
    {90, "table row"},      // Row
    {56, "table cell"},     // Cell
    {10, "column header"},  // ColumnHeader
    {42, "progress bar"},   // ProgressIndicator
    {2, "alert"},           // Alert
    {54, "status bar"},     // Status
    {64, "tool tip"},       // Tooltip
    {62, "toggle button"},  // Switch
    {16, "dialog"},         // Dialog
    {61, "text"},           // MultilineTextInput
    {60, "terminal"},       // Terminal
    {50, "separator"},      // Splitter
    {39, "panel"},          // GenericContainer
    {23, "frame"},          // Window
};

// object_path starts every path with this prefix, and node_of_path rejects any path without it.
// Because of the trailing slash, "/org/a11y/atspi/accessible" on its own fails the prefix test.
constexpr std::string_view PATH_PREFIX = "/org/a11y/atspi/accessible/";

// StateSet is treated as 32-bit words: state n sets bit n % 32 of word n / 32. For example, state
// 35 sets bit 3 of word 1. has reads the same bit back.
void set_state(StateSet& s, State st) {
    const auto n = std::uint32_t(st);
    s[n / 32] |= 1u << (n % 32);
}

}  // namespace

// Indexes ROLES directly with the enum value, so role must be one of the ROLE_COUNT enumerators.
std::uint32_t role_of(Role role) {
    return ROLES[std::size_t(role)].code;
}

// Uses the same table and index as role_of, so a role's code and name always come from one entry.
std::string_view role_name(Role role) {
    return ROLES[std::size_t(role)].name;
}

// APPLICATION becomes ".../accessible/root", and any other id becomes its decimal digits, so 1001
// gives ".../accessible/1001". node_of_path reverses this.
std::string object_path(NodeId id) {
    if (id == APPLICATION) return std::string(PATH_PREFIX) + "root";
    return std::string(PATH_PREFIX) + std::to_string(id);
}

// Reverses object_path. For example, ".../1001" gives 1001 and ".../root" gives APPLICATION.
// ".../01001", ".../", ".../12x", text outside the prefix and numbers too large for NodeId all
// give nullopt.
std::optional<NodeId> node_of_path(std::string_view path) {
    if (!path.starts_with(PATH_PREFIX)) return std::nullopt;
    path.remove_prefix(PATH_PREFIX.size());
    if (path == "root") return APPLICATION;
    // Refusing a leading zero keeps one path per id; this also refuses the single digit "0".
    if (path.empty() || path[0] == '0') return std::nullopt;  // one spelling per id
    NodeId id = 0;
    const auto [end, ec] = std::from_chars(path.data(), path.data() + path.size(), id);
    // A partial parse such as "12x" stops before the end, and an out-of-range number sets ec;
    // either one rejects the path.
    if (ec != std::errc() || end != path.data() + path.size()) return std::nullopt;
    return id;
}

bool has(const StateSet& s, State st) {
    const auto n = std::uint32_t(st);
    return (s[n / 32] >> (n % 32)) & 1u;
}

// Each state is derived from its own node field, independently of the others. Focus is not read
// from the node; the caller supplies it through focused.
StateSet states_of(const Node& node, bool focused) {
    StateSet s{0, 0};
    if (!node.disabled) {
        set_state(s, State::Enabled);
        set_state(s, State::Sensitive);
    }
    // The window has no rectangle of its own, and is shown whenever there is a tree.
    const bool is_window = node.role == Role::Window;
    // A node shows only if its rectangle has strictly positive width and height; a rectangle with
    // x1 == x0 does not. A window shows even with no bounds.
    if (is_window ||
        (node.bounds && node.bounds->x1 > node.bounds->x0 && node.bounds->y1 > node.bounds->y0)) {
        set_state(s, State::Visible);
        set_state(s, State::Showing);
    }
    if (is_window) set_state(s, State::Active);
    if (node.focus) set_state(s, State::Focusable);
    if (focused) set_state(s, State::Focused);
    // toggled is optional. When it is absent, none of these states are set; when it holds false,
    // Selectable or Checkable is still set, without Selected or Checked.
    if (node.toggled) {
        // A tab is chosen, a button held in, everything else checked.
        switch (node.role) {
            case Role::Tab:
            case Role::ListItem:
            case Role::TreeItem:
                set_state(s, State::Selectable);
                if (*node.toggled) set_state(s, State::Selected);
                break;
            // A button never becomes Checkable, only Pressed while toggled is true.
            case Role::Button:
                if (*node.toggled) set_state(s, State::Pressed);
                break;
            default:
                set_state(s, State::Checkable);
                if (*node.toggled) set_state(s, State::Checked);
                break;
        }
    }
    // Expandable always comes with exactly one of Expanded or Collapsed.
    if (node.expanded) {
        set_state(s, State::Expandable);
        set_state(s, *node.expanded ? State::Expanded : State::Collapsed);
    }
    // Editable is set only for the two text roles, and only when they are writable. ReadOnly below
    // applies to any role.
    if (node.role == Role::TextInput || node.role == Role::MultilineTextInput) {
        set_state(s, node.role == Role::TextInput ? State::SingleLine : State::MultiLine);
        if (!node.readonly) set_state(s, State::Editable);
    }
    if (node.readonly) set_state(s, State::ReadOnly);
    if (node.required) set_state(s, State::Required);
    return s;
}

// Maps each State enumerator to its AT-SPI name string.
std::string_view state_name(State st) {
    switch (st) {
        case State::Active:
            return "active";
        case State::Checked:
            return "checked";
        case State::Collapsed:
            return "collapsed";
        case State::Editable:
            return "editable";
        case State::Enabled:
            return "enabled";
        case State::Expandable:
            return "expandable";
        case State::Expanded:
            return "expanded";
        case State::Focusable:
            return "focusable";
        case State::Focused:
            return "focused";
        case State::MultiLine:
            return "multi-line";
        case State::Pressed:
            return "pressed";
        case State::Selectable:
            return "selectable";
        case State::Selected:
            return "selected";
        case State::Sensitive:
            return "sensitive";
        case State::Showing:
            return "showing";
        case State::SingleLine:
            return "single-line";
        case State::Visible:
            return "visible";
        case State::Required:
            return "required";
        case State::Checkable:
            return "checkable";
        case State::ReadOnly:
            return "read-only";
    }
    // Reached only for a value that matches none of the cases above.
    return "invalid";
}

}  // namespace platform::a11y::atspi
