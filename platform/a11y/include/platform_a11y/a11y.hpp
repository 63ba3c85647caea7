#pragma once
// The accessibility adapter: the runtime offers tree updates to it, and it posts requests from
// assistive technology back into the event loop. The program uses the AT-SPI2 bridge
// (atspi.hpp); the null adapter serves where nothing may listen, the test adapter tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform::a11y {

using NodeId = std::uint64_t;

// The accessibility roles a node can play: the toolkit's 33 role codes name all but the
// window, which only the tree's root plays.
enum class Role : std::uint8_t {
    Button,
    TextInput,
    Heading,
    CheckBox,
    Label,
    Link,
    MenuItem,
    Tab,
    Image,
    Slider,
    Group,
    TabList,
    Toolbar,
    MenuBar,
    Menu,
    List,
    ListItem,
    Tree,
    TreeItem,
    Table,
    Row,
    Cell,
    ColumnHeader,
    ProgressIndicator,
    Alert,
    Status,
    Tooltip,
    Switch,
    Dialog,
    MultilineTextInput,
    Terminal,
    Splitter,
    GenericContainer,
    Window,
};
inline constexpr std::size_t ROLE_COUNT = std::size_t(Role::Window) + 1;

// A rectangle from (x0, y0) to (x1, y1) in the window's layout coordinates.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Rect&) const = default;
};

struct Node {
    Role role = Role::GenericContainer;
    std::optional<std::string> label;
    std::optional<std::string> description;
    std::optional<std::string> value;
    std::optional<bool> toggled;
    std::optional<bool> expanded;
    bool disabled = false;
    bool readonly = false;
    bool required = false;
    std::optional<Rect> bounds;
    bool click = false;  // the click action
    bool focus = false;  // the focus action
    std::vector<NodeId> children;
    bool operator==(const Node&) const = default;
};

// A full tree: every node with its id, the root's id and the focused node's.
struct TreeUpdate {
    std::vector<std::pair<NodeId, Node>> nodes;
    NodeId root = 1;
    NodeId focus = 1;
    // The window's top-left corner on the screen, for screen coordinates.
    std::int32_t origin_x = 0, origin_y = 0;
    bool operator==(const TreeUpdate&) const = default;

    // The node with that id, if the tree has it.
    const Node* find(NodeId id) const;
};

// Builds the tree on demand. Borrows the callable for the length of one call, so that
// offering a tree allocates nothing.
class TreeBuilder {
  public:
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, TreeBuilder>) TreeBuilder(const F& f)
        : obj_(&f),
          call_([](const void* o) -> TreeUpdate { return (*static_cast<const F*>(o))(); }) {}
    TreeUpdate operator()() const { return call_(obj_); }

  private:
    const void* obj_;
    TreeUpdate (*call_)(const void*);
};

enum class Action : std::uint8_t { Click, Focus, Other };

struct InitialTreeRequested {
    bool operator==(const InitialTreeRequested&) const = default;
};
struct ActionRequested {
    NodeId target = 0;
    Action action = Action::Click;
    std::optional<std::string> data;
    bool operator==(const ActionRequested&) const = default;
};
struct Deactivated {
    bool operator==(const Deactivated&) const = default;
};
using Event = std::variant<InitialTreeRequested, ActionRequested, Deactivated>;

// Posts an adapter event into the loop; callable from any thread.
using EventSink = std::function<void(Event)>;

class Adapter {
  public:
    virtual ~Adapter() = default;
    // Offers a tree: the adapter runs the builder only while assistive technology is active.
    virtual void update_if_active(const TreeBuilder& build) = 0;
    virtual bool active() const = 0;
};

class NullAdapter : public Adapter {
  public:
    void update_if_active(const TreeBuilder&) override {}
    bool active() const override { return false; }
};

// What a test adapter saw and the way to reach its loop; the test keeps one reference and
// the adapter the other.
class TestBridge {
  public:
    // Assistive technology asks for the tree (and becomes active), an action, or leaves.
    void request_initial_tree();
    void request_action(NodeId target, Action action, std::optional<std::string> data = {});
    void deactivate();

    std::vector<TreeUpdate> updates() const;
    bool active() const;

  private:
    friend class TestAdapter;
    void post(Event e);
    mutable std::mutex mu_;
    EventSink sink_;
    std::vector<TreeUpdate> updates_;
    bool active_ = false;
};

class TestAdapter : public Adapter {
  public:
    TestAdapter(std::shared_ptr<TestBridge> bridge, EventSink sink);
    ~TestAdapter() override;
    void update_if_active(const TreeBuilder& build) override;
    bool active() const override;

  private:
    std::shared_ptr<TestBridge> bridge_;
};

}  // namespace platform::a11y
