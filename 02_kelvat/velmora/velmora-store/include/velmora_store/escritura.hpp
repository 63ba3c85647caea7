#pragma once
// The store reads every file through the platform's bounded read, writes it through the
// atomic-write helper, never through a linked directory, and checks names that come from data
// before they become file names. The application's own files under the store use the same.
#include "platform_archivo/archivo.hpp"

namespace velmora_store {

using platform::archivo::Acceso;
using platform::archivo::crear_directorio;
using platform::archivo::es_nombre_llano;
using platform::archivo::escribir_atomico;
using platform::archivo::Escritura;
using platform::archivo::exigir_nombre_llano;
using platform::archivo::exigir_que_quepa;
using platform::archivo::FalloLectura;
using platform::archivo::leer;

namespace prueba {
using platform::archivo::prueba::FalloAntesDeRenombrar;
using platform::archivo::prueba::fijar_fallo_antes_de_renombrar;
}  // namespace prueba

}  // namespace velmora_store
