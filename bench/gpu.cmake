velmora_bench(gpu SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gpu.cpp
    DEPS orvane_raster orvane_hal platform_gpu platform_vector platform_gpu_test_support dep::sdl2)
