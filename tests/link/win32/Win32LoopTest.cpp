// The Win32 event pump and Timer1 on the thread's message loop.
#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "link/Win32EventPump.h"
#include "link/Win32MessageLoop.h"
#include "link/Win32TickTimer.h"
#include "tests/link/contract/PumpTimerContract.h"

namespace tabsend {
namespace {

using Clock = std::chrono::steady_clock;

// The promises every pump and Timer1 make, shared with the Qt pair.
struct Win32Pair {
    using Pump = Win32EventPump;
    using Timer = Win32TickTimer;
};
}  // namespace
namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PumpTimerContract, Win32Pair);
}  // namespace contract
namespace {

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

// Ticks come 10 ms apart while yielding, not at the 15.6 ms of the system's default timer.
// A loaded machine delays some ticks, so the typical gap is judged (the median), and no
// tick comes early (a missed tick is not made up).
TEST(Win32TickTimer, TicksEveryTenMilliseconds) {
    Win32EventPump pump;
    Win32TickTimer timer;
    std::vector<Clock::time_point> at;
    timer.start(10, [&at] { at.push_back(Clock::now()); });
    const auto start = Clock::now();
    while (at.size() < 41 && Clock::now() - start < std::chrono::seconds(5)) pump.yieldOnce();
    ASSERT_GE(at.size(), 21u);
    std::vector<double> gapsMs;
    for (std::size_t i = 1; i < at.size(); ++i) {
        gapsMs.push_back(std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count());
    }
    std::sort(gapsMs.begin(), gapsMs.end());
    const double median = gapsMs[gapsMs.size() / 2];
    std::printf("[ figures  ] median gap between ticks %.1f ms, shortest %.1f ms\n", median,
                gapsMs.front());
    EXPECT_LT(median, 13.0);
    EXPECT_GT(median, 8.0);
}

}  // namespace
}  // namespace tabsend
