// The Win32 event pump and Timer1 on the thread's message loop.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "link/Win32EventPump.h"
#include "link/Win32MessageLoop.h"
#include "link/Win32TickTimer.h"

namespace tabsend {
namespace {

using Clock = std::chrono::steady_clock;

template <class Pred>
int yieldUntil(EventPump& pump, Pred done, int maxYields) {
    int n = 0;
    while (!done() && n < maxYields) {
        pump.yieldOnce();
        ++n;
    }
    return n;
}

// A window message posted to the thread is dispatched by the next yield.
TEST(Win32EventPump, DispatchesAPostedMessageInOneYield) {
    Win32EventPump pump;
    static int seen = 0;
    seen = 0;
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ::SetWindowLongPtrW(window, GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) {
                            if (m == WM_APP + 7) {
                                ++seen;
                                return LRESULT{0};
                            }
                            return ::DefWindowProcW(h, m, w, l);
                        }));
    ASSERT_TRUE(::PostMessageW(window, WM_APP + 7, 0, 0));
    EXPECT_EQ(seen, 0);
    pump.yieldOnce();
    EXPECT_EQ(seen, 1);
    ::DestroyWindow(window);
}

// Letting pending events through never waits: a thousand calls with nothing pending take
// far less than one 10 ms wake-up each.
TEST(Win32EventPump, ProcessPendingDoesNotWait) {
    Win32EventPump pump;
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) pump.processPending();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));  // waiting would take 10 s
}

// A yield sleeps in the message loop: with nothing to do, each one takes about the wake-up
// time. A pump that spun would run hundreds of thousands of yields in the same time.
TEST(Win32EventPump, SleepsInsteadOfSpinning) {
    Win32EventPump pump;
    auto cpu = [] {
        FILETIME created, ended, kernel, user;
        ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user);
        auto value = [](FILETIME t) {
            return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        return std::chrono::duration<double>(static_cast<double>(value(kernel) + value(user)) *
                                             1e-7);
    };
    const auto cpuBefore = cpu();
    const auto start = Clock::now();
    int yields = 0;
    while (Clock::now() - start < std::chrono::milliseconds(300)) {
        pump.yieldOnce();
        ++yields;
    }
    const double busy = (cpu() - cpuBefore).count();
    std::printf("[ figures  ] %d yields in 300 ms, %.3f s of CPU\n", yields, busy);
    EXPECT_LT(yields, 300);  // about 30 at 10 ms each
    EXPECT_GE(yields, 1);
    EXPECT_LT(busy, 0.15);  // a spinning pump would use the whole 0.3 s
}

// Another thread (the console's Ctrl-C handler) ends a wait at once.
TEST(Win32EventPump, WakeUpFromAnotherThreadEndsAWait) {
    Win32EventPump pump;
    Win32TickTimer slow;
    slow.start(5000, [] {});
    pump.processPending();  // the loop knows its thread now
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        win32::wakeUp();
    });
    const auto start = Clock::now();
    pump.yieldOnce();
    other.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST(Win32TickTimer, TicksWhileYieldingAndStopsWhenStopped) {
    Win32EventPump pump;
    Win32TickTimer timer;
    EXPECT_FALSE(timer.isActive());
    int ticks = 0;
    timer.start(10, [&ticks] { ++ticks; });
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.intervalMs(), 10);
    yieldUntil(
        pump, [&] { return ticks >= 3; }, 500);
    EXPECT_GE(ticks, 3);

    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const int atStop = ticks;
    for (int i = 0; i < 10; ++i) pump.yieldOnce();
    EXPECT_EQ(ticks, atStop);
}

// Ticks arrive only in the message loop, and a busy stretch does not deliver a burst of
// missed ticks afterwards.
TEST(Win32TickTimer, TicksOnlyInTheLoopWithoutMakingUpMissedOnes) {
    Win32EventPump pump;
    Win32TickTimer timer;
    int ticks = 0;
    timer.start(10, [&ticks] { ++ticks; });
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // busy, not yielding
    EXPECT_EQ(ticks, 0);
    pump.yieldOnce();
    EXPECT_EQ(ticks, 1);
    pump.processPending();
    EXPECT_EQ(ticks, 1);
}

// About a hundred ticks a second while yielding: 10 ms apart, not at the 15.6 ms of the
// system's default timer. Generous bounds for a loaded machine.
TEST(Win32TickTimer, TicksEveryTenMilliseconds) {
    Win32EventPump pump;
    Win32TickTimer timer;
    int ticks = 0;
    timer.start(10, [&ticks] { ++ticks; });
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(1000)) pump.yieldOnce();
    std::printf("[ figures  ] %d ticks in 1 s of yields\n", ticks);
    EXPECT_GT(ticks, 70);
    EXPECT_LE(ticks, 101);
}

TEST(Win32TickTimer, RestartReplacesTheHandlerAndInterval) {
    Win32EventPump pump;
    Win32TickTimer timer;
    int first = 0;
    int second = 0;
    timer.start(1000, [&first] { ++first; });
    timer.start(10, [&second] { ++second; });
    EXPECT_EQ(timer.intervalMs(), 10);
    yieldUntil(
        pump, [&] { return second >= 2; }, 500);
    EXPECT_GE(second, 2);
    EXPECT_EQ(first, 0);
}

TEST(Win32TickTimer, HandlerMayStopOrRestartItsOwnTimer) {
    Win32EventPump pump;
    Win32TickTimer timer;
    int ticks = 0;
    timer.start(10, [&] {
        ++ticks;
        if (ticks == 1) {
            timer.start(10, [&] {
                ++ticks;
                timer.stop();
            });
        }
    });
    yieldUntil(
        pump, [&] { return !timer.isActive(); }, 500);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(ticks, 2);
    for (int i = 0; i < 5; ++i) pump.yieldOnce();
    EXPECT_EQ(ticks, 2);
}

// A timer destroyed while running leaves nothing behind in the loop.
TEST(Win32TickTimer, DestroyedTimerTicksNoMore) {
    Win32EventPump pump;
    int ticks = 0;
    {
        Win32TickTimer timer;
        timer.start(10, [&ticks] { ++ticks; });
        yieldUntil(
            pump, [&] { return ticks >= 1; }, 500);
    }
    const int atEnd = ticks;
    for (int i = 0; i < 5; ++i) pump.yieldOnce();
    EXPECT_EQ(ticks, atEnd);
}

}  // namespace
}  // namespace tabsend
