# cmake -P compile_mesa_dxil.cmake -DCOMPILER=<luxara-spirv-to-dxil> -DSOURCE=<file.spv>
#   -DOUTPUT=<file.dxil> -DARGUMENTS=<arg|arg|...> [-DSEAL=<seal command, |-separated>]
#
# SPIR-V (compiled from the HLSL with its own registers) to a DXIL container with Mesa's compiler
# (tools/dxil/build-compiler), then sealed: SEAL writes the digest the Direct3D 12 runtime checks
# and refuses a container whose parts are wrong. The output only appears once both succeeded, so
# no unsealed or broken container survives for the next build to take as up to date.
cmake_minimum_required(VERSION 3.25)

# Lists arrive |-separated: a semicolon does not survive the custom command line, and the
# compiler's own arguments hold commas.
foreach(list_name ARGUMENTS SEAL)
  if(DEFINED ${list_name})
    string(REPLACE "|" ";" ${list_name} "${${list_name}}")
  endif()
endforeach()

foreach(required COMPILER SOURCE OUTPUT ARGUMENTS)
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

if(SEAL)
  execute_process(
    COMMAND ${SEAL} ${candidate}
    RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT result EQUAL 0)
    file(REMOVE ${candidate})
    message(FATAL_ERROR "sealing the DXIL of ${SOURCE} failed:\n${log}")
  endif()
endif()
file(RENAME ${candidate} ${OUTPUT})
