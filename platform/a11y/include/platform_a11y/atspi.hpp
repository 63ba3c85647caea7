#pragma once
// The bridge to the Linux desktop's screen readers: AT-SPI2 over the accessibility D-Bus.
//
// It watches the session bus's org.a11y.Status properties; while accessibility is enabled
// (IsEnabled or ScreenReaderEnabled) it connects to the accessibility bus, embeds the
// application in the registry's desktop and asks the runtime for the tree; while it is not,
// it holds no connection to that bus and takes no tree. The bus work runs on a thread of its
// own, which answers from the last tree the runtime handed over and posts actions back.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform_a11y/a11y.hpp"

namespace platform::a11y::atspi {

// The object path of a node; the application object is "/org/a11y/atspi/accessible/root".
inline constexpr NodeId APPLICATION = 0;
std::string object_path(NodeId id);
// The node a path names, if it names one of ours.
std::optional<NodeId> node_of_path(std::string_view path);

// The AT-SPI role (AtspiRole) that stands for a role, and AT-SPI's name for it.
std::uint32_t role_of(Role role);
std::string_view role_name(Role role);

// AtspiStateType values used here.
enum class State : std::uint8_t {
    Active = 1,
    Checked = 4,
    Collapsed = 5,
    Editable = 7,
    Enabled = 8,
    Expandable = 9,
    Expanded = 10,
    Focusable = 11,
    Focused = 12,
    MultiLine = 17,
    Pressed = 20,
    Selectable = 22,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    SingleLine = 26,
    Visible = 30,
    Required = 33,
    Checkable = 41,
    ReadOnly = 43,
};
using StateSet = std::array<std::uint32_t, 2>;  // bit n of the pair is state n
bool has(const StateSet& s, State st);
StateSet states_of(const Node& node, bool focused);
// AT-SPI's name for a state, as state-changed events carry it.
std::string_view state_name(State st);

// What changed between two trees, as the events the bridge sends. The application object
// (APPLICATION) has the tree's root as its one child.
struct Change {
    enum class Kind : std::uint8_t {
        ChildAdded,    // child at index under source
        ChildRemoved,  // child at index under source
        Name,          // text: the new label
        Description,   // text: the new description
        State,         // state set (on) or cleared
        Focus,         // source gained the focus
        Gone,          // source no longer stands for what it stood for
    };
    Kind kind = Kind::Name;
    NodeId source = 0;
    NodeId child = 0;
    std::int32_t index = 0;
    State state = State::Focused;
    bool on = false;
    std::string text;
    bool operator==(const Change&) const = default;
};
// With no earlier tree, everything is new: the root is added under the application.
std::vector<Change> changes(const TreeUpdate* before, const TreeUpdate& after);

// The bridge for the runtime's main window.
std::unique_ptr<Adapter> bridge(EventSink sink);

}  // namespace platform::a11y::atspi
