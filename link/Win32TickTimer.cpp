#include "link/Win32TickTimer.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// timeapi.h after windows.h
#include <timeapi.h>

#include <utility>

#include "link/Win32MessageLoop.h"

namespace tabsend {

using win32::Clock;

struct Win32TickTimer::Impl final : win32::LoopClient {
    std::function<void()> onTick;
    Clock::duration interval{std::chrono::milliseconds(10)};
    int intervalMs = 10;
    Clock::time_point next{};
    bool active = false;
    bool fineClock = false;  // timeBeginPeriod(1) in force for this timer

    Clock::time_point due() const override { return active ? next : Clock::time_point::max(); }

    bool onPass(Clock::time_point now) override {
        if (!active || now < next) return false;
        // One tick however late: the next one is due one interval after this one was, or
        // one interval from now when even that has passed.
        next += interval;
        if (next <= now) next = now + interval;
        // A copy, so that a handler that restarts or stops the timer does not destroy the
        // function it is running in.
        auto tick = onTick;
        if (tick) tick();
        return true;
    }

    void setFineClock(bool on) {
        if (on == fineClock) return;
        if (on) {
            fineClock = ::timeBeginPeriod(1) == TIMERR_NOERROR;
        } else {
            ::timeEndPeriod(1);
            fineClock = false;
        }
    }
};

Win32TickTimer::Win32TickTimer() : impl_(std::make_unique<Impl>()) {}

Win32TickTimer::~Win32TickTimer() {
    stop();
}

void Win32TickTimer::start(int intervalMs, std::function<void()> onTick) {
    Impl& d = *impl_;
    d.intervalMs = intervalMs < 0 ? 0 : intervalMs;
    // At most one tick a millisecond: a zero interval would keep the loop from sleeping.
    d.interval = std::chrono::milliseconds(d.intervalMs < 1 ? 1 : d.intervalMs);
    d.onTick = std::move(onTick);
    d.next = Clock::now() + d.interval;
    d.active = true;
    d.setFineClock(true);
    win32::attach(&d);
}

void Win32TickTimer::stop() {
    Impl& d = *impl_;
    d.active = false;
    win32::detach(&d);
    d.setFineClock(false);
}

bool Win32TickTimer::isActive() const {
    return impl_->active;
}

int Win32TickTimer::intervalMs() const {
    return impl_->intervalMs;
}

}  // namespace tabsend
