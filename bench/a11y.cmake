velmora_bench(a11y SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/a11y.cpp
    DEPS orvane_ui platform_a11y platform_window platform_gpu)
