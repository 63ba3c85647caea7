// velmora: the assembly's window. Takes no arguments; the store comes from VELMORA_HOME, else
// HOME/.velmora.
#include <cstdio>

#include "orvane_ui/runtime.hpp"
#include "velmora_app/app.hpp"

int main(int argc, char**) {
    // Refused before any window exists, so a stray argument never looks like it was obeyed.
    if (argc > 1) {
        std::fputs("velmora no admite argumentos: el vastry se lee de VELMORA_HOME (o de "
                   "~/.velmora)\n",
                   stderr);
        return 2;
    }
    orvane_ui::run<velmora_app_orvane::app::VelmoraApp>();
    return 0;
}
