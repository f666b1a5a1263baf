#pragma once
// Timer1 on Win32: a periodic timer of the user-interface thread, served by its message loop
// (Win32MessageLoop). Its ticks arrive only while the thread is idle in that loop or inside
// EventPump::yieldOnce(); a tick missed while the thread was busy is not made up later.
// While it runs, the system timer runs at 1 ms resolution, so that 10 ms ticks come every
// 10 ms rather than every 15.6 ms. The Win32 twin of QtTickTimer.

#include <functional>
#include <memory>

#include "shell/Seams.h"

namespace tabsend {

class Win32TickTimer final : public TickTimer {
  public:
    Win32TickTimer();
    ~Win32TickTimer() override;
    Win32TickTimer(const Win32TickTimer&) = delete;
    Win32TickTimer& operator=(const Win32TickTimer&) = delete;

    void start(int intervalMs, std::function<void()> onTick) override;
    void stop() override;
    bool isActive() const override;
    int intervalMs() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tabsend
