#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dastrel_core/verify.hpp"
#include "dastrel_keloma/puente.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_libro/libro.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using velmora_core::voto::Apertura;
using velmora_core::voto::Compromiso;
using velmora_core::voto::Sentido;
using velmora_core::voto::Sufragio;

class Muestra : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "velmora-muestra-XXXXXX").string();
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        raiz = plantilla;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }

    // Every file under `dir` by relative path, with its bytes.
    static std::map<std::string, Bytes> contenido(const fs::path& dir) {
        std::map<std::string, Bytes> out;
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            std::ifstream f(e.path(), std::ios::binary);
            out[fs::relative(e.path(), dir).string()] =
                Bytes(std::istreambuf_iterator<char>(f), {});
        }
        return out;
    }
    static unsigned modo(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }

    fs::path raiz;
};

TEST_F(Muestra, DosEjecucionesEscribenLoMismo) {
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz / "a").has_value());
    // The real binary, into a directory that does not exist yet.
    const std::string orden = std::string(VELMORA_MUESTRA_BIN) + " " + (raiz / "b" / "c").string();
    ASSERT_EQ(std::system(orden.c_str()), 0);
    auto a = contenido(raiz / "a");
    auto b = contenido(raiz / "b" / "c");
    EXPECT_EQ(a, b);
    for (const char* f : {"constitucion.acta", "padron.pad", "actual", "libro.estado",
                          "claves/ana.seed", "claves/beto.seed", "claves/caro.seed"})
        EXPECT_TRUE(a.count(f)) << f;
    EXPECT_EQ(a.size(), 7u + 2u + 1u);  // two proposals in cas, one assembly
    for (const fs::path& d : {raiz / "a", raiz / "b" / "c"}) {
        EXPECT_EQ(modo(d / "claves"), 0700u);
        EXPECT_EQ(modo(d / "libro.estado"), 0600u);
        for (const char* s : {"ana", "beto", "caro"})
            EXPECT_EQ(modo(d / "claves" / (std::string(s) + ".seed")), 0600u);
        EXPECT_EQ(modo(d / "constitucion.acta"), 0644u);
    }
}

TEST_F(Muestra, NoPisaUnVastryExistente) {
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz).has_value());
    const auto antes = contenido(raiz);
    fs::remove(raiz / "padron.pad");
    auto r = velmora_muestra::escribir_muestra(raiz);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("constitucion.acta existe"), std::string::npos) << r.error();
    EXPECT_FALSE(fs::exists(raiz / "padron.pad"));  // nothing written
    const std::string orden =
        std::string(VELMORA_MUESTRA_BIN) + " " + raiz.string() + " 2>/dev/null";
    EXPECT_NE(std::system(orden.c_str()), 0);
    EXPECT_FALSE(fs::exists(raiz / "padron.pad"));
    (void)antes;
}

// A link at "constitucion.acta", even a dangling one, is a store: its seeds, its book and the
// book's chain seed are never overwritten.
TEST_F(Muestra, UnEnlaceColganteEsUnVastry) {
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz).has_value());
    for (const char* f : {"claves/ana.seed", "libro.estado"}) {
        std::ofstream(raiz / f, std::ios::binary | std::ios::trunc) << "de quien lo tiene";
    }
    fs::remove(raiz / "constitucion.acta");
    fs::create_symlink(raiz / "no-esta", raiz / "constitucion.acta");
    const auto antes = contenido(raiz);
    auto r = velmora_muestra::escribir_muestra(raiz);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "ya hay un vastry en " + raiz.string() +
                             " (constitucion.acta existe); no escribo nada");
    const std::string orden =
        std::string(VELMORA_MUESTRA_BIN) + " " + raiz.string() + " 2>/dev/null";
    EXPECT_NE(std::system(orden.c_str()), 0);
    EXPECT_EQ(contenido(raiz), antes);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(raiz / "constitucion.acta")));
}

// Everything below `dir` by relative path, links not followed: a directory, a link with its
// target, or a file with its bytes.
std::map<std::string, std::string> foto(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto e = fs::recursive_directory_iterator(dir); e != fs::recursive_directory_iterator();
         ++e) {
        const std::string nombre = fs::relative(e->path(), dir).string();
        if (e->is_symlink()) {
            out[nombre] = "enlace a " + fs::read_symlink(e->path()).string();
        } else if (e->is_directory()) {
            out[nombre] = "directorio";
        } else {
            std::ifstream f(e->path(), std::ios::binary);
            out[nombre] = "archivo " + std::string(std::istreambuf_iterator<char>(f), {});
        }
    }
    return out;
}

