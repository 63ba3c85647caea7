// The runtime's task threads: how one starts, and what its failure says.
#include <new>
#include <system_error>
#include <thread>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/process.hpp"

namespace orvane_ui::eventloop {

std::string texto_de_fallo(std::exception_ptr fallo) {
    try {
        std::rethrow_exception(fallo);
    } catch (const std::bad_alloc&) {
        return "la tarea se quedó sin memoria";
    } catch (const std::exception& e) {
        return std::string("la tarea falló: ") + e.what();
    } catch (...) {
    }
    return "la tarea falló";
}

void lanzar_hilo(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // Not even the warning may take the process down.
                try {
                    orvane_hal::aviso::escribir("orvane-ui · " +
                                                texto_de_fallo(std::current_exception()));
                } catch (...) {
                }
            }
        }).detach();
    } catch (const std::system_error& e) {
        fatal("failed to spawn thread", e.what());
    }
}

}  // namespace orvane_ui::eventloop
