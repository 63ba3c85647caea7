// The bridge's bus thread: the session bus for the desktop's accessibility switch, the
// accessibility bus for the registry and the clients, and the hand-over of trees from the
// runtime. All libdbus work happens on this thread.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform_a11y/atspi_bus.hpp"

namespace platform::a11y::atspi {

namespace {

// The registry's well-known name on the accessibility bus, which is the target of both Embed and
// Unembed.
constexpr const char* REGISTRO = "org.a11y.atspi.Registry";
// Every blocking call on the thread uses this limit, so one pass of the loop can stall for a few
// seconds while a service fails to answer.
constexpr int ESPERA_MS = 3000;  // the longest a call to the desktop's services may take

// Reads the process's command name from procfs. If the file cannot be read, getline leaves the
// string empty.
std::string nombre_programa() {
    std::ifstream f("/proc/self/comm");
    std::string s;
    std::getline(f, s);
    return s;
}

// Other threads reach the bus thread only through the atomics, the mutex-guarded pendiente_ and
// the eventfd wake-up. The connections, the switch, the tree and the application state are touched
// only by the thread.
class Puente final : public Adapter {
  public:
    explicit Puente(EventSink sink) : sink_(std::move(sink)) {
        // The eventfd is non-blocking, so draining it in esperar never blocks. It is created
        // before the thread starts so that despertar works from the first update.
        despertar_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Without a session bus no desktop can switch accessibility on: nothing to watch.
        const char* sesion = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Without an eventfd or a session address no thread starts. activo_ then stays false, and
        // update_if_active never calls the builder.
        if (despertar_ < 0 || !sesion || !*sesion) return;
        // Called before the thread touches libdbus.
        dbus_threads_init_default();
        // The address is copied into the lambda rather than keeping the getenv pointer.
        hilo_ = std::thread([this, dir = std::string(sesion)] { correr(dir); });
    }

    // The stop flag is set before the wake-up so the woken loop sees it and exits. The eventfd is
    // closed only after the join, because the thread polls it until then.
    ~Puente() override {
        parar_.store(true);
        despertar();
        if (hilo_.joinable()) hilo_.join();
        if (despertar_ >= 0) close(despertar_);
    }

    // Nothing but one load while no assistive technology listens.
    void update_if_active(const TreeBuilder& build) override {
        // The acquire load pairs with the release stores in activar and desactivar. While
        // inactive, the builder is never run.
        if (!activo_.load(std::memory_order_acquire)) return;
        // The tree is built outside the lock, so a slow build does not hold up the bus thread.
        TreeUpdate t = build();
        {
            std::lock_guard lock(mu_);
            // Only the newest update is kept. If three updates arrive before the thread wakes,
            // only the third is diffed against the current tree.
            pendiente_ = std::move(t);
        }
        despertar();
    }

    bool active() const override { return activo_.load(std::memory_order_acquire); }

  private:
    // Adds 1 to the eventfd counter, so several wakes before a read collapse into one poll
    // wake-up. A failed write is ignored.
    void despertar() {
        if (despertar_ < 0) return;
        const std::uint64_t uno = 1;
        [[maybe_unused]] const auto n = write(despertar_, &uno, sizeof uno);
    }

    // --- the thread ---

    void correr(const std::string& direccion) {
        DBusError err;
        dbus_error_init(&err);
        sesion_ = dbus_connection_open_private(direccion.c_str(), &err);
        // If the connection or the bus registration fails, the thread ends at once. cerrar copes
        // with a null connection.
        if (!sesion_ || !dbus_bus_register(sesion_, &err)) {
            dbus_error_free(&err);
            cerrar(sesion_);
            return;
        }
        // Keeps libdbus from ending the whole process when the session bus goes away.
        dbus_connection_set_exit_on_disconnect(sesion_, false);
        dbus_connection_add_filter(sesion_, &Puente::filtro_sesion, this, nullptr);
        // This rule matches property changes on the launcher's object. The next rule matches
        // changes of who owns its name, so the switch follows the launcher when it restarts.
        const std::string regla_props = std::string("type='signal',sender='") + BUS_A11Y +
                                        "',path='" + RUTA_BUS +
                                        "',interface='org.freedesktop.DBus.Properties',"
                                        "member='PropertiesChanged'";
        const std::string regla_dueno = std::string(
                                            "type='signal',sender='org.freedesktop.DBus',"
                                            "interface='org.freedesktop.DBus',"
                                            "member='NameOwnerChanged',arg0='") +
                                        BUS_A11Y + "'";
        dbus_bus_add_match(sesion_, regla_props.c_str(), nullptr);
        dbus_bus_add_match(sesion_, regla_dueno.c_str(), nullptr);
        // The first query comes after both matches are added, so a change sent in between is not
        // lost.
        consultar_estado();

        while (!parar_.load()) {
            // The handlers run here: they answer calls and may move the switch.
            vaciar(sesion_);
            if (a11y_) vaciar(a11y_);
            // recheck is set by the session filter when the launcher's name changes owner.
            if (estado_.revisar) consultar_estado();
            const bool quiere = estado_.quiere();
            // Tearing down comes before activar. If the accessibility bus dropped while
            // accessibility is still wanted, the same pass connects again.
            if (a11y_ && (!quiere || !dbus_connection_get_is_connected(a11y_))) desactivar(true);
            if (quiere && !a11y_) activar();
            // Losing the session bus ends the thread, which then leaves the accessibility bus too.
            if (!dbus_connection_get_is_connected(sesion_)) break;
            tomar_arbol();
            dbus_connection_flush(sesion_);
            if (a11y_) dbus_connection_flush(a11y_);
            // What blocking calls read meanwhile is already in libdbus's hands, not the socket's.
            if (pendiente(sesion_) || (a11y_ && pendiente(a11y_)) || estado_.revisar) continue;
            esperar();
        }
        desactivar(false);
        cerrar(sesion_);
    }