void escribir(const fs::path& ruta, const std::string& bytes) {
    fs::create_directories(ruta.parent_path());
    std::ofstream(ruta, std::ios::binary | std::ios::trunc) << bytes;
}

// Where the sample writes and where it refuses, through the library and through the program:
// a missing or empty directory takes it; anything else is refused, exit 2, with every file,
// link and folder around it as it was: above all a member's seed, and nothing is ever written
// through a link.
TEST_F(Muestra, SoloEscribeEnUnDirectorioNuevoOVacio) {
    const std::string SEMILLA(32, '\xa5');
    struct Caso {
        const char* nombre;
        // Prepares the case in `base` and gives the argument for the program.
        std::function<std::string(const fs::path& base)> preparar;
        // Written: the store is there; refused: what the refusal says.
        const char* rechazo;
    };
    const auto v = [](const fs::path& base) { return (base / "v").string(); };
    // "v" a link to an empty folder, named with `cola` after it: the system follows a link
    // that a path goes on through, even with "/" alone.
    const auto enlace_a_vacia = [&](std::string cola) {
        return [=](const fs::path& base) {
            fs::create_directory(base / "vacia");
            fs::create_directory_symlink(base / "vacia", base / "v");
            return v(base) + cola;
        };
    };
    const std::vector<Caso> casos = {
        {"no existe", v, nullptr},
        {"no existen ni los de arriba",
         [](const fs::path& base) { return (base / "a" / "b" / "v").string(); }, nullptr},
        {"vacío",
         [&](const fs::path& base) {
             fs::create_directory(base / "v");
             return v(base);
         },
         nullptr},
        {"vacío, con barra al final",
         [&](const fs::path& base) {
             fs::create_directory(base / "v");
             return v(base) + "/";
         },
         nullptr},
        {"con la semilla de un miembro",
         [&](const fs::path& base) {
             escribir(base / "v" / "claves" / "ana.seed", SEMILLA);
             return v(base);
         },
         "no está vacío (tiene «claves»)"},
        {"con la semilla y el padrón",
         [&](const fs::path& base) {
             escribir(base / "v" / "claves" / "ana.seed", SEMILLA);
             escribir(base / "v" / "padron.pad", "de otro vastry");
             return v(base);
         },
         "no está vacío (tiene «claves», «padron.pad»)"},
        {"con un archivo oculto",
         [&](const fs::path& base) {
             escribir(base / "v" / ".algo", "");
             return v(base);
         },
         "no está vacío (tiene «.algo»)"},
        {"con una carpeta vacía",
         [&](const fs::path& base) {
             fs::create_directories(base / "v" / "claves");
             return v(base);
         },
         "no está vacío (tiene «claves»)"},
        {"con una constitución",
         [&](const fs::path& base) {
             escribir(base / "v" / "constitucion.acta", "de otro vastry");
             escribir(base / "v" / "claves" / "ana.seed", SEMILLA);
             return v(base);
         },
         "(constitucion.acta existe)"},
        {"con un enlace colgante",
         [&](const fs::path& base) {
             fs::create_directory(base / "v");
             fs::create_directory_symlink(base / "no-esta", base / "v" / "claves");
             return v(base);
         },
         "no está vacío (tiene «claves»)"},
        {"con un enlace a la carpeta de semillas de otro",
         [&](const fs::path& base) {
             escribir(base / "otro" / "ana.seed", SEMILLA);
             fs::create_directory(base / "v");
             fs::create_directory_symlink(base / "otro", base / "v" / "claves");
             return v(base);
         },
         "no está vacío (tiene «claves»)"},
        {"es un enlace a una carpeta vacía", enlace_a_vacia(""), "es un enlace simbólico"},
        {"es un enlace a una carpeta vacía, con barras al final", enlace_a_vacia("//"),
         "es un enlace simbólico"},
        {"es un enlace a una carpeta vacía, seguido de /.", enlace_a_vacia("/."),
         "es un enlace simbólico"},
        {"es un enlace relativo a una carpeta vacía",
         [&](const fs::path& base) {
             fs::create_directory(base / "vacia");
             fs::create_directory_symlink("vacia", base / "v");
             return v(base);
         },
         "es un enlace simbólico"},
        {"es un enlace colgante",
         [&](const fs::path& base) {
             fs::create_directory_symlink(base / "no-esta", base / "v");
             return v(base);
         },
         "es un enlace simbólico"},
        {"es un enlace a un vastry con semillas",
         [&](const fs::path& base) {
             escribir(base / "otro" / "claves" / "ana.seed", SEMILLA);
             fs::create_directory_symlink(base / "otro", base / "v");
             return v(base);
         },
         "es un enlace simbólico"},
        {"es un archivo",
         [&](const fs::path& base) {
             escribir(base / "v", "hola");
             return v(base);
         },
         "existe y no es un directorio"},
    };
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz / "referencia").has_value());
    const auto referencia = contenido(raiz / "referencia");
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Through the library, then the program, each on a fresh copy of the case.
        const fs::path base_lib = raiz / ("lib" + std::to_string(n));
        const fs::path base_bin = raiz / ("bin" + std::to_string(n++));
        fs::create_directory(base_lib);
        fs::create_directory(base_bin);
        const std::string arg_lib = caso.preparar(base_lib), arg_bin = caso.preparar(base_bin);
        const auto antes_lib = foto(base_lib), antes_bin = foto(base_bin);
        auto r = velmora_muestra::escribir_muestra(arg_lib);
        const std::string orden =
            std::string(VELMORA_MUESTRA_BIN) + " '" + arg_bin + "' 2>" + (raiz / "err").string();
        const int estado = std::system(orden.c_str());
        ASSERT_TRUE(WIFEXITED(estado));
        std::ifstream f(raiz / "err");
        const std::string err(std::istreambuf_iterator<char>(f), {});
        if (!caso.rechazo) {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_EQ(WEXITSTATUS(estado), 0) << err;
            EXPECT_EQ(err, "");
            EXPECT_EQ(contenido(arg_lib), referencia);
            EXPECT_EQ(contenido(arg_bin), referencia);
            continue;
        }
        EXPECT_FALSE(r.has_value()) << "escribió";
        EXPECT_EQ(foto(base_lib), antes_lib);
        EXPECT_EQ(WEXITSTATUS(estado), 2);
        EXPECT_EQ(foto(base_bin), antes_bin);
        if (r) continue;
        EXPECT_NE(r.error().find(caso.rechazo), std::string::npos) << r.error();
        EXPECT_NE(r.error().find(arg_lib), std::string::npos) << r.error();
        EXPECT_TRUE(r.error().ends_with("; no escribo nada")) << r.error();
        std::string esperado = r.error();
        if (const auto en = esperado.find(arg_lib); en != std::string::npos)
            esperado.replace(en, arg_lib.size(), arg_bin);
        EXPECT_EQ(err, "velmora_muestra: " + esperado + "\n");
    }
}

