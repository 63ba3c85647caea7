#pragma once
// The application's messages: what the window's controls, the keys and the background tasks
// tell the update function.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "velmora_app_orvane/modelo.hpp"

namespace velmora_app_orvane {

namespace msg {
// A freshly loaded model. Shared and never changed after loading, so that cloning the message
// (the runtime clones the message of a control each time it fires) costs nothing.
struct Cargado {
    std::shared_ptr<const modelo::Modelo> modelo;
    bool operator==(const Cargado& o) const {
        return modelo == o.modelo || (modelo && o.modelo && *modelo == *o.modelo);
    }
};
struct Pestana {
    std::uint8_t pestana = 0;  // 0..4
    bool operator==(const Pestana&) const = default;
};
struct ElegirEntrada {
    std::uint64_t seq = 0;
    bool operator==(const ElegirEntrada&) const = default;
};
struct ElegirAlias {
    std::string alias;
    bool operator==(const ElegirAlias&) const = default;
};
struct Asistir {
    std::string alias;
    bool operator==(const Asistir&) const = default;
};
struct Votar {
    std::string alias;
    std::string clave;
    std::uint8_t sentido = 0;  // 0 for, 1 against, 2 abstain
    bool operator==(const Votar&) const = default;
};
struct AbrirSobre {
    std::string alias;
    std::string clave;
    bool operator==(const AbrirSobre&) const = default;
};
struct Cerrar {
    bool operator==(const Cerrar&) const = default;
};
struct Firmar {
    std::string alias;
    bool operator==(const Firmar&) const = default;
};
struct Asentar {
    std::string alias;
    bool operator==(const Asentar&) const = default;
};
// An action ended: none on success, else its error text.
struct Hecho {
    std::optional<std::string> error;
    bool operator==(const Hecho&) const = default;
};
struct Recargar {
    bool operator==(const Recargar&) const = default;
};
// The book's row of entries moved by `delta` pixels from `desde`, the place the view showed,
// within 0..`maximo`.
struct DesplazarLibro {
    float desde = 0.0f;
    float delta = 0.0f;
    float maximo = 0.0f;
    bool operator==(const DesplazarLibro&) const = default;
};
// The tab body moved down by `delta` pixels from `desde`, the place the view showed, within
// 0..`maximo`.
struct DesplazarCuerpo {
    float desde = 0.0f;
    float delta = 0.0f;
    float maximo = 0.0f;
    bool operator==(const DesplazarCuerpo&) const = default;
};
}  // namespace msg

struct Msg {
    std::variant<msg::Cargado, msg::Pestana, msg::ElegirEntrada, msg::ElegirAlias, msg::Asistir,
                 msg::Votar, msg::AbrirSobre, msg::Cerrar, msg::Firmar, msg::Asentar, msg::Hecho,
                 msg::Recargar, msg::DesplazarLibro, msg::DesplazarCuerpo>
        v;
    bool operator==(const Msg&) const = default;
};

}  // namespace velmora_app_orvane
