#pragma once
// What the bridge's bus thread shares between its parts: the tree it serves and the answers
// to the method calls of AT-SPI's interfaces. Used on that thread only.
#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform_a11y/atspi.hpp"

namespace platform::a11y::atspi {

// The last tree handed over, indexed for the calls.
class Arbol {
  public:
    void poner(TreeUpdate t);
    void vaciar();
    const TreeUpdate* tree() const { return tiene_ ? &t_ : nullptr; }
    const Node* nodo(NodeId id) const;
    // The parent's id (APPLICATION for the root); none for an id the tree lacks.
    std::optional<NodeId> padre(NodeId id) const;
    std::vector<NodeId> hijos(NodeId id) const;

  private:
    TreeUpdate t_;
    bool tiene_ = false;
    std::unordered_map<NodeId, std::size_t> pos_;
    std::unordered_map<NodeId, NodeId> padre_;
};

// The application object's own data.
struct Aplicacion {
    std::string nombre;          // the program's name
    std::string bus;             // our unique name on the accessibility bus
    std::string escritorio_bus;  // the desktop that embeds us, once embedded
    std::string escritorio_ruta = "/org/a11y/atspi/null";
    std::int32_t id = -1;  // given by the registry
};

// The answer to one method call on one of our objects (a reply or an error); actions are
// posted through the sink.
DBusMessage* responder(DBusMessage* llamada, const Arbol& arbol, Aplicacion& app,
                       const EventSink& sink);

// The answer to the cache's GetItems: an empty list. Clients then ask for what they need, and
// the events keep current what they keep.
DBusMessage* responder_cache(DBusMessage* llamada);

// Appends a string, each byte that is not UTF-8 made U+FFFD (D-Bus refuses such strings).
void poner_texto(DBusMessageIter* it, std::string_view s);
// Appends the (bus name, object path) pair that names an object.
void poner_ref(DBusMessageIter* it, const std::string& bus, const std::string& ruta);

}  // namespace platform::a11y::atspi
