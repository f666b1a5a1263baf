# CLI11 (the command line of tabsend-cli) and nlohmann-json (its reports) are header-only
# libraries from Debian's packages. A native build finds their CMake package files. A cross
# build looks for packages in the target's root only, where Debian puts none; the headers
# themselves suit every platform, so it takes the host's headers from a folder of their own
# (only those two, never the host's whole include folder).
find_package(CLI11 QUIET)
find_package(nlohmann_json 3.10 QUIET)
foreach(lib IN ITEMS CLI11 nlohmann_json)
  if(lib STREQUAL "CLI11")
    set(target CLI11::CLI11)
    set(subdir CLI)
  else()
    set(target nlohmann_json::nlohmann_json)
    set(subdir nlohmann)
  endif()
  if(TARGET ${target})
    continue()
  endif()
  if(NOT CMAKE_CROSSCOMPILING OR NOT EXISTS /usr/include/${subdir})
    message(FATAL_ERROR "${lib} not found: install Debian's libcli11-dev and nlohmann-json3-dev")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/host-headers/${lib})
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/${subdir})
    file(CREATE_LINK /usr/include/${subdir} ${dir}/${subdir} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${dir})
endforeach()
