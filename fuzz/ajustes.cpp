// The suite's settings files read as text straight into records, and through the value tree.
#include "comun.hpp"
#include "platform_json/json.hpp"
#include "ziren_config/config.hpp"

namespace {

template <class T>
void leer(std::string_view t, const std::optional<platform::json::Value>& v) {
    platform::json::Reader r(t);
    if (T::deserialize(r)) (void)r.end();
    if (v) (void)T::deserialize(*v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace ziren_config;
    const std::string_view t = fuzz::texto(fuzz::Entrada(datos, tamano));
    std::optional<platform::json::Value> v;
    if (auto p = platform::json::parse(t)) v = std::move(*p);

    if (auto c = ZirenConfig::from_text(t)) {
        // A record read from a file saves to a tree that reads back to the same record.
        auto otra = ZirenConfig::deserialize(c->to_json());
        fuzz::exigir(otra && *otra == *c, "ajustes ida y vuelta");
    }
    leer<ZirenConfig>(t, v);
    leer<LlmSettings>(t, v);
    leer<NamedLlm>(t, v);
    leer<SemanticSettings>(t, v);
    leer<VozSettings>(t, v);
    leer<AiConfig>(t, v);
    leer<CuotaSettings>(t, v);
    leer<EntradaConfig>(t, v);
    leer<VestrelSettings>(t, v);
    leer<AgenteSettings>(t, v);
    if (v) {
        auto copia = *v;
        (void)extraer_secretos(copia);
        (void)diff_sparse(ZirenConfig::defaults().to_json(), *v);
    }
    return 0;
}
