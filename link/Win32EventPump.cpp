#include "link/Win32EventPump.h"

#include "link/Win32MessageLoop.h"

namespace tabsend {

void Win32EventPump::yieldOnce() {
    yieldFor(std::chrono::milliseconds(kWakeUpMs));
}

void Win32EventPump::yieldAtMost(std::int64_t us) {
    const std::int64_t longest = std::int64_t{kWakeUpMs} * 1000;
    yieldFor(std::chrono::microseconds(us < 1 ? 1 : (us > longest ? longest : us)));
}

void Win32EventPump::yieldFor(std::chrono::microseconds longest) {
    using win32::Clock;
    const Clock::time_point until = Clock::now() + longest;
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
