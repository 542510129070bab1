# luxara_static_library(<name> <glob>...): a static library from every source matching the globs
# (relative to the calling folder). Folders grow file by file, so the globs re-run on each build.
# A folder with no sources yet gives an interface target, so that dependents link unchanged.
function(luxara_static_library name)
  set(patterns)
  foreach(glob IN LISTS ARGN)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${glob})
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# luxara_link(<target> <visibility> <libs>...): target_link_libraries that also works on the
# interface stand-ins made above.
function(luxara_link target visibility)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} ${visibility} ${ARGN})
  endif()
endfunction()
