/*
 * Shows each message as a modal OK box owned by the window set with setOwner, or, when constructed
 * with toStandardError, as one flushed line on standard error.
 */
#include "win32/ui/MessageBoxes.h"

#include <cstdio>
#include <utility>

#include "win32/ui/Text.h"

namespace tabsend::win32ui {

Win32MessageBoxes::Win32MessageBoxes(std::string title, bool toStandardError)
    : title_(std::move(title)), toStandardError_(toStandardError) {}

void Win32MessageBoxes::showMessage(const std::string& text) {
    if (toStandardError_) {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    // Both texts are widened from UTF-8 for the UTF-16 call.
    MessageBoxW(owner_, Widen(text).c_str(), Widen(title_).c_str(), MB_OK);
}

}  // namespace tabsend::win32ui