// A successful run leaves the directory with the mode it had (the umask's when it is made) and
// nothing beside it.
TEST_F(Muestra, ElDirectorioQuedaConSuModoYNadaAlLado) {
    struct Caso {
        const char* nombre;
        std::optional<unsigned> existe;  // its mode when it is there before the run
        unsigned esperado;
    };
    const Caso casos[] = {
        {"vacío, 0750", 0750u, 0750u},
        {"vacío, 0701", 0701u, 0701u},
        {"nuevo, con umask 027", std::nullopt, 0750u},
    };
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const fs::path base = raiz / ("m" + std::to_string(n++));
        fs::create_directory(base);
        if (caso.existe) {
            fs::create_directory(base / "v");
            ASSERT_EQ(::chmod((base / "v").c_str(), *caso.existe), 0);
        }
        const std::string orden =
            "umask 027; " + std::string(VELMORA_MUESTRA_BIN) + " " + (base / "v").string();
        ASSERT_EQ(std::system(orden.c_str()), 0);
        EXPECT_EQ(modo(base / "v"), caso.esperado);
        EXPECT_TRUE(fs::exists(base / "v" / "constitucion.acta"));
        std::vector<std::string> al_lado;
        for (const auto& e : fs::directory_iterator(base))
            al_lado.push_back(e.path().filename().string());
        EXPECT_EQ(al_lado, std::vector<std::string>{"v"});
    }
}