    // Takes the pointer by reference so the member is nulled. A private connection is closed
    // before its last unref.
    static void cerrar(DBusConnection*& c) {
        if (!c) return;
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }

    // Runs the handlers of everything already read, and sends everything queued.
    static void vaciar(DBusConnection* c) {
        // Each dispatch handles one message, so the loop runs until nothing read is left.
        while (dbus_connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
        }
        dbus_connection_flush(c);
    }

    static bool pendiente(DBusConnection* c) {
        return dbus_connection_get_dispatch_status(c) == DBUS_DISPATCH_DATA_REMAINS;
    }

    void esperar() {
        // Slot 0 is the wake-up, slot 1 the session socket, and slot 2 the accessibility socket or
        // -1, which poll skips.
        pollfd fds[3] = {{despertar_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        int fd = -1;
        if (dbus_connection_get_unix_fd(sesion_, &fd)) fds[1].fd = fd;
        if (a11y_ && dbus_connection_get_unix_fd(a11y_, &fd)) fds[2].fd = fd;
        // While enabled without a bus (the registry did not answer), try again now and then.
        const int limite = estado_.quiere() && !a11y_ ? 5000 : -1;
        // On a real poll error it returns without reading anything, and the loop simply tries
        // again.
        if (poll(fds, 3, limite) < 0 && errno != EINTR) return;
        // Reading resets the eventfd counter, so the next poll blocks again.
        if (fds[0].revents) {
            std::uint64_t n = 0;
            [[maybe_unused]] const auto r = read(despertar_, &n, sizeof n);
        }
        // A zero timeout moves whatever bytes are ready into libdbus's queue. They are dispatched
        // on the next pass of the loop.
        if (fds[1].revents) dbus_connection_read_write(sesion_, 0);
        if (a11y_ && fds[2].revents) dbus_connection_read_write(a11y_, 0);
    }

    // --- the desktop's switch ---

    // Who owns org.a11y.Bus now: the only client besides the daemon whose word on the switch
    // counts. Empty when nobody does (or the daemon does not answer).
    std::string dueno_del_bus() {
        DBusMessage* m = dbus_message_new_method_call(BUS_DBUS, "/org/freedesktop/DBus", BUS_DBUS,
                                                      "GetNameOwner");
        if (!m) return {};
        const char* nombre = BUS_A11Y;
        dbus_message_append_args(m, DBUS_TYPE_STRING, &nombre, DBUS_TYPE_INVALID);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(sesion_, m, ESPERA_MS, nullptr);
        dbus_message_unref(m);
        std::string out;
        // Only a method return with signature s counts. Timeouts (null r) and error replies leave
        // the result empty.
        if (es_respuesta(r, "s")) {
            const char* d = nullptr;
            dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &d, DBUS_TYPE_INVALID);
            out = d;
        }
        if (r) dbus_message_unref(r);
        return out;
    }

    // Asks the bus launcher, without starting it: no launcher, no assistive technology.
    void consultar_estado() {
        // The flags are reset before asking, so any failure below leaves accessibility off.
        estado_.habilitado = estado_.lector = false;
        estado_.revisar = false;
        estado_.dueno = dueno_del_bus();
        if (estado_.dueno.empty()) return;
        DBusMessage* m = dbus_message_new_method_call(estado_.dueno.c_str(), RUTA_BUS,
                                                      "org.freedesktop.DBus.Properties", "GetAll");
        if (!m) return;
        const char* iface = I_STATUS;
        dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_INVALID);
        // Disables auto-start so that asking does not launch the launcher.
        dbus_message_set_auto_start(m, false);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(sesion_, m, ESPERA_MS, nullptr);
        dbus_message_unref(m);
        if (es_respuesta(r, "a{sv}")) {
            DBusMessageIter it;
            dbus_message_iter_init(r, &it);
            leer_estado(&it, estado_);
        }
        if (r) dbus_message_unref(r);
    }

