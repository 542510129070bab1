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

set(candidate ${OUTPUT}.unsealed)
file(REMOVE ${OUTPUT} ${candidate})
execute_process(
  COMMAND ${COMPILER} ${ARGUMENTS} -o ${candidate} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0 OR NOT EXISTS ${candidate})
  file(REMOVE ${candidate})
  message(FATAL_ERROR "SPIR-V to DXIL of ${SOURCE} failed:\n${log}")
endif()
file(READ ${candidate} magic LIMIT 4 HEX)
if(NOT magic STREQUAL "44584243")
  file(REMOVE ${candidate})
  message(FATAL_ERROR "${COMPILER} wrote no DXIL container for ${SOURCE}")
endif()

set(sealed ${OUTPUT}.sealed)
execute_process(
  COMMAND ${SEAL} ${candidate} ${sealed}
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
file(REMOVE ${candidate})
if(NOT result EQUAL 0 OR NOT EXISTS ${sealed})
  file(REMOVE ${sealed})
  message(FATAL_ERROR "sealing the DXIL of ${SOURCE} failed:\n${log}")
endif()
file(RENAME ${sealed} ${OUTPUT})
