# luxara_msvc_objects(<target> <source>...): compiles each source with clang's MSVC target
# (x86_64-pc-windows-msvc), the ABI the real host is built with, and links the objects into
# <target>, a MinGW-w64 program. The sources get no runtime at all: no C or C++ library, no
# exceptions, no RTTI, no static constructors, no default-library directives; whatever symbol
# the objects still need they define themselves. They see <target>'s own folders
# (luxara_layer_headers) and the host's binary interface, nothing else.
function(luxara_msvc_objects target)
  find_program(LUXARA_MSVC_CLANG NAMES clang++-14 clang++ REQUIRED)
  set(werror)
  if(LUXARA_WERROR)
    set(werror -Werror)
  endif()
  foreach(source IN LISTS ARGN)
    get_filename_component(source_path ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/msvc/${name}.obj)
    add_custom_command(OUTPUT ${object}
      COMMAND ${LUXARA_MSVC_CLANG} --target=x86_64-pc-windows-msvc -std=c++20 -O2 -Wall -Wextra ${werror}
              -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
              -Xclang -fno-autolink
              -I${PROJECT_BINARY_DIR}/include/${target}
              "-I$<JOIN:$<TARGET_PROPERTY:luxara_host_abi,INTERFACE_INCLUDE_DIRECTORIES>,;-I>"
              -MD -MF ${object}.d -c ${source_path} -o ${object}
      DEPENDS ${source_path}
      DEPFILE ${object}.d
      COMMENT "Compiling ${name} for the MSVC ABI"
      COMMAND_EXPAND_LISTS
      VERBATIM)
    set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${object})
  endforeach()
endfunction()