// Starts the real binary with `args`; with `tope`, its files may not grow past that many bytes.
pid_t lanzar(std::vector<std::string> args, std::optional<rlim_t> tope = std::nullopt) {
    args.insert(args.begin(), VELMORA_MUESTRA_BIN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nulo = ::open("/dev/null", O_WRONLY);
        if (nulo >= 0) ::dup2(nulo, 2);
        if (tope) {
            const rlimit limite{*tope, *tope};
            if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Whether any regular file stands anywhere below `dir`; a directory that vanishes while it is
// looked at counts as nothing yet.
bool hay_archivo(const fs::path& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), fin; !ec && it != fin; it.increment(ec))
        if (it->is_regular_file(ec) && !ec) return true;
    return false;
}

// A run cut short while it writes leaves nothing that makes the next run refuse: the next one
// writes the whole sample, the same files as a clean run.
TEST_F(Muestra, UnaEjecucionCortadaNoImpideLaSiguiente) {
    struct Caso {
        const char* nombre;
        bool existe;  // the directory is there, empty, before the run
        std::vector<std::string> opciones;
        std::optional<rlim_t> tope;
        int senal;  // what ends the run: SIGKILL once it writes, or the size limit
    };
    const std::vector<Caso> casos = {
        {"matada al empezar a escribir en un directorio nuevo",
         false,
         {"--asientos", "20000"},
         std::nullopt,
         SIGKILL},
        {"matada al empezar a escribir en un directorio vacío",
         true,
         {"--asientos", "20000"},
         std::nullopt,
         SIGKILL},
        {"cortada al escribir el libro, que pasa del tamaño permitido",
         false,
         {"--asientos", "2000"},
         rlim_t{64 * 1024},
         SIGXFSZ},
    };
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz / "referencia").has_value());
    const auto referencia = contenido(raiz / "referencia");
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const fs::path base = raiz / ("k" + std::to_string(n++));
        const fs::path v = base / "v";
        fs::create_directory(base);
        if (caso.existe) fs::create_directory(v);
        auto args = caso.opciones;
        args.insert(args.begin(), v.string());
        const pid_t pid = lanzar(args, caso.tope);
        ASSERT_GT(pid, 0);
        int estado = 0;
        if (caso.senal == SIGKILL) {
            // Killed once its first file is there, long before its book is made.
            bool terminada = false;
            while (!hay_archivo(base)) {
                if (::waitpid(pid, &estado, WNOHANG) == pid) {
                    terminada = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_FALSE(terminada) << "terminó antes de escribir nada, estado " << estado;
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
        }
        ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
        // Cut short indeed: it did not end by itself.
        ASSERT_TRUE(WIFSIGNALED(estado)) << "terminó con " << WEXITSTATUS(estado);
        ASSERT_EQ(WTERMSIG(estado), caso.senal);
        EXPECT_TRUE(!fs::exists(fs::symlink_status(v)) || fs::is_empty(v));

        const std::string orden = std::string(VELMORA_MUESTRA_BIN) + " " + v.string();
        ASSERT_EQ(std::system(orden.c_str()), 0);
        EXPECT_EQ(contenido(v), referencia);
    }
}

// What a test does to the directories while the sample is being written: run once, at the write
// of the roll, through the atomic write's hook.
std::function<void()> al_escribir_el_padron;
bool antes_de_renombrar(const fs::path& destino) {
    if (destino.filename() == "padron.pad")
        if (auto f = std::exchange(al_escribir_el_padron, nullptr)) f();
    return false;
}

// The hidden directory a run builds the sample of `v` in, beside it.
constexpr const char* OBRA = ".v.velmora_muestra-";

// `foto` of `dir` without what lies in the run's hidden directories.
std::map<std::string, std::string> foto_sin_obra(const fs::path& dir) {
    auto f = foto(dir);
    std::erase_if(f, [](const auto& e) { return e.first.starts_with(OBRA); });
    return f;
}

// Removes the empty directory `dir`; one holding anything is a failure of the case.
void quitar(const fs::path& dir) {
    ASSERT_EQ(::rmdir(dir.c_str()), 0) << dir << ": " << std::strerror(errno);
}

void intercambiar(const fs::path& a, const fs::path& b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
        << a << " " << b << ": " << std::strerror(errno);
}

