#include "link/Win32EventPump.h"

#include "link/Win32MessageLoop.h"

namespace tabsend {

void Win32EventPump::yieldOnce() {
    using win32::Clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kWakeUpMs);
    // A pass can end without an event (a wait cut short by a message that was no event of
    // ours); each further pass waits for the rest of the time only.
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            win32::runPass(Clock::duration::zero());
            return;
        }
        if (win32::runPass(until - now)) return;
    }
}

void Win32EventPump::processPending() {
    win32::runPass(win32::Clock::duration::zero());
}

}  // namespace tabsend
