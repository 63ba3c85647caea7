// The runtime's task threads: how one starts, and what its failure says.
#include <new>
#include <system_error>
#include <thread>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/process.hpp"

namespace orvane_ui::eventloop {

std::string failure_text(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return "la tarea se quedó sin memoria";
    } catch (const std::exception& e) {
        return std::string("la tarea falló: ") + e.what();
    } catch (...) {
    }
    return "la tarea falló";
}

void spawn_thread(std::function<void()> body) {
    try {
        std::thread([body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // Not even the warning may take the process down.
                try {
                    orvane_hal::aviso::escribir("orvane-ui · " +
                                                failure_text(std::current_exception()));
                } catch (...) {
                }
            }
        }).detach();
    } catch (const std::system_error& e) {
        fatal("failed to spawn thread", e.what());
    }
}

}  // namespace orvane_ui::eventloop
