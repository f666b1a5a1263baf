#pragma once
// What every event pump and Timer1 of the platform layer promise, as one typed test suite:
// the Qt pair and the Win32 pair each instantiate it, so the two cannot drift.
//
//   struct QtPair { using Pump = QtEventPump; using Timer = QtTickTimer; };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Qt, PumpTimerContract, QtPair);
//
// Bounds on time are generous: these run on loaded machines and under Wine.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "shell/Seams.h"

namespace tabsend::contract {

using ContractClock = std::chrono::steady_clock;

// Yields until `done` holds, at most `maxYields` times; gives the number of yields used.
template <class Pred>
int yieldUntil(EventPump& pump, Pred done, int maxYields) {
    int n = 0;
    while (!done() && n < maxYields) {
        pump.yieldOnce();
        ++n;
    }
    return n;
}

template <class Pair>
class PumpTimerContract : public ::testing::Test {
  protected:
    typename Pair::Pump pump;
};

TYPED_TEST_SUITE_P(PumpTimerContract);

// Letting pending events through never waits: three hundred calls with nothing pending take
// far less than one 10 ms wake-up each (waiting would take 3 s; under Wine on a loaded machine
// a call takes a few milliseconds).
TYPED_TEST_P(PumpTimerContract, ProcessPendingDoesNotWait) {
    const auto start = ContractClock::now();
    for (int i = 0; i < 300; ++i) this->pump.processPending();
    EXPECT_LT(ContractClock::now() - start, std::chrono::milliseconds(2500));
}

// A yield sleeps in the event loop: with nothing to do each one takes about its wake-up time
// (10 ms), and it always comes back, so a wait loop gets to test its condition. A pump that
// spun would run hundreds of thousands of yields in the same time.
TYPED_TEST_P(PumpTimerContract, YieldsSleepAndComeBackWithNoTimerRunning) {
    const auto start = ContractClock::now();
    int yields = 0;
    while (ContractClock::now() - start < std::chrono::milliseconds(300)) {
        this->pump.yieldOnce();
        ++yields;
    }
    EXPECT_LT(yields, 300);  // about 30
    EXPECT_GE(yields, 1);
}

// The short wait of the fast turnaround sleeps too, until an event comes or its time (rounded
// up to whole milliseconds) has passed: a hundred of them cannot take less than 100 ms.
TYPED_TEST_P(PumpTimerContract, AShortWaitSleepsWithoutSpinning) {
    this->pump.processPending();
    const std::int64_t before = this->pump.nowUs();
    for (int i = 0; i < 100; ++i) this->pump.yieldAtMost(600);
    EXPECT_GE(this->pump.nowUs() - before, 100'000);
    EXPECT_LT(this->pump.nowUs() - before, 5'000'000);
}

// The pump's clock is the monotonic one everything else measures with.
TYPED_TEST_P(PumpTimerContract, NowFollowsTheMonotonicClock) {
    const std::int64_t a = this->pump.nowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(this->pump.nowUs() - a, 5'000);
}

TYPED_TEST_P(PumpTimerContract, TimerTicksWhileYieldingAndStopsWhenStopped) {
    typename TypeParam::Timer timer;
    EXPECT_FALSE(timer.isActive());
    int ticks = 0;
    timer.start(10, [&ticks] { ++ticks; });
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.intervalMs(), 10);
    yieldUntil(
        this->pump, [&] { return ticks >= 3; }, 500);
    EXPECT_GE(ticks, 3);

    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const int atStop = ticks;
    for (int i = 0; i < 10; ++i) this->pump.yieldOnce();
    EXPECT_EQ(ticks, atStop);
}

// Ticks arrive only while the thread is in its event loop, and a busy stretch does not
// deliver a burst of missed ticks afterwards.
TYPED_TEST_P(PumpTimerContract, TimerTicksOnlyInTheLoopWithoutMakingUpMissedOnes) {
    typename TypeParam::Timer timer;
    int ticks = 0;
    timer.start(10, [&ticks] { ++ticks; });
    std::this_thread::sleep_for(std::chrono::milliseconds(80));  // busy, not yielding
    EXPECT_EQ(ticks, 0);
    this->pump.yieldOnce();
    EXPECT_EQ(ticks, 1);
    this->pump.processPending();
    EXPECT_EQ(ticks, 1);
}

TYPED_TEST_P(PumpTimerContract, TimerRestartReplacesTheHandlerAndInterval) {
    typename TypeParam::Timer timer;
    int first = 0;
    int second = 0;
    timer.start(1000, [&first] { ++first; });
    timer.start(10, [&second] { ++second; });
    EXPECT_EQ(timer.intervalMs(), 10);
    yieldUntil(
        this->pump, [&] { return second >= 2; }, 500);
    EXPECT_GE(second, 2);
    EXPECT_EQ(first, 0);
}

TYPED_TEST_P(PumpTimerContract, TimerHandlerMayStopOrRestartItsOwnTimer) {
    typename TypeParam::Timer timer;
    int ticks = 0;
    timer.start(10, [&] {
        ++ticks;
        if (ticks == 1) {
            timer.start(10, [&] {  // replaces the running handler
                ++ticks;
                timer.stop();
            });
        }
    });
    yieldUntil(
        this->pump, [&] { return !timer.isActive(); }, 500);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(ticks, 2);
    for (int i = 0; i < 5; ++i) this->pump.yieldOnce();
    EXPECT_EQ(ticks, 2);
}

// A timer destroyed while running leaves nothing behind in the loop.
TYPED_TEST_P(PumpTimerContract, DestroyedTimerTicksNoMore) {
    int ticks = 0;
    {
        typename TypeParam::Timer timer;
        timer.start(10, [&ticks] { ++ticks; });
        yieldUntil(
            this->pump, [&] { return ticks >= 1; }, 500);
    }
    const int atEnd = ticks;
    for (int i = 0; i < 5; ++i) this->pump.yieldOnce();
    EXPECT_EQ(ticks, atEnd);
}

REGISTER_TYPED_TEST_SUITE_P(PumpTimerContract, ProcessPendingDoesNotWait,
                            YieldsSleepAndComeBackWithNoTimerRunning,
                            AShortWaitSleepsWithoutSpinning, NowFollowsTheMonotonicClock,
                            TimerTicksWhileYieldingAndStopsWhenStopped,
                            TimerTicksOnlyInTheLoopWithoutMakingUpMissedOnes,
                            TimerRestartReplacesTheHandlerAndInterval,
                            TimerHandlerMayStopOrRestartItsOwnTimer, DestroyedTimerTicksNoMore);

}  // namespace tabsend::contract
