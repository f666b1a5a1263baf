# Tabsend's smaller Win32 windows and pieces, for the main window to use: the logo drawn
# with GDI, the busy notice, the About page with its web link, and the notification-area
# icon. Included from the folder of the Win32 Tabsend program; paths are given from here.
add_library(tabsend_win32_parts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AboutPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BusyNoticeWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Logo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrayIcon.cpp
)
target_link_libraries(tabsend_win32_parts PUBLIC tabsend_win32ui tabsend_forms comctl32 shell32
                      gdi32 user32)
