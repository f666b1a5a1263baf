#pragma once
// The program icon, drawn with GDI: a display unit with a language on its screen and a
// download arrow going into it, transparent around the unit (the same picture the Qt build
// draws for its windows).

#include <windows.h>

namespace tabsend::win32ui {

// A new icon of size x size pixels; the caller destroys it with DestroyIcon.
HICON MakeProgramIcon(int size);

}  // namespace tabsend::win32ui
