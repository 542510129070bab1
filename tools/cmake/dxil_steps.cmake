# The steps both DXIL scripts (compile_dxil.cmake for DXC, compile_mesa_dxil.cmake for Mesa)
# take on a container on its way to the build's output. Each one removes what it leaves
# unfinished before it fails, so no half-made container survives for the next build to take as
# up to date.

# luxara_dxil_step(<produced file> <failure text> REMOVE <file>... COMMAND <command>...)
# Runs the command; when it fails or does not produce the file, removes the listed files and stops
# the script with the text and the command's output.
function(luxara_dxil_step produced failure)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "REMOVE;COMMAND")
  execute_process(COMMAND ${arg_COMMAND}
    RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT result EQUAL 0 OR NOT EXISTS ${produced})
    file(REMOVE ${produced} ${arg_REMOVE})
    message(FATAL_ERROR "${failure}:\n${log}")
  endif()
endfunction()

# luxara_require_container(<file> <compiler>): stops, removing the file, unless it starts with the
# container magic "DXBC".
function(luxara_require_container file compiler)
  file(READ ${file} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "44584243")
    file(REMOVE ${file})
    message(FATAL_ERROR "${compiler} wrote no DXIL container for ${SOURCE}")
  endif()
endfunction()
