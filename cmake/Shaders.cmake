# velmora_shader(TARGET SYMBOL FILE): compiles the GLSL 4.50 FILE (stage from its extension,
# .vert, .frag or .comp) twice at build time, to Vulkan SPIR-V embedded into TARGET as SYMBOL
# and to OpenGL SPIR-V embedded as SYMBOL_gl (see Embed). Sources include "platform_gpu.glsl"
# (platform/gpu/shaders), whose macros give each back end its own binding model.
find_program(VELMORA_GLSLANG glslangValidator REQUIRED)
set(VELMORA_SHADER_INCLUDE ${CMAKE_SOURCE_DIR}/platform/gpu/shaders)

function(velmora_shader target symbol file)
    get_filename_component(name ${file} NAME)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/spirv/${name}.spv)
    set(out_gl ${CMAKE_CURRENT_BINARY_DIR}/spirv/${name}.gl.spv)
    set(inc ${VELMORA_SHADER_INCLUDE})
    add_custom_command(OUTPUT ${out} ${out_gl}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/spirv
        COMMAND ${VELMORA_GLSLANG} -V --target-env vulkan1.1 -I${inc} -o ${out} ${file}
        COMMAND ${VELMORA_GLSLANG} -G -I${inc} -o ${out_gl} ${file}
        DEPENDS ${file} ${inc}/platform_gpu.glsl
        COMMENT "SPIR-V ${name}"
        VERBATIM)
    # Listing the outputs ties the compile step to the target.
    target_sources(${target} PRIVATE ${out} ${out_gl})
    velmora_embed(${target} ${symbol} ${out})
    velmora_embed(${target} ${symbol}_gl ${out_gl})
endfunction()
