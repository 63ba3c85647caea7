#pragma once
// What the bridge's bus thread shares between its parts: the tree it serves, the answers to
// the method calls on its objects and the reading of the desktop's accessibility switch. Used
// on that thread only (and by the tests and the fuzz harness, which feed it messages).
//
// Every message read here comes from another process: its types are checked before anything
// is taken out of it.
#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform_a11y/atspi.hpp"

namespace platform::a11y::atspi {

inline constexpr const char* A11Y_BUS = "org.a11y.Bus";
inline constexpr const char* A11Y_BUS_PATH = "/org/a11y/bus";
inline constexpr const char* I_STATUS = "org.a11y.Status";
inline constexpr const char* DBUS_DAEMON = "org.freedesktop.DBus";
inline constexpr const char* ROOT_PATH = "/org/a11y/atspi/accessible/root";
inline constexpr const char* CACHE_PATH = "/org/a11y/atspi/cache";

// The last tree handed over, indexed for the calls.
class ServedTree {
  public:
    void set(TreeUpdate t);
    void clear();
    const TreeUpdate* tree() const { return has_tree_ ? &tree_ : nullptr; }
    const Node* node(NodeId id) const;
    // The parent's id (APPLICATION for the root); none for an id the tree lacks.
    std::optional<NodeId> parent(NodeId id) const;
    std::vector<NodeId> children(NodeId id) const;

  private:
    TreeUpdate tree_;
    bool has_tree_ = false;
    std::unordered_map<NodeId, std::size_t> position_;
    std::unordered_map<NodeId, NodeId> parent_;
};

// The application object's own data.
struct AppObject {
    std::string name;         // the program's name
    std::string bus;          // our unique name on the accessibility bus
    std::string desktop_bus;  // the desktop that embeds us, once embedded
    std::string desktop_path = "/org/a11y/atspi/null";
    std::int32_t id = -1;  // given by the registry
};

// The answer to one method call on any path of the accessibility bus: a reply with the
// signature the method declares, or one of D-Bus's standard errors (UnknownObject,
// UnknownInterface, UnknownMethod, InvalidArgs, UnknownProperty, PropertyReadOnly). Never
// null but when memory runs out. Actions are posted through the sink. Every call goes through
// here, checked against the one table of interfaces, so that no method lacks its answer.
DBusMessage* answer(DBusMessage* call, const ServedTree& tree, AppObject& app,
                    const EventSink& sink);

// Sends the answer unless the call asked for none, and lets it go.
DBusHandlerResult send_answer(DBusConnection* c, DBusMessage* call, DBusMessage* reply);

// The desktop's accessibility switch as the session bus tells it.
struct A11ySwitch {
    bool enabled = false;        // IsEnabled
    bool screen_reader = false;  // ScreenReaderEnabled
    // The unique name that owns org.a11y.Bus, empty while nobody does: only it and the bus
    // daemon may move the switch.
    std::string owner;
    // The owner changed: the state must be asked for again.
    bool recheck = false;

    bool wanted() const { return enabled || screen_reader; }
};

// Takes IsEnabled and ScreenReaderEnabled out of an a{sv} (the iterator is on the array);
// false, with nothing changed, when the value is not an a{sv} or a known key has no boolean.
bool read_status(DBusMessageIter* arr, A11ySwitch& s);

// What one message on the session bus does to the switch: PropertiesChanged of
// org.a11y.Status from the owner of org.a11y.Bus (or the daemon), NameOwnerChanged of
// org.a11y.Bus from the daemon. True when it was one of those and it was taken.
bool filter_session(DBusMessage* m, A11ySwitch& s);

// A method return with exactly that signature, or nothing usable.
bool is_reply(DBusMessage* r, const char* signature);

// Appends a string, each byte that is not UTF-8 made U+FFFD (D-Bus refuses such strings).
void append_text(DBusMessageIter* it, std::string_view s);
// Appends the (bus name, object path) pair that names an object.
void append_ref(DBusMessageIter* it, const std::string& bus, const std::string& path);

}  // namespace platform::a11y::atspi
