// The positioned JSON reader: a text it accepts prints and reads back to the same value.
#include "comun.hpp"
#include "platform_json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    auto v = platform::json::parse(fuzz::texto(fuzz::Entrada(datos, tamano)));
    if (!v) {
        (void)v.error().display();
        return 0;
    }
    auto texto = platform::json::pretty(*v);
    if (!texto) return 0;  // a string that is not UTF-8 cannot be printed
    auto otra = platform::json::parse(*texto);
    fuzz::exigir(otra && platform::json::equal_strict(*otra, *v), "json ida y vuelta");
    return 0;
}
