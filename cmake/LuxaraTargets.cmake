# How the build keeps the layers apart. No target has the repository root on its include path.
# Instead each target that owns headers gets an include directory of its own in the build tree,
# build/include/<target>/, holding nothing but links named after the folders (or files) it owns,
# so that "utils/settings.h" is spelled the same everywhere but is found only by the sources of
# targets that link luxara_utils. A source that includes a header of a layer its target does not
# link fails to compile ("No such file or directory"); tests/layering shows it.

# luxara_layer_headers(<target> <path>...): makes each <path> (a folder or a file, relative to
# the repository root) reachable as "<path>/..." for <target> and every target that links it.
function(luxara_layer_headers target)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(path IN LISTS ARGN)
    set(link ${root}/${path})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${link})
      # What an earlier layout of the build left there (links of single files, say) goes first.
      file(REMOVE_RECURSE ${link})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${link} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
