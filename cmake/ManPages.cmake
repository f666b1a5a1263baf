# The manual pages of tabsend-cli and dexio-sim, written in scdoc (docs/man/*.scd) and made at
# build time into <build>/man/<name>.1.gz, installed to share/man/man1. Without scdoc the
# pages are left out of the build and the install, with a note at configure time.
include(${CMAKE_SOURCE_DIR}/cmake/InstallLayout.cmake)

find_program(TABSEND_SCDOC scdoc)
if(NOT TABSEND_SCDOC)
  message(STATUS "scdoc not found: the man pages of tabsend-cli and dexio-sim are not built "
                 "(Debian: apt install scdoc)")
  return()
endif()
find_program(TABSEND_GZIP gzip REQUIRED)

set(TABSEND_MAN_PAGES)
foreach(page tabsend-cli dexio-sim)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(roff ${CMAKE_BINARY_DIR}/man/${page}.1)
  set(output ${roff}.gz)
  # gzip -n: no name or time stamp inside, so the same source gives the same file.
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "'${TABSEND_SCDOC}' < '${source}' > '${roff}' && '${TABSEND_GZIP}' -9n -c '${roff}' > '${output}.new'"
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.new ${output}
    DEPENDS ${source}
    COMMENT "Writing the man page ${page}(1)"
    VERBATIM)
  list(APPEND TABSEND_MAN_PAGES ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${TABSEND_MAN_PAGES})
install(FILES ${TABSEND_MAN_PAGES} DESTINATION share/man/man1)
