velmora_bench(libro SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/libro.cpp
    DEPS velmora_app velmora_app_orvane velmora_muestra_lib velmora_store dastrel_core orvane_ui
         platform_window platform_gpu)