    // Messages the switch logic accepts are marked handled, and every other message continues to
    // later handlers.
    static DBusHandlerResult filtro_sesion(DBusConnection*, DBusMessage* m, void* datos) {
        auto* p = static_cast<Puente*>(datos);
        return filtrar_sesion(m, p->estado_) ? DBUS_HANDLER_RESULT_HANDLED
                                             : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    // --- the accessibility bus ---

    std::string direccion_a11y() {
        // An address in the environment takes precedence over asking the launcher.
        if (const char* d = std::getenv("AT_SPI_BUS_ADDRESS"); d && *d) return d;
        DBusMessage* m = dbus_message_new_method_call(BUS_A11Y, RUTA_BUS, BUS_A11Y, "GetAddress");
        DBusMessage* r = dbus_connection_send_with_reply_and_block(sesion_, m, ESPERA_MS, nullptr);
        dbus_message_unref(m);
        std::string out;
        // An error reply carries a string too: only a reply is an address.
        const char* d = nullptr;
        if (es_respuesta(r, "s") &&
            dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &d, DBUS_TYPE_INVALID))
            out = d;
        if (r) dbus_message_unref(r);
        return out;
    }

    void activar() {
        const std::string dir = direccion_a11y();
        if (dir.empty()) return;
        DBusError err;
        dbus_error_init(&err);
        a11y_ = dbus_connection_open_private(dir.c_str(), &err);
        if (!a11y_ || !dbus_bus_register(a11y_, &err)) {
            dbus_error_free(&err);
            cerrar(a11y_);
            return;
        }
        dbus_connection_set_exit_on_disconnect(a11y_, false);
        // Every path, ours or not, goes to the one dispatcher: each call gets its answer.
        static const DBusObjectPathVTable objetos{
            nullptr, &Puente::en_objeto, nullptr, nullptr, nullptr, nullptr};
        // The fallback at "/" covers every object path on the connection.
        dbus_connection_register_fallback(a11y_, "/", &objetos, this);
        // Each activation starts from a fresh application state and an empty tree, so the first
        // update is diffed against nothing.
        app_ = Aplicacion{};
        app_.nombre = nombre_programa();
        app_.bus = dbus_bus_get_unique_name(a11y_);
        arbol_.vaciar();

        // Embedding puts the application under the registry's desktop.
        DBusMessage* m =
            dbus_message_new_method_call(REGISTRO, RUTA_RAIZ, "org.a11y.atspi.Socket", "Embed");
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        // Embed's argument is this application's reference, made of its unique bus name and its
        // root path.
        poner_ref(&it, app_.bus, RUTA_RAIZ);
        DBusMessage* r = dbus_connection_send_with_reply_and_block(a11y_, m, ESPERA_MS, nullptr);
        dbus_message_unref(m);
        // The desktop that embeds us, as (bus name, object path).
        if (!es_respuesta(r, "(so)")) {
            if (r) dbus_message_unref(r);
            cerrar(a11y_);
            return;
        }
        DBusMessageIter ri, s;
        const char *bus = nullptr, *ruta = nullptr;
        dbus_message_iter_init(r, &ri);
        dbus_message_iter_recurse(&ri, &s);
        dbus_message_iter_get_basic(&s, &bus);
        dbus_message_iter_next(&s);
        dbus_message_iter_get_basic(&s, &ruta);
        app_.escritorio_bus = bus;
        app_.escritorio_ruta = ruta;
        dbus_message_unref(r);
        // The application becomes active only once it is embedded. The sink then asks the runtime
        // for a first tree, which arrives through update_if_active.
        activo_.store(true, std::memory_order_release);
        if (sink_) sink_(InitialTreeRequested{});
    }

    // Leaves the registry's desktop (when the bus is still there to tell) and the bus.
    void desactivar(bool avisar) {
        if (!a11y_) return;
        // Clearing the flag stops update_if_active from building further trees, and the unsent one
        // is dropped below.
        activo_.store(false, std::memory_order_release);
        {
            std::lock_guard lock(mu_);
            pendiente_.reset();
        }
        if (dbus_connection_get_is_connected(a11y_)) {
            DBusMessage* m = dbus_message_new_method_call(REGISTRO, RUTA_RAIZ,
                                                          "org.a11y.atspi.Socket", "Unembed");
            DBusMessageIter it;
            dbus_message_iter_init_append(m, &it);
            poner_ref(&it, app_.bus, RUTA_RAIZ);
            // No reply is awaited. The flush sends the message before the connection is closed.
            dbus_message_set_no_reply(m, true);
            dbus_connection_send(a11y_, m, nullptr);
            dbus_message_unref(m);
            dbus_connection_flush(a11y_);
        }
        cerrar(a11y_);
        arbol_.vaciar();
        // avisar is false when the thread is ending, so no Deactivated event is sent then.
        if (avisar && sink_) sink_(Deactivated{});
    }

