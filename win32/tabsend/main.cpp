// Tabsend for Windows: the View Setting window first, then the main window.
#include <windows.h>

#include <cstdlib>

#include "win32/tabsend/Program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const char* automate = std::getenv("TABSEND_AUTOMATE");
    tabsend::win32tabsend::Program program(
        tabsend::win32tabsend::AutomationSteps(automate != nullptr ? automate : ""));
    return program.run();
}
