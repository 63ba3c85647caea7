velmora_bench(escrutinio SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/escrutinio.cpp
    DEPS velmora_core velmora_app_orvane velmora_muestra_lib velmora_store keloma_core)
