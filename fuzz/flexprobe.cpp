// flexprobe's input: its own entry point run on the input as standard input, its output
// discarded. Its failures are its exit codes; a crash or a sanitizer report is a finding.
#include <iostream>
#include <sstream>
#include <string>

#include "comun.hpp"

int flexprobe_main(int argc, char** argv);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    std::istringstream entrada{std::string(fuzz::texto(fuzz::Entrada(datos, tamano)))};
    std::ostringstream salida;
    auto* cin_antes = std::cin.rdbuf(entrada.rdbuf());
    auto* cout_antes = std::cout.rdbuf(salida.rdbuf());
    char nombre[] = "flexprobe";
    char* argv[] = {nombre, nullptr};
    (void)flexprobe_main(1, argv);
    std::cin.rdbuf(cin_antes);
    std::cout.rdbuf(cout_antes);
    std::cin.clear();
    return 0;
}
