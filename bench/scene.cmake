velmora_bench(scene SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scene.cpp
    DEPS platform_vector_cairo platform_gpu dep::freetype)