// While the sample is written, the directory taken is exchanged for a link to another store
// (or for that store, a file, nothing), something is put into it, or a link is put in the place
// the sample is built in: nothing is written into anything but the directory taken, the sample
// is not put in place, and nothing of it is left.
TEST_F(Muestra, SoloEscribeDondeRevisó) {
    struct Restaurar {
        ~Restaurar() {
            platform::archivo::prueba::fijar_fallo_antes_de_renombrar(nullptr);
            al_escribir_el_padron = nullptr;
        }
    } restaurar;
    platform::archivo::prueba::fijar_fallo_antes_de_renombrar(antes_de_renombrar);
    using Tipo = velmora_muestra::Fallo::Tipo;
    struct Caso {
        const char* nombre;
        // What is done in `base` while the sample of `base`/v is written.
        std::function<void(const fs::path& base)> hacer;
        Tipo tipo;
        const char* dice;
        // Where the other store is afterwards, relative to `base`.
        const char* otro;
        // Whether the run's hidden directory is gone (not when its name was taken from it).
        bool sin_obra = true;
    };
    const auto obra = [](const fs::path& base) {
        for (const auto& e : fs::directory_iterator(base))
            if (e.path().filename().string().starts_with(OBRA)) return e.path();
        ADD_FAILURE() << "no hay directorio de trabajo en " << base;
        return base / "nada";
    };
    const std::vector<Caso> casos = {
        {"v cambiado por un enlace a otro vastry",
         [](const fs::path& base) { intercambiar(base / "v", base / "enlace"); }, Tipo::Rechazo,
         "pasó a ser un enlace simbólico", "otro"},
        {"v cambiado por el directorio de otro vastry",
         [](const fs::path& base) { intercambiar(base / "v", base / "otro"); }, Tipo::Rechazo,
         "pasó a ser otro directorio", "v"},
        {"v cambiado por un archivo",
         [](const fs::path& base) {
             quitar(base / "v");
             escribir(base / "v", "hola");
         },
         Tipo::Rechazo, "dejó de ser un directorio", "otro"},
        {"v borrado", [](const fs::path& base) { quitar(base / "v"); }, Tipo::Rechazo,
         "desapareció", "otro"},
        {"una semilla puesta en v",
         [](const fs::path& base) { escribir(base / "v" / "ana.seed", "de alguien"); },
         Tipo::Rechazo, "dejó de estar vacío", "otro"},
        {"el directorio de trabajo cambiado por un enlace a otro vastry",
         [&](const fs::path& base) {
             const fs::path donde = obra(base);
             fs::create_directory_symlink("otro", base / (std::string(OBRA) + "enlace"));
             intercambiar(donde, base / (std::string(OBRA) + "enlace"));
         },
         Tipo::Escritura, "cambió", "otro", false},
    };
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const fs::path base = raiz / ("s" + std::to_string(n++));
        // Another community beside it, with a book of its own, and a link to it.
        ASSERT_TRUE(velmora_muestra::escribir_muestra(base / "otro", 1).has_value());
        escribir(base / "otro" / "claves" / "ana.seed", std::string(32, '\x5a'));
        fs::create_directory_symlink("otro", base / "enlace");
        const auto otro = foto(base / "otro");
        auto destino = velmora_muestra::tomar_destino(base / "v");
        ASSERT_TRUE(destino.has_value()) << destino.error();
        std::map<std::string, std::string> hecho;
        al_escribir_el_padron = [&] {
            caso.hacer(base);
            hecho = foto_sin_obra(base);
        };
        auto r = velmora_muestra::escribir_muestra(std::move(*destino));
        ASSERT_FALSE(hecho.empty()) << "no se llegó a escribir el padrón";
        EXPECT_FALSE(r.has_value()) << "escribió";
        if (!r) {
            EXPECT_EQ(r.error().tipo, caso.tipo);
            EXPECT_NE(r.error().texto.find(caso.dice), std::string::npos) << r.error().texto;
            EXPECT_NE(r.error().texto.find((base / "v").string()), std::string::npos)
                << r.error().texto;
        }
        // The other store byte for byte, and everything else as it was left.
        EXPECT_EQ(foto(base / caso.otro), otro);
        EXPECT_EQ(foto_sin_obra(base), hecho);
        if (caso.sin_obra) {
            EXPECT_EQ(foto(base), hecho);
        }
    }
}

