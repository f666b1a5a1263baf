# The program folder of the Windows build, the same in the build tree (build-win) and in an
# install (`cmake --install build-win --prefix DIR`, from which scripts/dev.sh package-windows
# makes the installer and the zip):
#
#   Startup.exe                the launcher: started in this folder
#   LanTable.ini               found by each build's start-up check (it looks in the working folder)
#   Normal\                    Tabsend.exe, its own LanTable.ini (read and written there), harrow.ico
#   Compatibility\             the same for the Compatibility build
#   tabsend-cli.exe            the command-line tool
#   examples\                  example language source files
#
# The two Tabsend.exe and their install rules belong to win32/tabsend/. The pictures and the
# initial table come from packaging/windows/: the cross build can run neither the Qt artwork
# tool nor tabsend-cli, so the Linux build makes them and checks that the committed copies
# are what it makes (tests/install/check_windows_files.sh). Windows paths have no
# lib/dex-language-tool: everything lies at the top of the install prefix.

set(TABSEND_WIN_PACKAGING ${CMAKE_SOURCE_DIR}/packaging/windows)
set(TABSEND_WIN_INITIAL_TABLE ${TABSEND_WIN_PACKAGING}/LanTable.ini)
set(TABSEND_WIN_HARROW ${TABSEND_WIN_PACKAGING}/harrow.ico)

# Build tree: copied when the committed file changes; a table a program has written since is
# left alone until then.
set(win_build_tree_files)
function(tabsend_win_copy source destination)
  add_custom_command(
    OUTPUT ${destination}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${destination}
    DEPENDS ${source})
  set(win_build_tree_files ${win_build_tree_files} ${destination} PARENT_SCOPE)
endfunction()
tabsend_win_copy(${TABSEND_WIN_INITIAL_TABLE} ${CMAKE_BINARY_DIR}/LanTable.ini)
foreach(folder Normal Compatibility)
  tabsend_win_copy(${TABSEND_WIN_INITIAL_TABLE} ${CMAKE_BINARY_DIR}/${folder}/LanTable.ini)
  tabsend_win_copy(${TABSEND_WIN_HARROW} ${CMAKE_BINARY_DIR}/${folder}/harrow.ico)
endforeach()
add_custom_target(tabsend_win_folder_files ALL DEPENDS ${win_build_tree_files})

# Install: the committed initial files, never a table written in the build tree.
install(TARGETS startup_win RUNTIME DESTINATION .)
install(FILES ${TABSEND_WIN_INITIAL_TABLE} DESTINATION .)
foreach(folder Normal Compatibility)
  install(FILES ${TABSEND_WIN_INITIAL_TABLE} ${TABSEND_WIN_HARROW} DESTINATION ${folder})
endforeach()
install(TARGETS tabsend-cli RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION examples)
