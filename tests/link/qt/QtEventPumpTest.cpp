#include "link/QtEventPump.h"
#include "link/QtTickTimer.h"
#include "tests/link/contract/PumpTimerContract.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <thread>

namespace tabsend {
namespace {

using Clock = std::chrono::steady_clock;

// The promises every pump and Timer1 make, shared with the Win32 pair.
struct QtPair {
    using Pump = QtEventPump;
    using Timer = QtTickTimer;
};
}  // namespace
namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, PumpTimerContract, QtPair);
}  // namespace contract
namespace {

TEST(QtEventPump, ProcessPendingRunsQueuedWork) {
    QtEventPump pump;
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    pump.processPending();
    EXPECT_TRUE(ran);
}

TEST(QtEventPump, RunsAPostedCallInOneYield) {
    QtEventPump pump;
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(ran);
    pump.yieldOnce();
    EXPECT_TRUE(ran);
}

// A long-running timer elsewhere does not keep a yield waiting: the wake-up ends it.
TEST(QtEventPump, WakeUpEndsAYieldWhileOnlyASlowTimerRuns) {
    QtEventPump pump;
    QTimer slow;
    slow.start(5000);
    const auto start = Clock::now();
    pump.yieldOnce();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace tabsend