// A write that fails leaves the directory as it was taken and nothing beside it; what it says
// names the file by the directory the user gave.
TEST_F(Muestra, UnaEscrituraFallidaNoDejaNada) {
    struct Restaurar {
        ~Restaurar() { platform::archivo::prueba::fijar_fallo_antes_de_renombrar(nullptr); }
    } restaurar;
    platform::archivo::prueba::fijar_fallo_antes_de_renombrar(
        [](const fs::path& destino) { return destino.filename() == "padron.pad"; });
    for (const bool existe : {false, true}) {
        SCOPED_TRACE(existe ? "v vacío" : "v nuevo");
        const fs::path base = raiz / (existe ? "existe" : "nuevo");
        fs::create_directory(base);
        if (existe) fs::create_directory(base / "v");
        auto destino = velmora_muestra::tomar_destino(base / "v");
        ASSERT_TRUE(destino.has_value()) << destino.error();
        auto r = velmora_muestra::escribir_muestra(std::move(*destino));
        ASSERT_FALSE(r.has_value()) << "escribió";
        EXPECT_EQ(r.error().tipo, velmora_muestra::Fallo::Tipo::Escritura);
        EXPECT_EQ(r.error().texto,
                  (base / "v" / "padron.pad").string() + ": fallo simulado antes de renombrar");
        EXPECT_EQ(foto(base), (std::map<std::string, std::string>{{"v", "directorio"}}));
    }
}

// The count of minutes is bounded so that the book written stays one the store reads back.
TEST_F(Muestra, AsientosAcotados) {
    const auto mucho = velmora_muestra::MAX_ASIENTOS + 1;
    auto r = velmora_muestra::escribir_muestra(raiz / "x", mucho);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), std::to_string(mucho) +
                             " asientos son demasiados: el libro no se podría leer (hasta 100000)");
    EXPECT_FALSE(fs::exists(raiz / "x"));
    const std::string orden = std::string(VELMORA_MUESTRA_BIN) + " " + (raiz / "x").string() +
                              " --asientos " + std::to_string(mucho) + " 2>" +
                              (raiz / "err").string();
    const int estado = std::system(orden.c_str());
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 2);
    std::ifstream err(raiz / "err");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}),
              "velmora_muestra: " + r.error() + "\n");
    EXPECT_FALSE(fs::exists(raiz / "x"));
    // The bound itself keeps the book well below what the store reads: about 300 bytes an
    // entry.
    static_assert(velmora_muestra::MAX_ASIENTOS * 1024 < velmora_store::MAX_LIBRO);
}

