# cmake -P compile_hlsl.cmake -DCOMPILER=<glslangValidator> -DVALIDATOR=<spirv-val>
#   -DSOURCE=<file.hlsl> -DOUTPUT=<file.spv> -DDEPFILE=<file.d> -DFLAGS=<flag,flag,...>
#   [-DDEFINES=<NAME=VALUE,...>] [-DINCLUDES=<dir,...>]
#
# HLSL to validated SPIR-V. glslangValidator reports success even when it cannot write its
# output, and a half-written or unvalidated module must not survive for the next build to take
# as up to date, so the output only appears once it has passed spirv-val.
cmake_minimum_required(VERSION 3.25)

# Lists arrive comma-separated: a semicolon does not survive the custom command line.
foreach(list_name FLAGS DEFINES INCLUDES)
  if(DEFINED ${list_name})
    string(REPLACE "," ";" ${list_name} "${${list_name}}")
  endif()
endforeach()

foreach(required COMPILER VALIDATOR SOURCE OUTPUT DEPFILE FLAGS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "compile_hlsl.cmake needs -D${required}=...")
  endif()
endforeach()

set(arguments ${FLAGS})
foreach(define IN LISTS DEFINES)
  list(APPEND arguments -D${define})
endforeach()
foreach(dir IN LISTS INCLUDES)
  list(APPEND arguments -I${dir})
endforeach()

set(candidate ${OUTPUT}.unvalidated)
file(REMOVE ${OUTPUT} ${candidate})
execute_process(
  COMMAND ${COMPILER} ${arguments} --depfile ${DEPFILE} ${SOURCE} -o ${candidate}
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0 OR NOT EXISTS ${candidate})
  file(REMOVE ${candidate})
  message(FATAL_ERROR "HLSL compile of ${SOURCE} failed (${DEFINES}):\n${log}")
endif()

execute_process(
  COMMAND ${VALIDATOR} --target-env vulkan1.1 ${candidate}
  RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT result EQUAL 0)
  file(REMOVE ${candidate})
  message(FATAL_ERROR "spirv-val rejected ${SOURCE} (${DEFINES}):\n${log}")
endif()

# The depfile names the candidate; the build knows the module by its final name.
file(READ ${DEPFILE} dependencies)
string(REPLACE "${candidate}:" "${OUTPUT}:" dependencies "${dependencies}")
file(WRITE ${DEPFILE} "${dependencies}")
file(RENAME ${candidate} ${OUTPUT})
