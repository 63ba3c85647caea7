// The record reader's primitives, in an order the input chooses: every read either fails or
// stays inside the input.
#include "comun.hpp"
#include "platform_record/hex.hpp"
#include "platform_record/record.hpp"

namespace rec = platform::record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    if (tamano == 0) return 0;
    // The first byte is the script: three bits per step, repeated until the input ends.
    const std::uint8_t guion = datos[0];
    rec::Reader r(fuzz::Entrada(datos + 1, tamano - 1));
    for (unsigned paso = 0; !r.at_end(); ++paso) {
        const std::size_t antes = r.position();
        bool ok = false;
        switch ((guion >> (paso % 3 * 3)) & 7) {
            case 0: ok = bool(r.u8()); break;
            case 1: ok = bool(r.boolean()); break;
            case 2: ok = bool(r.u32()); break;
            case 3: ok = bool(r.u64()); break;
            case 4: ok = bool(r.i64()); break;
            case 5: ok = bool(r.str()); break;
            case 6: ok = bool(r.bytes()); break;
            case 7: ok = bool(r.index(3)); break;
        }
        fuzz::exigir(r.position() <= tamano - 1, "lectura fuera del registro");
        if (!ok) break;
        fuzz::exigir(r.position() > antes, "lectura que no avanza");
    }
    // Text helpers of the same library.
    (void)rec::from_hex(fuzz::texto(fuzz::Entrada(datos, tamano)));
    (void)rec::from_hex32(fuzz::texto(fuzz::Entrada(datos, tamano)));
    (void)rec::is_utf8(fuzz::texto(fuzz::Entrada(datos, tamano)));
    return 0;
}
