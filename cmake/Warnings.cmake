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
    # Line tables are all a sanitizer's report needs; full debug info costs a quarter of the build.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
    set(VELMORA_TEST_OPT -O0)
    add_link_options(-fsanitize=thread)
    # GCC's flow analysis under ThreadSanitizer reports optionals it cannot follow as maybe
    # uninitialised; the sanitizer build checks that warning as an error.
    list(APPEND VELMORA_WARNINGS -Wno-error=maybe-uninitialized)
endif()

if(VELMORA_SANITIZE)
    set(VELMORA_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${VELMORA_SAN_FLAGS})
    add_link_options(${VELMORA_SAN_FLAGS})
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        # Sanitized tests at -O0 are needlessly slow on two cores; line tables are all the
        # sanitizers' reports need, and full debug info costs a quarter of the build.
        add_compile_options(-O1 -g1)
        # Test sources are mostly assertions that call into the libraries: optimising them
        # costs a third of their compile time on two cores and buys the tests almost nothing.
        set(VELMORA_TEST_OPT -O0)
    endif()
    add_library(velmora_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)
    target_compile_definitions(velmora_sanitizer_defaults PRIVATE
        VELMORA_LSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
endif()

# Test programs take the sanitizers' defaults (leak suppressions, UB stack traces) from an
# object linked into them, not from the test's environment.
function(velmora_test_program target)
    velmora_target_options(${target})
    if(TARGET velmora_sanitizer_defaults)
        target_link_libraries(${target} PRIVATE velmora_sanitizer_defaults)
    endif()
endfunction()

function(velmora_target_options target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VELMORA_WARNINGS}>)
endfunction()
