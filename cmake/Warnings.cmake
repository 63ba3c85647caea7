# Warnings and sanitizers apply to our own targets only (velmora_target_options).
set(VELMORA_WARNINGS -Wall -Wextra -Wpedantic)
if(VELMORA_WERROR)
    list(APPEND VELMORA_WARNINGS -Werror)
endif()

if(VELMORA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VELMORA_FUZZ necesita clang (CC=clang CXX=clang++)")
    endif()
    # Every library is instrumented for coverage; only the harnesses link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(VELMORA_SANITIZE ON)
endif()

if(VELMORA_TSAN)
    if(VELMORA_SANITIZE)
        message(FATAL_ERROR "VELMORA_TSAN no se combina con VELMORA_SANITIZE")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
    add_link_options(-fsanitize=thread)
endif()

if(VELMORA_SANITIZE)
    set(VELMORA_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${VELMORA_SAN_FLAGS})
    add_link_options(${VELMORA_SAN_FLAGS})
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        # Sanitized tests at -O0 are needlessly slow on two cores.
        add_compile_options(-O1)
    endif()
endif()

function(velmora_target_options target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VELMORA_WARNINGS}>)
endfunction()
