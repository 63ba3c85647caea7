velmora_bench(scene SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scene.cpp
    DEPS platform_vector platform_gpu dep::cairo dep::freetype)
