#include "dastrel_core/texto.hpp"

namespace dastrel_core {

std::string_view recortar(std::string_view texto) {
    constexpr std::string_view BLANCOS = " \t\n\r\f\v";
    const auto inicio = texto.find_first_not_of(BLANCOS);
    if (inicio == std::string_view::npos) return {};
    return texto.substr(inicio, texto.find_last_not_of(BLANCOS) - inicio + 1);
}

}  // namespace dastrel_core