// Two members hold the whole assembly through the libraries and the store, then enter the
// minutes in the book.
TEST_F(Muestra, RecorridoCompleto) {
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz).has_value());
    velmora_store::Almacen almacen{raiz};

    auto acta_c = almacen.constitucion();
    ASSERT_TRUE(acta_c.has_value()) << acta_c.error();
    ASSERT_TRUE(acta_c->verificar().has_value());
    const auto& constitucion = acta_c->constitucion;
    auto padron = *almacen.padron();
    ASSERT_EQ(padron.size(), 3u);
    EXPECT_EQ(padron[1].label, "beto");
    const auto id = *almacen.actual();
    auto asamblea = *almacen.asamblea(id);
    const auto& conv = asamblea.convocatoria.convocatoria;
    ASSERT_EQ(conv.orden.size(), 3u);
    EXPECT_FALSE(conv.punto("3")->decide);
    EXPECT_EQ(conv.quorum, 2u);
    ASSERT_EQ(asamblea.deliberaciones.size(), 2u);
    // The proposals are in the content store.
    for (const auto& d : asamblea.deliberaciones)
        ASSERT_TRUE(almacen.cas_leer(d.propuesta).has_value());

    auto ana = *almacen.keypair("ana");
    auto beto = *almacen.keypair("beto");
    EXPECT_EQ(almacen.alias_de(beto.identity_id()), std::optional<std::string>("beto"));

    // Attendance.
    asamblea.asiste(ana);
    asamblea.asiste(beto);
    ASSERT_TRUE(almacen.guardar_asamblea(asamblea).has_value());
    // Open vote on "1", envelopes on "2".
    auto& d1 = asamblea.deliberaciones[0];
    auto& d2 = asamblea.deliberaciones[1];
    ASSERT_FALSE(d1.votacion.es_secreta());
    ASSERT_TRUE(d2.votacion.es_secreta());
    d1.votacion.abierta()->sufragios.push_back(
        Sufragio::emitir(ana, d1.propuesta, Sentido::AFavor));
    d1.votacion.abierta()->sufragios.push_back(
        Sufragio::emitir(beto, d1.propuesta, Sentido::AFavor));
    velmora_core::Hash32 sal_a{}, sal_b{};
    platform::crypto::random_bytes(sal_a);
    platform::crypto::random_bytes(sal_b);
    d2.votacion.secreta()->compromisos.push_back(
        Compromiso::depositar(ana, d2.propuesta, Sentido::EnContra, sal_a));
    d2.votacion.secreta()->compromisos.push_back(
        Compromiso::depositar(beto, d2.propuesta, Sentido::AFavor, sal_b));
    ASSERT_TRUE(almacen.guardar_asamblea(asamblea).has_value());
    // Before the envelopes are opened they are not counted.
    EXPECT_EQ(*asamblea.escrutar(1, constitucion), (velmora_core::voto::Escrutinio{0, 0, 0, 2}));
    d2.votacion.secreta()->aperturas.push_back(
        Apertura{ana.identity_id(), Sentido::EnContra, sal_a});
    d2.votacion.secreta()->aperturas.push_back(
        Apertura{beto.identity_id(), Sentido::AFavor, sal_b});
    ASSERT_TRUE(almacen.guardar_asamblea(asamblea).has_value());
    EXPECT_EQ(*almacen.asamblea(id), asamblea);

    // Close, seal and sign twice, saving after each signature.
    auto cuerpo = asamblea.cerrar(constitucion, padron, velmora_core::Costumbre{}, 1784000000);
    ASSERT_TRUE(cuerpo.has_value()) << velmora_core::texto(cuerpo.error());
    ASSERT_EQ(cuerpo->resultados.size(), 2u);
    EXPECT_EQ(cuerpo->resultados[0],
              (velmora_core::acta::Resultado{"1", d1.propuesta, 2, 0, 0, true}));
    EXPECT_EQ(cuerpo->resultados[1],
              (velmora_core::acta::Resultado{"2", d2.propuesta, 1, 1, 0, false}));
    auto acta = velmora_core::acta::ActaAsamblea::sellar(*cuerpo, {});
    ASSERT_TRUE(almacen.guardar_acta(acta).has_value());
    acta.firmar(ana);
    ASSERT_TRUE(almacen.guardar_acta(acta).has_value());
    EXPECT_EQ(velmora_core::texto(acta.verificar(constitucion, {}).error()),
              "el acta la firmaron 1; el umbral es 2");
    acta.firmar(beto);
    ASSERT_TRUE(almacen.guardar_acta(acta).has_value());
    auto acta_leida = *almacen.acta(id);
    EXPECT_EQ(acta_leida, acta);
    ASSERT_TRUE(acta_leida.verificar(constitucion, {}).has_value());
    EXPECT_EQ(acta_leida.firmantes_validos(constitucion), 2u);

    // Enter the minutes in the book, as ana.
    auto libro = almacen.libro();
    ASSERT_TRUE(libro.has_value()) << libro.error();
    const auto entradas_antes = libro->longitud();
    auto funcionario = dastrel_keloma::par_de_identidad(*almacen.semilla("ana"));
    ASSERT_TRUE(funcionario.has_value());
    auto seq =
        velmora_libro::asentar_acta(*libro, *funcionario, acta_leida, constitucion, {}, 1784000100);
    ASSERT_TRUE(seq.has_value()) << velmora_libro::texto(seq.error());
    EXPECT_EQ(*seq, entradas_antes);
    auto cuerpo_cas = *velmora_libro::cuerpo_para_cas(acta_leida);
    auto h = almacen.cas_guardar(cuerpo_cas);
    ASSERT_TRUE(h.has_value());
    const auto semilla_libro = *almacen.semilla_libro();
    ASSERT_TRUE(almacen.guardar_libro(semilla_libro, *libro).has_value());

    // Read everything back.
    auto releido = almacen.libro();
    ASSERT_TRUE(releido.has_value()) << releido.error();
    EXPECT_EQ(releido->entradas(), libro->entradas());
    EXPECT_EQ(releido->log().autor, libro->log().autor);
    EXPECT_EQ(*velmora_core::acta::ActaAsamblea::deserializar(*almacen.cas_leer(*h)), acta);

    auto resumen = dastrel_core::verify::verificar_registro(releido->log(), "asamblea", {});
    ASSERT_TRUE(resumen.has_value()) << dastrel_core::verify::texto_debug(resumen.error());
    EXPECT_EQ(resumen->actos, 1u);
    EXPECT_EQ(resumen->delegaciones, 3u);
    ASSERT_EQ(resumen->actos_por_serie.size(), 1u);
    EXPECT_EQ(resumen->actos_por_serie[0].first, "asamblea");
    EXPECT_EQ(resumen->guardianes, 3u);

    // The recorded act names the minutes' seal and the assembly.
    auto carga = dastrel_core::tipos::Carga::deserializar(releido->entradas()[*seq].datos);
    ASSERT_TRUE(carga.has_value());
    const auto& asentado = std::get<dastrel_core::tipos::ActoAsentado>(carga->valor);
    EXPECT_EQ(asentado.acto.contenido, velmora_libro::sello_asentado(acta.cuerpo));
    EXPECT_EQ(asentado.acto.referencias, std::vector<velmora_core::Hash32>{id});
    EXPECT_EQ(asentado.acto.tipo, "acta-asamblea");
    EXPECT_EQ(asentado.autor, ana.public_key());

    // A receipt under a freshly signed head.
    auto cabeza = releido->anclar(1784000200);
    auto constancia = velmora_libro::constancia_de_acta(*releido, *seq, cabeza);
    ASSERT_TRUE(constancia.has_value());
    const auto autoridad = keloma_core::identity::Keypair::from_seed(semilla_libro).public_key();
    EXPECT_EQ(cabeza.autoridad, autoridad);
    std::vector<dastrel_core::tipos::Cabeza> testigos{cabeza};
    auto veredicto = dastrel_core::verify::verificar_constancia(*constancia, autoridad, testigos);
    EXPECT_TRUE(veredicto.verde);
    EXPECT_EQ(veredicto.seq, *seq);
    EXPECT_FALSE(velmora_libro::constancia_de_acta(*releido, cabeza.altura, cabeza).has_value());
}

