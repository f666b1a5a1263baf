// Startup for Windows: asks which firmware the DEXIO runs and starts the matching build of
// Tabsend from the working folder.
#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "forms/startup/StartupForms.h"
#include "win32/startup/Chooser.h"
#include "win32/ui/MessageBoxes.h"

namespace {

// The steps of STARTUP_AUTOMATE, ';'-separated, blanks around them dropped.
std::vector<std::string> splitSteps(const std::string& value) {
    std::vector<std::string> steps;
    std::stringstream in(value);
    std::string step;
    while (std::getline(in, step, ';')) {
        const auto first = step.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const auto last = step.find_last_not_of(" \t");
        steps.push_back(step.substr(first, last - first + 1));
    }
    return steps;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const char* automate = std::getenv("STARTUP_AUTOMATE");
    const bool scripted = automate != nullptr;
    tabsend::win32ui::Win32MessageBoxes messages(std::string(startup::forms::kApplicationTitle),
                                                 scripted);
    startup::win32::Chooser chooser(messages, splitSteps(scripted ? automate : ""));
    return chooser.run();
}
