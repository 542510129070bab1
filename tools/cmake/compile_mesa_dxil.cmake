# cmake -P compile_mesa_dxil.cmake -DCOMPILER=<luxara-spirv-to-dxil> -DSEAL=<luxara-dxil-seal>
#   -DSOURCE=<file.spv> -DOUTPUT=<file.dxil> -DARGUMENTS=<arg|arg|...>
#
# SPIR-V (compiled from the HLSL with its own registers) to a DXIL container with Mesa's compiler
# (tools/dxil/build-compiler), then sealed: luxara-dxil-seal writes the digest the Direct3D 12
# runtime checks and refuses a container whose parts are wrong. The output only appears once both
# succeeded, so no unsealed or broken container survives for the next build to take as up to date.
cmake_minimum_required(VERSION 3.25)

# The list arrives |-separated: a semicolon does not survive the custom command line, and the
# compiler's own arguments hold commas.
string(REPLACE "|" ";" ARGUMENTS "${ARGUMENTS}")

foreach(required COMPILER SEAL SOURCE OUTPUT ARGUMENTS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "compile_mesa_dxil.cmake needs -D${required}=...")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/dxil_steps.cmake)

set(candidate ${OUTPUT}.unsealed)
set(sealed ${OUTPUT}.sealed)
file(REMOVE ${OUTPUT} ${candidate} ${sealed})
luxara_dxil_step(${candidate} "SPIR-V to DXIL of ${SOURCE} failed"
  COMMAND ${COMPILER} ${ARGUMENTS} -o ${candidate} ${SOURCE})
luxara_require_container(${candidate} ${COMPILER})
luxara_dxil_step(${sealed} "sealing the DXIL of ${SOURCE} failed" REMOVE ${candidate}
  COMMAND ${SEAL} ${candidate} ${sealed})
file(REMOVE ${candidate})
file(RENAME ${sealed} ${OUTPUT})