TEST_F(Muestra, AsientosParaLibrosGrandes) {
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz, 5).has_value());
    velmora_store::Almacen almacen{raiz};
    auto libro = almacen.libro();
    ASSERT_TRUE(libro.has_value()) << libro.error();
    auto resumen = dastrel_core::verify::verificar_registro(libro->log(), "asamblea", {});
    ASSERT_TRUE(resumen.has_value()) << dastrel_core::verify::texto_debug(resumen.error());
    EXPECT_EQ(resumen->actos, 5u);
    auto acta = almacen.acta(*almacen.actual());
    ASSERT_TRUE(acta.has_value());
    EXPECT_TRUE(acta->verificar(almacen.constitucion()->constitucion, {}).has_value());
    const std::string orden = std::string(VELMORA_MUESTRA_BIN) + " " + (raiz / "x").string() +
                              " --asientos zz 2>/dev/null";
    EXPECT_NE(std::system(orden.c_str()), 0);
    EXPECT_FALSE(fs::exists(raiz / "x"));
}

TEST_F(Muestra, OrdenDelDiaConMasPuntosVotados) {
    ASSERT_TRUE(velmora_muestra::escribir_muestra(raiz, 0, 5).has_value());
    velmora_store::Almacen almacen{raiz};
    auto asamblea = almacen.asamblea(*almacen.actual());
    ASSERT_TRUE(asamblea.has_value()) << asamblea.error();
    std::vector<std::string> votados;
    for (const auto& p : asamblea->convocatoria.convocatoria.orden) {
        if (!p.decide) continue;
        votados.push_back(p.clave);
        // Each voted point has its deliberation, whose proposal is in the content store.
        auto d = std::find_if(asamblea->deliberaciones.begin(), asamblea->deliberaciones.end(),
                              [&](const auto& x) { return x.clave == p.clave; });
        ASSERT_NE(d, asamblea->deliberaciones.end()) << p.clave;
        EXPECT_TRUE(almacen.cas_leer(d->propuesta).has_value()) << p.clave;
    }
    EXPECT_EQ(votados, (std::vector<std::string>{"1", "2", "4", "5", "6"}));
    // Out of range: refused before anything is written, by the library and by the program.
    for (std::uint64_t n : {std::uint64_t{1}, velmora_muestra::MAX_VOTADOS + 1})
        EXPECT_FALSE(velmora_muestra::escribir_muestra(raiz / "y", 0, n).has_value()) << n;
    EXPECT_FALSE(fs::exists(raiz / "y"));
    for (const char* n : {"1", "65", "tres"}) {
        const std::string orden = std::string(VELMORA_MUESTRA_BIN) + " " + (raiz / "x").string() +
                                  " --votados " + n + " 2>/dev/null";
        EXPECT_NE(std::system(orden.c_str()), 0) << n;
    }
    EXPECT_FALSE(fs::exists(raiz / "x"));
}

}  // namespace
