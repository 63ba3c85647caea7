velmora_bench(rebuild SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rebuild.cpp
    DEPS orvane_ui platform_window platform_gpu_test_support dep::sdl2)
