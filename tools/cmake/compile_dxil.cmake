# cmake -P compile_dxil.cmake -DCOMPILER=<dxc> -DCHECK=<luxara-dxil-seal> -DSOURCE=<file.hlsl>
#   -DOUTPUT=<file.dxil> [-DDEFINES=<NAME=VALUE,...>] [-DINCLUDES=<dir,...>]
#
# HLSL to a DXIL container for compute shader model 6.6. The output only appears when DXC
# succeeded and wrote a signed container ("DXBC" magic, non-zero digest) that
# `luxara-dxil-seal --check` finds sound, digest included; the embedding step checks the magic
# again.
cmake_minimum_required(VERSION 3.25)

# Lists arrive comma-separated: a semicolon does not survive the custom command line.
foreach(list_name FLAGS DEFINES INCLUDES)
  if(DEFINED ${list_name})
    string(REPLACE "," ";" ${list_name} "${${list_name}}")
  endif()
endforeach()

foreach(required COMPILER CHECK SOURCE OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "compile_dxil.cmake needs -D${required}=...")
  endif()
endforeach()

set(arguments -T cs_6_6 -E main)
foreach(define IN LISTS DEFINES)
  list(APPEND arguments -D ${define})
endforeach()
foreach(dir IN LISTS INCLUDES)
  list(APPEND arguments -I ${dir})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/dxil_steps.cmake)

set(candidate ${OUTPUT}.unchecked)
file(REMOVE ${OUTPUT} ${candidate})
luxara_dxil_step(${candidate} "DXIL compile of ${SOURCE} failed (${DEFINES})"
  COMMAND ${COMPILER} ${arguments} -Fo ${candidate} ${SOURCE})
luxara_require_container(${candidate} ${COMPILER})
# A container the validator did not sign keeps an all-zero digest, and D3D12 refuses it.
file(READ ${candidate} digest OFFSET 4 LIMIT 16 HEX)
if(digest MATCHES "^0+$")
  file(REMOVE ${candidate})
  message(FATAL_ERROR "${COMPILER} left ${SOURCE} unsigned: it needs its DXIL validator library")
endif()
luxara_dxil_step(${candidate} "the DXIL container DXC made of ${SOURCE} is not sound"
  REMOVE ${candidate} COMMAND ${CHECK} --check ${candidate})
file(RENAME ${candidate} ${OUTPUT})
