// Runs a harness over kept inputs (its seed corpus and every past crash), so that the
// ordinary test build checks them without libFuzzer. Arguments: files or directories.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> archivos;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file()) archivos.push_back(e.path());
        } else if (fs::is_regular_file(p)) {
            archivos.push_back(p);
        } else {
            std::fprintf(stderr, "no existe: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(archivos.begin(), archivos.end());
    for (const auto& a : archivos) {
        std::ifstream in(a, std::ios::binary);
        const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
        std::fprintf(stderr, "%s\n", a.c_str());
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    std::printf("%zu entradas\n", archivos.size());
    // A harness without a single kept input checks nothing.
    return archivos.empty() ? 1 : 0;
}
