# The bare SDL2 + Vulkan program the start-up is measured against; not a benchmark itself.
add_executable(startup_referencia ${CMAKE_CURRENT_SOURCE_DIR}/startup_referencia.cpp)
target_link_libraries(startup_referencia PRIVATE dep::sdl2 dep::vulkan)
velmora_target_options(startup_referencia)

velmora_bench(startup SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp
    DEPS velmora_muestra_lib platform_gpu_test_support)
target_compile_definitions(bench_startup PRIVATE
    VELMORA_PROGRAMA="$<TARGET_FILE:velmora>"
    VELMORA_REFERENCIA="$<TARGET_FILE:startup_referencia>")
add_dependencies(bench_startup velmora startup_referencia)
