# Every system dependency becomes one imported target named dep::<name>.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

function(velmora_pkg name)
    pkg_check_modules(PKG_${name} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
    add_library(dep::${name} ALIAS PkgConfig::PKG_${name})
endfunction()

velmora_pkg(sodium libsodium)
velmora_pkg(crypto libcrypto)
velmora_pkg(png libpng16)
velmora_pkg(qrencode libqrencode)
velmora_pkg(zxing zxing)
velmora_pkg(cairo cairo)
velmora_pkg(harfbuzz harfbuzz)
velmora_pkg(freetype freetype2)
velmora_pkg(fontconfig fontconfig)
velmora_pkg(icu icu-uc)
velmora_pkg(sdl2 sdl2)
velmora_pkg(vulkan vulkan)
velmora_pkg(egl egl)
velmora_pkg(x11 x11)
velmora_pkg(xi xi)
velmora_pkg(nlohmann nlohmann_json)
velmora_pkg(dbus dbus-1)

if(VELMORA_TESTS)
    find_package(GTest REQUIRED)
endif()
if(VELMORA_BENCH)
    find_package(benchmark REQUIRED)
endif()

# BLAKE3: Debian ships the official C sources; build them with their SIMD kernels.
file(GLOB VELMORA_BLAKE3_DIR LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(GET VELMORA_BLAKE3_DIR 0 VELMORA_BLAKE3_DIR)
if(NOT EXISTS ${VELMORA_BLAKE3_DIR}/blake3.c)
    message(FATAL_ERROR "BLAKE3 C sources not found (package librust-blake3-dev)")
endif()
add_library(blake3 STATIC
    ${VELMORA_BLAKE3_DIR}/blake3.c
    ${VELMORA_BLAKE3_DIR}/blake3_dispatch.c
    ${VELMORA_BLAKE3_DIR}/blake3_portable.c
    ${VELMORA_BLAKE3_DIR}/blake3_sse2_x86-64_unix.S
    ${VELMORA_BLAKE3_DIR}/blake3_sse41_x86-64_unix.S
    ${VELMORA_BLAKE3_DIR}/blake3_avx2_x86-64_unix.S
    ${VELMORA_BLAKE3_DIR}/blake3_avx512_x86-64_unix.S)
target_include_directories(blake3 SYSTEM PUBLIC ${VELMORA_BLAKE3_DIR})
# The kernels are hand-written assembly; the sanitizers have nothing to add there.
set_source_files_properties(${VELMORA_BLAKE3_DIR}/blake3_sse2_x86-64_unix.S
    ${VELMORA_BLAKE3_DIR}/blake3_sse41_x86-64_unix.S
    ${VELMORA_BLAKE3_DIR}/blake3_avx2_x86-64_unix.S
    ${VELMORA_BLAKE3_DIR}/blake3_avx512_x86-64_unix.S
    PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
add_library(dep::blake3 ALIAS blake3)
