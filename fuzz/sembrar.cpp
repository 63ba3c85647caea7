// Writes the seed corpora from real files made by the libraries themselves: a sample store
// with one entry in its book, the ledger desk's demo, a signed release, wire fragments, the
// suite's default settings, a receipt's QR code as PNG and grey pixels. Run by hand when a
// format changes:  fuzz_sembrar fuzz/semillas
#include <dbus/dbus.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dastrel_core/tipos.hpp"
#include "dastrel_mesa/demo.hpp"
#include "dastrel_mesa/qr.hpp"
#include "format/cable_asistente.hpp"
#include "format/cable_trama.hpp"
#include "format/grafo.hpp"
#include "format/recado.hpp"
#include "keloma_channel/release.hpp"
#include "keloma_core/identity.hpp"
#include "platform_json/json.hpp"
#include "qr/qr.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"
#include "ziren_config/config.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

fs::path salida;

void semilla(const std::string& harness, const std::string& nombre, const Bytes& b) {
    const fs::path p = salida / harness / nombre;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void semilla(const std::string& harness, const std::string& nombre, const std::string& t) {
    semilla(harness, nombre, Bytes(t.begin(), t.end()));
}

Bytes leer(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

template <class T>
Bytes o_nada(const T& r) {
    return r ? Bytes(r->begin(), r->end()) : Bytes{};
}

// A message as it travels on the bus; takes the message.
Bytes en_bytes(DBusMessage* m) {
    dbus_message_set_serial(m, 7);
    char* datos = nullptr;
    int n = 0;
    Bytes out;
    if (dbus_message_marshal(m, &datos, &n)) out.assign(datos, datos + n);
    dbus_free(datos);
    dbus_message_unref(m);
    return out;
}

// Calls on the accessibility bridge's objects and the session bus's signals about the switch,
// good and bad, as the bridge's harness reads them.
void sembrar_atspi() {
    const char* acc = "/org/a11y/atspi/accessible/";
    struct Llamada {
        std::string nombre, ruta;
        const char *iface, *metodo;
        std::string args;  // i: int32 0, u: uint32 1, s: a text, v: variant of int32 5
        bool sin_respuesta = false;
    };
    const Llamada llamadas[] = {
        {"hijo", std::string(acc) + "root", "org.a11y.atspi.Accessible", "GetChildAtIndex", "i"},
        {"rol", std::string(acc) + "1001", "org.a11y.atspi.Accessible", "GetRole", ""},
        {"estado", std::string(acc) + "1", nullptr, "GetState", ""},
        {"contiene", std::string(acc) + "1001", "org.a11y.atspi.Component", "Contains", "iiu"},
        {"accion", std::string(acc) + "1001", "org.a11y.atspi.Action", "DoAction", "i", true},
        {"get", std::string(acc) + "1000", "org.freedesktop.DBus.Properties", "Get", "ss"},
        {"getall", std::string(acc) + "root", "org.freedesktop.DBus.Properties", "GetAll", "s"},
        {"set", std::string(acc) + "root", "org.freedesktop.DBus.Properties", "Set", "ssv"},
        {"foo", std::string(acc) + "1001", "org.freedesktop.DBus.Properties", "Foo", "", true},
        {"idioma", std::string(acc) + "root", "org.a11y.atspi.Application", "GetLocale", "u"},
        {"cache", "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", ""},
    };
    for (const auto& l : llamadas) {
        DBusMessage* m = dbus_message_new_method_call(":1.3", l.ruta.c_str(), l.iface, l.metodo);
        dbus_message_set_sender(m, ":1.8");
        dbus_message_set_no_reply(m, l.sin_respuesta);
        DBusMessageIter it, v;
        dbus_message_iter_init_append(m, &it);
        const char* textos[] = {"org.a11y.atspi.Application", "Id"};
        int k = 0;
        for (const char c : l.args) {
            dbus_int32_t i = 0;
            dbus_uint32_t u = 1, cinco = 5;
            if (c == 'i') dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &i);
            if (c == 'u') dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &u);
            if (c == 's') dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &textos[k++ % 2]);
            if (c == 'v') {
                dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &v);
                dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &cinco);
                dbus_message_iter_close_container(&it, &v);
            }
        }
        semilla("atspi", "llamada-" + l.nombre, en_bytes(m));
    }

    // PropertiesChanged of org.a11y.Status: a{sv} from the bus's owner, a{ss} and a{ib} from
    // anyone; and the daemon telling who owns the bus.
    for (const char* firma : {"{sv}", "{ss}", "{ib}"}) {
        DBusMessage* m = dbus_message_new_signal("/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                 "PropertiesChanged");
        dbus_message_set_sender(m, firma[2] == 'v' ? ":1.5" : ":1.9");
        DBusMessageIter it, arr, e, v;
        dbus_message_iter_init_append(m, &it);
        const char *iface = "org.a11y.Status", *clave = "IsEnabled", *x = "x";
        dbus_bool_t si = true;
        dbus_int32_t uno = 1;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &iface);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, firma, &arr);
        dbus_message_iter_open_container(&arr, DBUS_TYPE_DICT_ENTRY, nullptr, &e);
        if (firma[1] == 'i')
            dbus_message_iter_append_basic(&e, DBUS_TYPE_INT32, &uno);
        else
            dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &clave);
        if (firma[2] == 'v') {
            dbus_message_iter_open_container(&e, DBUS_TYPE_VARIANT, "b", &v);
            dbus_message_iter_append_basic(&v, DBUS_TYPE_BOOLEAN, &si);
            dbus_message_iter_close_container(&e, &v);
        } else if (firma[2] == 's') {
            dbus_message_iter_append_basic(&e, DBUS_TYPE_STRING, &x);
        } else {
            dbus_message_iter_append_basic(&e, DBUS_TYPE_BOOLEAN, &si);
        }
        dbus_message_iter_close_container(&arr, &e);
        dbus_message_iter_close_container(&it, &arr);
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &arr);
        dbus_message_iter_close_container(&it, &arr);
        semilla("atspi", std::string("estado-a") + std::string(firma).substr(1, 2), en_bytes(m));
    }
    DBusMessage* m = dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             "NameOwnerChanged");
    dbus_message_set_sender(m, "org.freedesktop.DBus");
    const char *bus = "org.a11y.Bus", *antes = ":1.5", *ahora = ":1.9";
    dbus_message_append_args(m, DBUS_TYPE_STRING, &bus, DBUS_TYPE_STRING, &antes, DBUS_TYPE_STRING,
                             &ahora, DBUS_TYPE_INVALID);
    semilla("atspi", "dueno", en_bytes(m));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "uso: fuzz_sembrar <dir de semillas> <dir de flexprobe/golden/cases>\n");
        return 2;
    }
    salida = argv[1];
    const fs::path tmp = fs::temp_directory_path() / "velmora-sembrar";
    fs::remove_all(tmp);

    // The sample store, with its minutes entered in the book and a witness file.
    const fs::path dir = tmp / "muestra";
    if (!velmora_muestra::escribir_muestra(dir, 1)) return 1;
    const velmora_store::Almacen a{dir};
    const auto id = *a.actual();
    const std::string hex = velmora_store::hex(id);
    auto libro = a.libro();
    if (!libro) return 1;
    const auto cabeza = libro->anclar(velmora_muestra::CERRADA_EN);
    const std::vector<dastrel_core::tipos::Cabeza> cabezas{cabeza};
    const Bytes testigo = dastrel_core::tipos::serializar_cabezas(cabezas);

    // The model harness's first byte picks the file it replaces, in its own list's order.
    const struct {
        const char* nombre;
        fs::path ruta;
        std::uint8_t indice;
    } archivos[] = {{"constitucion", a.ruta("constitucion.acta"), 0},
                    {"padron", a.ruta("padron.pad"), 1},
                    {"actual", a.ruta("actual"), 2},
                    {"asamblea", a.ruta("asambleas") / hex, 3},
                    {"acta", a.ruta("actas") / hex, 4},
                    {"libro", a.ruta("libro.estado"), 5},
                    {"semilla", a.ruta("claves") / "ana.seed", 7}};
    for (const auto& f : archivos) {
        const Bytes b = leer(f.ruta);
        semilla("almacen", f.nombre, b);
        Bytes con_indice{f.indice};
        con_indice.insert(con_indice.end(), b.begin(), b.end());
        semilla("modelo", f.nombre, con_indice);
    }
    Bytes t{6};
    t.insert(t.end(), testigo.begin(), testigo.end());
    semilla("modelo", "testigo", t);
    Bytes sobre{8};
    sobre.resize(1 + 32, 0x5a);
    sobre.push_back(2);
    semilla("modelo", "sobre", sobre);

    semilla("keloma", "constitucion", leer(a.ruta("constitucion.acta")));
    semilla("keloma", "padron", leer(a.ruta("padron.pad")));
    semilla("velmora", "asamblea", leer(a.ruta("asambleas") / hex));
    semilla("velmora", "acta", leer(a.ruta("actas") / hex));
    semilla("velmora", "libro", leer(a.ruta("libro.estado")));
    for (std::uint64_t i = 0; i < libro->entradas().size(); ++i)
        semilla("dastrel", "carga-" + std::to_string(i), libro->entradas()[i].datos);
    semilla("dastrel", "testigo", testigo);
    const auto constancia = libro->constancia(libro->entradas().size() - 1, cabeza);
    if (!constancia) return 1;
    semilla("dastrel", "constancia", o_nada(constancia->serializar()));
    semilla("registro", "constancia", o_nada(constancia->serializar()));
    semilla("registro", "acta", leer(a.ruta("actas") / hex));

    // Tokens and the QR code of the same receipt.
    const auto token = dastrel_mesa::qr::constancia_token(*constancia);
    semilla("token", "constancia", *token);
    semilla("token", "con-blancos", "  " + *token + "\n");
    const auto matriz = dastrel_mesa::qr::constancia_matriz(*constancia);
    semilla("png", "constancia", o_nada(qr::png(*matriz, 1, 4)));
    const auto corta = qr::matriz(Bytes{'v', 'e', 'l', 'm', 'o', 'r', 'a'});
    semilla("png", "corta", o_nada(qr::png(*corta, 2, 4)));
    {
        // Grey pixels of the short code drawn at one pixel a module, with its quiet zone.
        const std::uint32_t lado = corta->ancho + 8;
        Bytes g{static_cast<std::uint8_t>(lado >> 8), static_cast<std::uint8_t>(lado),
                static_cast<std::uint8_t>(lado >> 8), static_cast<std::uint8_t>(lado)};
        for (std::uint32_t y = 0; y < lado; ++y)
            for (std::uint32_t x = 0; x < lado; ++x) {
                const bool dentro = x >= 4 && y >= 4 && x < lado - 4 && y < lado - 4;
                const bool negro = dentro && corta->modulos[(y - 4) * corta->ancho + (x - 4)];
                g.push_back(negro ? 0 : 255);
            }
        semilla("qr", "corta", g);
    }

    // The ledger desk's demo directory.
    const fs::path mesa = tmp / "mesa";
    if (!dastrel_mesa::demo::construir(mesa)) return 1;
    semilla("mesa", "estado", leer(mesa / "estado.dastrel"));

    // A signed release: every object it emits is a record of the distribution library.
    const auto par =
        keloma_core::identity::Keypair::from_seed(velmora_muestra::semilla_fija("ana"));
    const std::vector<keloma_channel::release::AppRelease> apps{
        {"calendario", {1, 2, 3}, {1, 2, 3, 4, 5, 6}, 0x900}, {"notas", {4, 5}, {}, 0}};
    const auto release =
        keloma_channel::release::construir_release(apps, par, "estable", 1783000000);
    if (!release) return 1;
    int n = 0;
    for (const auto& o : release->objetos) {
        semilla("format", "objeto-" + std::to_string(n), o.bytes);
        auto obj = format::tipos::Objeto::deserializar(o.bytes);
        if (obj) semilla("format", "datos-" + std::to_string(n), obj->datos);
        ++n;
    }
    const auto arbol = format::grafo::objeto_arbol({{"b", format::grafo::ModoEntrada::Archivo, id},
                                                    {"a", format::grafo::ModoEntrada::Arbol, id}});
    if (arbol) semilla("format", "arbol", arbol->datos);
    format::cable::MensajeAsistente m{format::cable::Consulta{7, "¿quórum?", {{"ana"}, id, {}}}};
    semilla("format", "asistente", o_nada(m.serializar()));

    // Wire fragments of a three-fragment message, each with its two-byte length, after the
    // buffer size; and a bridge request and response.
    Bytes flujo{0x40, 0x00};
    const auto trozos = format::cable::trocear_puente(2, 99, Bytes(3000, 0x61));
    for (const auto& f : *trozos) {
        flujo.push_back(static_cast<std::uint8_t>(f.size() >> 8));
        flujo.push_back(static_cast<std::uint8_t>(f.size()));
        flujo.insert(flujo.end(), f.begin(), f.end());
    }
    semilla("cable", "fragmentos", flujo);
    semilla("cable", "solicitud", Bytes{5, 0, 2, 'a', 'b', 0, 1, 'c', 0xaa, 0xbb});
    semilla("cable", "respuesta", Bytes{1, 2, 0, 2, 'd', 'e', 0xaa});

    // The suite's settings as its own writer prints them, and a sparse user file.
    const auto ajustes = platform::json::pretty(ziren_config::ZirenConfig::defaults().to_json());
    semilla("ajustes", "defaults", *ajustes);
    semilla("json", "defaults", *ajustes);
    semilla("ajustes", "usuario",
            "{\n  \"entrada\": {\"rueda_touchpad\": \"natural\"},\n  \"theme_variant\": "
            "\"Sunset\"\n}\n");
    semilla("json", "numeros", "[0, -1, 1.5e300, 18446744073709551615, \"\\u00e9\\ud83d\\ude00\"]");

    // The path data the compositor draws, and every kind of command.
    semilla("svg", "recorte", "M0 0 H5 V20 H0 Z");
    semilla("svg", "comandos",
            "M10 10 l10 0 h5 v-5 C10 0 20 10 20 20 S30 40 40 40 Q10 0 10 10 T20 20 "
            "A5 5 30 1 0 40 40 a2,2 0 0,1 -4-4z m1.5e1.5.5");

    // flexprobe: its golden cases.
    for (const auto& e : fs::directory_iterator(argv[2]))
        if (e.path().extension() == ".json") {
            auto b = leer(e.path());
            // The golden files hold the input beside the expected output; flexprobe ignores
            // the extra member.
            semilla("flexprobe", e.path().filename().string(), b);
        }

    sembrar_atspi();

    fs::remove_all(tmp);
    return 0;
}