    static DBusHandlerResult en_objeto(DBusConnection* c, DBusMessage* m, void* datos) {
        auto* p = static_cast<Puente*>(datos);
        // Signals and other non-calls go on to other handlers. Each method call gets the reply
        // that responder builds.
        if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        return contestar(c, m, responder(m, p->arbol_, p->app_, p->sink_));
    }

    // --- trees and their events ---

    void tomar_arbol() {
        std::optional<TreeUpdate> t;
        {
            std::lock_guard lock(mu_);
            // The swap takes the pending update and leaves pendiente_ empty in one step under the
            // lock.
            t.swap(pendiente_);
        }
        // An update that arrives while no accessibility bus is connected is dropped.
        if (!t || !a11y_) return;
        // The changes are computed before the new tree replaces the old one, since they compare
        // the two.
        const auto cambios = changes(arbol_.tree(), *t);
        arbol_.poner(std::move(*t));
        for (const Change& c : cambios) emitir(c);
    }

    void emitir(const Change& c) {
        using K = Change::Kind;
        // A vanished object is announced on the cache path so clients drop it, with no event body.
        if (c.kind == K::Gone) {
            // Clients drop what they kept of the object.
            DBusMessage* s =
                dbus_message_new_signal(RUTA_CACHE, "org.a11y.atspi.Cache", "RemoveAccessible");
            DBusMessageIter it;
            dbus_message_iter_init_append(s, &it);
            poner_ref(&it, app_.bus, object_path(c.source));
            dbus_connection_send(a11y_, s, nullptr);
            dbus_message_unref(s);
            return;
        }
        const char* iface =
            c.kind == K::Focus ? "org.a11y.atspi.Event.Focus" : "org.a11y.atspi.Event.Object";
        const char* miembro = "";
        std::string detalle;
        std::int32_t d1 = 0;
        switch (c.kind) {
            case K::ChildAdded:
            case K::ChildRemoved:
                miembro = "ChildrenChanged";
                detalle = c.kind == K::ChildAdded ? "add" : "remove";
                d1 = c.index;
                break;
            case K::Name:
            case K::Description:
                miembro = "PropertyChange";
                detalle = c.kind == K::Name ? "accessible-name" : "accessible-description";
                break;
            case K::State:
                miembro = "StateChanged";
                detalle = state_name(c.state);
                d1 = c.on ? 1 : 0;
                break;
            case K::Focus:
                miembro = "Focus";
                break;
            case K::Gone:
                break;
        }
        const std::string ruta = object_path(c.source);
        DBusMessage* s = dbus_message_new_signal(ruta.c_str(), iface, miembro);
        DBusMessageIter it, v, arr;
        dbus_message_iter_init_append(s, &it);
        const char* d = detalle.c_str();
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &d);
        // The event body is a detail string, two ints, a variant and an empty a{sv}. For example,
        // a child added at index 3 sends "add", 3, 0 and the child's reference.
        dbus_int32_t uno = d1, dos = 0;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &uno);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &dos);
        if (c.kind == K::ChildAdded || c.kind == K::ChildRemoved) {
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "(so)", &v);
            poner_ref(&v, app_.bus, object_path(c.child));
        } else if (c.kind == K::Name || c.kind == K::Description) {
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &v);
            poner_texto(&v, c.text);
        } else {
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &v);
            dbus_int32_t cero = 0;
            dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &cero);
        }
        dbus_message_iter_close_container(&it, &v);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &arr);
        dbus_message_iter_close_container(&it, &arr);
        dbus_connection_send(a11y_, s, nullptr);
        dbus_message_unref(s);
    }

    EventSink sink_;
    // Stays -1 when eventfd creation failed, which makes despertar do nothing.
    int despertar_ = -1;
    std::atomic<bool> activo_{false};
    std::atomic<bool> parar_{false};
    std::mutex mu_;
    // The newest tree not yet taken by the thread, written by other threads under mu_.
    std::optional<TreeUpdate> pendiente_;
    std::thread hilo_;

    // The thread's own.
    DBusConnection* sesion_ = nullptr;
    // Null whenever accessibility is off or the connection failed.
    DBusConnection* a11y_ = nullptr;
    Interruptor estado_;
    Arbol arbol_;
    Aplicacion app_;
};

}  // namespace

// Builds the bridge. Its constructor may already start the bus thread.
std::unique_ptr<Adapter> bridge(EventSink sink) {
    return std::make_unique<Puente>(std::move(sink));
}

}  // namespace platform::a11y::atspi
