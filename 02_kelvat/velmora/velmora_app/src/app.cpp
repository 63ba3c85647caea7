#include "velmora_app/app.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

#include "orvane_theme/theme.hpp"
#include "velmora_app/vista.hpp"

namespace velmora_app_orvane {

using modelo::Modelo;

namespace {

Msg hecho(const modelo::Resultado<void>& r) {
    if (r) return Msg{msg::Hecho{}};
    return Msg{msg::Hecho{r.error()}};
}

Tarea tarea_de_carga(modelo::Directorio dir, std::uint8_t pestana,
                     std::optional<std::string> alias) {
    return [dir = std::move(dir), pestana, alias = std::move(alias)]() {
        // A load that fails shows why in an empty model; as an action's error it would start
        // another load, and fail again.
        std::shared_ptr<const Modelo> nuevo;
        try {
            nuevo = std::make_shared<const Modelo>(modelo::cargar_en(dir, pestana, alias));
        } catch (...) {
            Modelo m = Modelo::vacio(orvane_ui::eventloop::failure_text(std::current_exception()));
            m.pestana = pestana;
            m.dir = dir;
            nuevo = std::make_shared<const Modelo>(std::move(m));
        }
        return Msg{msg::Cargado{std::move(nuevo)}};
    };
}

}  // namespace

Lanzador lanzador_de(const orvane_ui::Handle<Msg>& handle) {
    // A task that fails inside (out of memory included) reports like any failed action.
    return [handle](Tarea t) {
        handle.spawn(std::move(t),
                     [](std::string texto) { return Msg{msg::Hecho{std::move(texto)}}; });
    };
}

void recargar_con(const Modelo& m, const Lanzador& lanzar) {
    lanzar(tarea_de_carga(m.dir, m.pestana, m.alias_elegido));
}

void recargar(const Modelo& m, const orvane_ui::Handle<Msg>& handle) {
    recargar_con(m, lanzador_de(handle));
}

Modelo arranque_con(modelo::Directorio dir, const Lanzador& lanzar) {
    lanzar(tarea_de_carga(dir, modelo::PESTANA_REUNION, std::nullopt));
    Modelo m = Modelo::vacio("abriendo el vastry…");
    m.pestana = modelo::PESTANA_REUNION;
    m.dir = std::move(dir);
    return m;
}

Modelo arranque_en(modelo::Directorio dir, const orvane_ui::Handle<Msg>& handle) {
    return arranque_con(std::move(dir), lanzador_de(handle));
}

Modelo arranque(const orvane_ui::Handle<Msg>& handle) {
    return arranque_en(std::nullopt, handle);
}

Modelo actualizar(Modelo m, Msg mensaje, const Lanzador& lanzar) {
    return std::visit(
        [&](auto&& x) -> Modelo {
            using T = std::decay_t<decltype(x)>;
            const modelo::Directorio dir = m.dir;
            if constexpr (std::is_same_v<T, msg::Cargado>) {
                if (!x.modelo) return m;
                const std::uint8_t pestana = m.pestana;
                std::optional<std::string> alias = m.alias_elegido;
                modelo::Directorio viejo = m.dir;
                Modelo nuevo = *x.modelo;
                nuevo.pestana = pestana;
                // The load counted votes for the alias it was started with; the member may
                // have been changed since.
                if (alias) nuevo.elegir_alias(std::move(*alias));
                if (!nuevo.dir) nuevo.dir = std::move(viejo);
                // A failed action's text outlives the reload it started.
                if (m.estado_es_error) nuevo.mostrar_error(std::move(m.estado));
                // The row stays where it was and moves only as far as the newest entry, which
                // the load selected, needs.
                nuevo.desplazamiento_libro = m.desplazamiento_libro;
                nuevo.libro_a_la_vista = true;
                // The body stays where the member left it; the view keeps it within reach.
                nuevo.desplazamiento_cuerpo = m.desplazamiento_cuerpo;
                return nuevo;
            } else if constexpr (std::is_same_v<T, msg::Pestana>) {
                // Another tab's body starts at its top.
                if (x.pestana != m.pestana) m.desplazamiento_cuerpo = 0.0f;
                m.pestana = x.pestana;
                m.quitar_error();
                return m;
            } else if constexpr (std::is_same_v<T, msg::ElegirEntrada>) {
                m.seleccion = x.seq;
                m.libro_a_la_vista = true;
                return m;
            } else if constexpr (std::is_same_v<T, msg::DesplazarLibro>) {
                // Until the row is first moved, the view may have shown it elsewhere than the
                // model says, to bring the selected entry into sight: the move starts there.
                const float maximo = std::max(0.0f, x.maximo);
                const float base =
                    m.libro_a_la_vista ? x.desde : std::min(m.desplazamiento_libro, maximo);
                const float nuevo = base + x.delta;
                m.desplazamiento_libro = std::isfinite(nuevo)
                                             ? std::clamp(nuevo, 0.0f, maximo)
                                             : std::min(m.desplazamiento_libro, maximo);
                m.libro_a_la_vista = false;
                return m;
            } else if constexpr (std::is_same_v<T, msg::DesplazarCuerpo>) {
                const float maximo = std::max(0.0f, x.maximo);
                const float nuevo = x.desde + x.delta;
                if (std::isfinite(nuevo)) m.desplazamiento_cuerpo = std::clamp(nuevo, 0.0f, maximo);
                return m;
            } else if constexpr (std::is_same_v<T, msg::ElegirAlias>) {
                m.elegir_alias(std::move(x.alias));
                return m;
            } else if constexpr (std::is_same_v<T, msg::Hecho>) {
                if (x.error) {
                    m.mostrar_error(std::move(*x.error));
                } else {
                    m.quitar_error();
                    m.estado.clear();
                }
                recargar_con(m, lanzar);
                return m;
            } else {
                // Every action and the reload key end what a failed action left on the status
                // line.
                m.quitar_error();
                if constexpr (std::is_same_v<T, msg::Asistir>) {
                    lanzar(
                        [dir, a = std::move(x.alias)] { return hecho(modelo::asistir(dir, a)); });
                    return m;
                } else if constexpr (std::is_same_v<T, msg::Votar>) {
                    lanzar([dir, v = std::move(x)] {
                        return hecho(modelo::votar(dir, v.alias, v.clave, v.sentido));
                    });
                    return m;
                } else if constexpr (std::is_same_v<T, msg::AbrirSobre>) {
                    lanzar([dir, s = std::move(x)] {
                        return hecho(modelo::abrir_sobre(dir, s.alias, s.clave));
                    });
                    return m;
                } else if constexpr (std::is_same_v<T, msg::Cerrar>) {
                    // No minimum notice: the members present decide when to close.
                    lanzar([dir] { return hecho(modelo::cerrar(dir, 0)); });
                    return m;
                } else if constexpr (std::is_same_v<T, msg::Firmar>) {
                    lanzar([dir, a = std::move(x.alias)] { return hecho(modelo::firmar(dir, a)); });
                    return m;
                } else if constexpr (std::is_same_v<T, msg::Asentar>) {
                    lanzar(
                        [dir, a = std::move(x.alias)] { return hecho(modelo::asentar(dir, a)); });
                    return m;
                } else {
                    static_assert(std::is_same_v<T, msg::Recargar>);
                    recargar_con(m, lanzar);
                    return m;
                }
            }
        },
        std::move(mensaje.v));
}

std::optional<Msg> tecla(const orvane_entrada::KeyEvent& k) {
    if (k.state != orvane_entrada::KeyState::Pressed) return std::nullopt;
    if (k.key.named_key() == orvane_entrada::NamedKey::F5) return Msg{msg::Recargar{}};
    if (const std::string* c = k.key.character_text()) {
        if (c->size() == 1 && (*c)[0] >= '1' && (*c)[0] <= '5')
            return Msg{msg::Pestana{std::uint8_t((*c)[0] - '1')}};
    }
    return std::nullopt;
}

orvane_compositor::View<Msg> ver_propia(const Modelo& m) {
    return vista::ver(m, orvane_theme::Theme());
}

namespace app {

Modelo VelmoraApp::init(const orvane_ui::Handle<Msg>& handle) {
    return arranque_en(std::nullopt, handle);
}

orvane_compositor::View<Msg> VelmoraApp::view(const Modelo& m) {
    return ver_propia(m);
}

Modelo VelmoraApp::update(Modelo m, Msg mensaje, const orvane_ui::Handle<Msg>& handle) {
    return actualizar(std::move(m), std::move(mensaje), lanzador_de(handle));
}

std::optional<Msg> VelmoraApp::on_key(const Modelo&, const orvane_entrada::KeyEvent& k) {
    return tecla(k);
}

}  // namespace app

}  // namespace velmora_app_orvane
