# velmora_shader(TARGET SYMBOL FILE [ENTRY NAME] [DEFINES NAME=VALUE...]): compiles the GLSL 4.50
# FILE (stage from its extension, .vert, .frag or .comp) twice at build time, to Vulkan SPIR-V
# embedded into TARGET as SYMBOL and to OpenGL SPIR-V embedded as SYMBOL_gl (see Embed). DEFINES
# make variants of one source, each under its own symbol. ENTRY renames the source's `main` in
# the SPIR-V, for pipelines that name their stages' entry points. Sources include
# "platform_gpu.glsl" (platform/gpu/shaders), whose macros give each back end its own binding
# model.
find_program(VELMORA_GLSLANG glslangValidator REQUIRED)
set(VELMORA_SHADER_INCLUDE ${CMAKE_SOURCE_DIR}/platform/gpu/shaders)

function(velmora_shader target symbol file)
    cmake_parse_arguments(ARG "" "ENTRY" "DEFINES" ${ARGN})
    get_filename_component(name ${file} NAME)
    get_filename_component(ext ${file} EXT)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/spirv/${symbol}${ext}.spv)
    set(out_gl ${CMAKE_CURRENT_BINARY_DIR}/spirv/${symbol}${ext}.gl.spv)
    set(inc ${VELMORA_SHADER_INCLUDE})
    set(defines)
    foreach(d IN LISTS ARG_DEFINES)
        list(APPEND defines -D${d})
    endforeach()
    set(entry)
    if(ARG_ENTRY)
        set(entry -e ${ARG_ENTRY} --source-entrypoint main)
    endif()
    add_custom_command(OUTPUT ${out} ${out_gl}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/spirv
        COMMAND ${VELMORA_GLSLANG} -V --target-env vulkan1.1 -I${inc} ${defines} ${entry} -o ${out} ${file}
        COMMAND ${VELMORA_GLSLANG} -G -I${inc} ${defines} ${entry} -o ${out_gl} ${file}
        DEPENDS ${file} ${inc}/platform_gpu.glsl
        COMMENT "SPIR-V ${name} ${ARG_ENTRY} ${ARG_DEFINES}"
        VERBATIM)
    # Listing the outputs ties the compile step to the target.
    target_sources(${target} PRIVATE ${out} ${out_gl})
    velmora_embed(${target} ${symbol} ${out})
    velmora_embed(${target} ${symbol}_gl ${out_gl})
endfunction()
