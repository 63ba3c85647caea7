// The command lines of velmora_muestra and velmora: what each accepts, what it prints, and that
// a refused command line writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The child's exit code, or -1 when it did not exit normally, plus everything it wrote to stdout
// and stderr.
struct Salida {
    int codigo = -1;
    std::string out, err;
};

// Reads the whole file as text; a file that cannot be opened yields an empty string.
std::string leer(const fs::path& p) {
    std::ifstream f(p);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Runs bin with args inside dir, with no display and the store pointed into dir.
Salida ejecutar(const fs::path& dir, const std::string& bin, const std::vector<std::string>& args) {
    // The capture files sit beside dir, not in it, so they never count as something the command
    // wrote when the caller checks that dir stayed empty.
    const fs::path out = dir.parent_path() / "out.txt", err = dir.parent_path() / "err.txt";
    pid_t pid = fork();
    if (pid == 0) {
        // Any failure while preparing the child exits with 127, the same code as a failed execv,
        // so the parent sees a code no table row expects.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0) _exit(127);
        dup2(o, 1);
        dup2(e, 2);
        // With no display the program cannot open a window, and VELMORA_HOME under dir makes any
        // store it writes land inside dir, where the emptiness check sees it.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("VELMORA_HOME", (dir / "almacen").c_str(), 1);
        // argv[0] is the binary's path itself, and the list must end in nullptr for execv.
        std::vector<char*> argv{const_cast<char*>(bin.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A child killed by a signal reports -1, which matches no expected code.
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, leer(out), leer(err)};
}

struct Caso {
    const char* bin;
    std::vector<std::string> args;
    int codigo;
    const char* en_out;  // text expected on stdout, or nullptr for an empty stdout
    const char* en_err;  // text expected on stderr, or nullptr for an empty stderr
    bool escribe;        // whether the working directory may gain anything
};

// Each test gets its own temporary directory, named by PID and test name, cleared before use and
// removed afterwards.
class Ordenes : public ::testing::Test {
  protected:
    void SetUp() override {
        raiz = fs::temp_directory_path() /
               ("velmora_ordenes_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(raiz);
        fs::create_directories(raiz);
    }
    void TearDown() override { fs::remove_all(raiz); }
    fs::path raiz;
};

TEST_F(Ordenes, TablaDeLineasDeOrdenes) {
    // Both binary paths are macros defined outside this file.
    const std::string muestra = VELMORA_MUESTRA_BIN, velmora = VELMORA_BIN;
    const char* USO = "uso: velmora_muestra DIR [--asientos N]";
    // Help flags anywhere print usage on stdout and exit 0; every refused line exits 2 with its
    // message on stderr; only the last muestra row may write.
    const std::vector<Caso> casos = {
        {"muestra", {"-h"}, 0, USO, nullptr, false},
        {"muestra", {"--help"}, 0, USO, nullptr, false},
        {"muestra", {"d", "--help"}, 0, USO, nullptr, false},
        {"muestra", {}, 2, nullptr, USO, false},
        {"muestra", {"--bogus"}, 2, nullptr, "opción desconocida «--bogus»", false},
        {"muestra", {"-x", "d"}, 2, nullptr, USO, false},
        {"muestra", {"--asientos=3", "d"}, 2, nullptr, USO, false},
        {"muestra", {"d", "--asientos"}, 2, nullptr, USO, false},
        {"muestra", {"d", "--asientos", "0"}, 2, nullptr, "no es un número de asientos", false},
        {"muestra", {"d", "--asientos", "-3"}, 2, nullptr, "no es un número de asientos", false},
        {"muestra", {"d", "--asientos", "zz"}, 2, nullptr, "no es un número de asientos", false},
        {"muestra", {"d", "--asientos", "3x"}, 2, nullptr, "no es un número de asientos", false},
        {"muestra", {"a", "b"}, 2, nullptr, USO, false},
        {"muestra", {"d", "--asientos", "2"}, 0, nullptr, nullptr, true},
        {"velmora", {"--help"}, 2, nullptr, "VELMORA_HOME", false},
        {"velmora", {"-h"}, 2, nullptr, "velmora no admite argumentos", false},
        {"velmora", {"almacen"}, 2, nullptr, "velmora no admite argumentos", false},
    };
    for (const auto& c : casos) {
        std::string nombre = c.bin;
        for (const auto& a : c.args) nombre += " " + a;
        SCOPED_TRACE(nombre);
        // The working directory is recreated for every case, so one case's output cannot make the
        // next case's emptiness check fail.
        const fs::path dir = raiz / "cwd";
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto s = ejecutar(dir, std::string(c.bin) == "velmora" ? velmora : muestra, c.args);
        EXPECT_EQ(s.codigo, c.codigo) << s.err;
        if (c.en_out)
            EXPECT_NE(s.out.find(c.en_out), std::string::npos) << s.out;
        else
            EXPECT_EQ(s.out, "");
        if (c.en_err)
            EXPECT_NE(s.err.find(c.en_err), std::string::npos) << s.err;
        else
            EXPECT_EQ(s.err, "");
        // velmora's refusal is a single line: exactly one newline on stderr.
        if (std::string(c.bin) == "velmora") {
            // One line, not a usage page.
            EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1);
        }
        // The accepted muestra line must create d/constitucion.acta in the working directory;
        // every other case must leave it empty.
        if (c.escribe) {
            EXPECT_TRUE(fs::exists(dir / "d" / "constitucion.acta"));
        } else {
            EXPECT_TRUE(fs::is_empty(dir)) << "la orden rechazada escribió algo";
        }
    }
}

}  // namespace
