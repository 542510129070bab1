# Functions that build GPU programs and test kernels from HLSL and embed them as byte arrays.
# Included once by shaders/CMakeLists.txt; the functions are visible to every folder after it.
find_program(LUXARA_GLSLANG glslangValidator REQUIRED)
find_program(LUXARA_SPIRV_VAL spirv-val REQUIRED)

set(LUXARA_GPU_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

# luxara_compile_spirv(<source> <output.spv> [DEFINES <NAME=VALUE>...] [INCLUDES <dir>...]
#   [FLAGS <glslangValidator flag>...])
# FLAGS replaces LUXARA_SPIRV_FLAGS, the flags of the SPIR-V the simulation runs.
function(luxara_compile_spirv source output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINES;INCLUDES;FLAGS")
  get_filename_component(output_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${output_dir})
  if(NOT arg_FLAGS)
    set(arg_FLAGS ${LUXARA_SPIRV_FLAGS})
  endif()
  string(REPLACE ";" "," flags "${arg_FLAGS}")
  string(REPLACE ";" "," defines "${arg_DEFINES}")
  string(REPLACE ";" "," includes "${arg_INCLUDES}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DCOMPILER=${LUXARA_GLSLANG} -DVALIDATOR=${LUXARA_SPIRV_VAL}
      -DSOURCE=${source} -DOUTPUT=${output} -DDEPFILE=${output}.d
      -DFLAGS=${flags} -DDEFINES=${defines} -DINCLUDES=${includes}
      -P ${LUXARA_GPU_TOOLS_DIR}/compile_hlsl.cmake
    DEPENDS ${source} ${LUXARA_GPU_TOOLS_DIR}/compile_hlsl.cmake
    DEPFILE ${output}.d
    COMMENT "HLSL to SPIR-V: ${output}"
    VERBATIM)
endfunction()

# luxara_compile_dxil(<source> <output.dxil> [DEFINES <NAME=VALUE>...] [INCLUDES <dir>...])
function(luxara_compile_dxil source output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINES;INCLUDES")
  get_filename_component(output_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${output_dir})
  string(REPLACE ";" "," defines "${arg_DEFINES}")
  string(REPLACE ";" "," includes "${arg_INCLUDES}")
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/shaders/*.hlsli
    ${PROJECT_SOURCE_DIR}/shaders/*.h)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DCOMPILER=${LUXARA_DXC} -DCHECK=${LUXARA_DXIL_SEAL} -DSOURCE=${source} -DOUTPUT=${output}
      -DDEFINES=${defines} -DINCLUDES=${includes}
      -P ${LUXARA_GPU_TOOLS_DIR}/compile_dxil.cmake
    DEPENDS ${source} ${headers} ${LUXARA_DXIL_SEAL_TARGET}
      ${LUXARA_GPU_TOOLS_DIR}/compile_dxil.cmake ${LUXARA_GPU_TOOLS_DIR}/dxil_steps.cmake
    COMMENT "HLSL to DXIL: ${output}"
    VERBATIM)
endfunction()

# luxara_compile_mesa_dxil(<input.spv> <output.dxil>)
# The SPIR-V (compiled with LUXARA_DXIL_SPIRV_FLAGS, the HLSL's own registers) to a DXIL
# container with Mesa's compiler LUXARA_SPIRV_TO_DXIL and LUXARA_SPIRV_TO_DXIL_ARGUMENTS, sealed
# by LUXARA_DXIL_SEAL (tools/cmake/LuxaraDxilSeal.cmake).
function(luxara_compile_mesa_dxil input output)
  get_filename_component(output_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${output_dir})
  string(REPLACE ";" "|" arguments "${LUXARA_SPIRV_TO_DXIL_ARGUMENTS}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DCOMPILER=${LUXARA_SPIRV_TO_DXIL} -DSEAL=${LUXARA_DXIL_SEAL}
      -DSOURCE=${input} -DOUTPUT=${output} -DARGUMENTS=${arguments}
      -P ${LUXARA_GPU_TOOLS_DIR}/compile_mesa_dxil.cmake
    DEPENDS ${input} ${LUXARA_SPIRV_TO_DXIL} ${LUXARA_DXIL_SEAL_TARGET}
      ${LUXARA_GPU_TOOLS_DIR}/compile_mesa_dxil.cmake ${LUXARA_GPU_TOOLS_DIR}/dxil_steps.cmake
    COMMENT "SPIR-V to DXIL: ${output}"
    VERBATIM)
endfunction()

# luxara_embed_programs(<target> NAMESPACE <ns> FUNCTION <name> ENTRIES <entry>...)
# Each entry is "<name>|<kLuxara or kVanilla>|<kSpirv or kDxil>|<path>". Adds to <target> a
# generated source whose function <ns>::<name>() returns the table (shaders/embedded.h).
function(luxara_embed_programs target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAMESPACE;FUNCTION" "ENTRIES")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}_programs.manifest)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_programs.cpp)
  set(lines "namespace ${arg_NAMESPACE}\nfunction ${arg_FUNCTION}\n")
  set(bytecode)
  foreach(entry IN LISTS arg_ENTRIES)
    string(APPEND lines "program ${entry}\n")
    string(REGEX REPLACE "^.*\\|" "" path "${entry}")
    list(APPEND bytecode ${path})
  endforeach()
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${lines}")
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUTPUT=${generated}
      -P ${LUXARA_GPU_TOOLS_DIR}/embed_bytes.cmake
    DEPENDS ${bytecode} ${manifest} ${LUXARA_GPU_TOOLS_DIR}/embed_bytes.cmake
    COMMENT "Embedding ${target} programs"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
endfunction()

# luxara_gpu_test_kernels(<target> <file.hlsl>...)
# Compiles each test kernel to validated SPIR-V with the programs' binding map, the shared HLSL
# of shaders/ on the include path, and embeds them into <target>, where
# luxara::sim::gpu::TestKernel("<file name without .hlsl>") returns the words
# (tools/kernels/test_kernels.h).
function(luxara_gpu_test_kernels target)
  set(entries)
  foreach(source IN LISTS ARGN)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(source_dir ${source} DIRECTORY)
    set(spirv ${CMAKE_CURRENT_BINARY_DIR}/${target}_kernels/${name}.spv)
    luxara_compile_spirv(${source} ${spirv}
      INCLUDES ${source_dir} ${PROJECT_SOURCE_DIR}/shaders)
    list(APPEND entries "${name}|kLuxara|kSpirv|${spirv}")
  endforeach()
  luxara_embed_programs(${target} NAMESPACE luxara::sim::gpu FUNCTION TestKernels
    ENTRIES ${entries})
  target_link_libraries(${target} PRIVATE luxara_gpu_kernels)
endfunction()
