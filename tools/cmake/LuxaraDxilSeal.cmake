# luxara-dxil-seal (tools/dxil-container) for the machine that runs the build: it writes the
# digest the Direct3D 12 runtime checks into every container the build makes, and checks DXC's.
# Sets LUXARA_DXIL_SEAL (the tool's path) and LUXARA_DXIL_SEAL_TARGET (what builds it).
#
# A native build builds it as part of the project. A cross build (the Windows DLL) would make it a
# Windows program, so it is configured and built on its own with the build machine's compiler.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(seal_dir ${CMAKE_BINARY_DIR}/host-tools/dxil-container)
  set(LUXARA_DXIL_SEAL ${seal_dir}/luxara-dxil-seal)
  ExternalProject_Add(luxara_dxil_seal_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/dxil-container
    BINARY_DIR ${seal_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${LUXARA_DXIL_SEAL})
  set(LUXARA_DXIL_SEAL_TARGET luxara_dxil_seal_host)
else()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/dxil-container
    ${CMAKE_BINARY_DIR}/tools/dxil-container)
  set(LUXARA_DXIL_SEAL $<TARGET_FILE:luxara-dxil-seal>)
  set(LUXARA_DXIL_SEAL_TARGET luxara-dxil-seal)
endif()
