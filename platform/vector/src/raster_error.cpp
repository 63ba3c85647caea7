#include "platform_vector/raster_error.hpp"

namespace platform::vector {

std::string RasterError::message() const {
    std::string head;
    switch (kind) {
        case RasterErrorKind::InvalidTarget:
            head = "destino de dibujo no válido";
            break;
        case RasterErrorKind::UnreadableFont:
            head = "no se pudo abrir una fuente";
            break;
        case RasterErrorKind::UnreadableImage:
            head = "imagen ilegible";
            break;
        case RasterErrorKind::Cairo:
            head = "cairo rechazó el dibujo";
            break;
        case RasterErrorKind::MalformedScene:
            head = "la escena está mal formada";
            break;
        case RasterErrorKind::Shader:
            head = "el dispositivo rechazó un sombreador";
            break;
        case RasterErrorKind::Allocation:
            head = "no se pudo reservar memoria en el dispositivo";
            break;
        case RasterErrorKind::TooLarge:
            head = "la escena excede los límites del dispositivo";
            break;
        case RasterErrorKind::DeviceLost:
            head = "el dispositivo está perdido";
            break;
    }
    return detail.empty() ? head : head + ": " + detail;
}

}  // namespace platform::vector
