#pragma once
// The event pump of the user-interface thread on Win32: one yield dispatches what is pending
// and otherwise sleeps in the thread's message loop (MsgWaitForMultipleObjectsEx) until the
// next event: a window message, a tick of Timer1, a port that changed state. It never spins.
// The Win32 twin of QtEventPump.

#include <chrono>
#include <cstdint>

#include "shell/Seams.h"

namespace tabsend {

class Win32EventPump final : public EventPump {
  public:
    // The longest one yield sleeps when no other event comes: a wake-up of its own, so a
    // wait loop still gets to test its condition when no timer is running.
    static constexpr int kWakeUpMs = 10;

    Win32EventPump() = default;
    Win32EventPump(const Win32EventPump&) = delete;
    Win32EventPump& operator=(const Win32EventPump&) = delete;

    // Returns after the first pass that did something, or after the wake-up time.
    void yieldOnce() override;
    // The same, but back after `us` microseconds at the latest (for the fast turnaround, which
    // looks for the end of a reply between ticks); at least one pass, never a spin.
    void yieldAtMost(std::int64_t us) override;
    // Dispatches the messages pending now and serves what is due; never waits.
    void processPending() override;

  private:
    void yieldFor(std::chrono::microseconds longest);
};

}  // namespace tabsend
