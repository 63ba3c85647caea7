// SVG path data as the image masks take it.
#include "comun.hpp"
#include "platform_geom/svg_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    (void)platform::geom::parse_svg_path(fuzz::texto(fuzz::Entrada(datos, tamano)));
    return 0;
}
