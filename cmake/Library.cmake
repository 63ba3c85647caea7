# velmora_library(NAME [DEPS targets...] [PRIVATE_DEPS targets...] [TEST_DEPS targets...])
#
# Declares the static library NAME from src/*.cpp with include/ as its public headers, and,
# when tests are on, the test executable NAME_tests from tests/*.cpp registered with CTest.
function(velmora_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
    if(srcs)
        add_library(${name} STATIC ${srcs})
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        velmora_target_options(${name})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
    if(VELMORA_TESTS)
        file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
        if(tests)
            velmora_test(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
        endif()
    endif()
endfunction()

# GoogleTest and the standard headers every test includes, compiled once for all the test
# programs, which share their compile options.
if(VELMORA_TESTS)
    # A program like the tests, so that the header is compiled with their options (-fPIE).
    add_executable(velmora_test_pch EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
    target_link_libraries(velmora_test_pch PRIVATE GTest::gmock GTest::gtest)
    target_compile_options(velmora_test_pch PRIVATE ${VELMORA_TEST_OPT})
    # SDL's flags define _REENTRANT for its users; every test defines it, so that one header
    # serves them all (a header compiled without it is refused where it is defined).
    target_compile_definitions(velmora_test_pch PRIVATE _REENTRANT)
    velmora_target_options(velmora_test_pch)
    target_precompile_headers(velmora_test_pch PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <chrono> <cstdint> <filesystem>
        <functional> <map> <memory> <optional> <string> <string_view> <thread> <variant>
        <vector>)
endif()

# velmora_test(NAME SOURCES files... [DEPS targets...] [COST seconds])
# A GoogleTest executable registered with CTest. Separate executables serve environment
# switches that a library reads once per process. COST, a test's usual length, lets a long test
# start first instead of running alone at the end.
function(velmora_test name)
    cmake_parse_arguments(ARG "" "COST" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/comun)
    target_compile_options(${name} PRIVATE ${VELMORA_TEST_OPT})
    target_compile_definitions(${name} PRIVATE _REENTRANT)
    target_precompile_headers(${name} REUSE_FROM velmora_test_pch)
    velmora_test_program(${name})
    set(propiedades)
    if(ARG_COST)
        set(propiedades PROPERTIES COST ${ARG_COST})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${propiedades})
endfunction()
