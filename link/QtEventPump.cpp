/*
 * Runs the driver's waits inside the Qt event loop: each yield sleeps in processEvents until an
 * event arrives, and two single-shot precise timers bound that sleep, one fixed at kWakeUpMs and
 * one set per call for shorter waits.
 */
#include "link/QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace tabsend {

struct QtEventPump::Impl {
    QTimer wakeUp;
    QTimer shortWakeUp;
};

QtEventPump::QtEventPump() : impl_(std::make_unique<Impl>()) {
    impl_->wakeUp.setSingleShot(true);
    impl_->wakeUp.setTimerType(Qt::PreciseTimer);
    impl_->wakeUp.setInterval(kWakeUpMs);
    impl_->shortWakeUp.setSingleShot(true);
    impl_->shortWakeUp.setTimerType(Qt::PreciseTimer);
}

QtEventPump::~QtEventPump() = default;

void QtEventPump::yieldOnce() {
    // The wake-up stays armed across yields that end earlier; it only bounds the sleep.
    if (!impl_->wakeUp.isActive()) impl_->wakeUp.start();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtEventPump::yieldAtMost(std::int64_t us) {
    // Microseconds round up to whole milliseconds, clamped to 1..kWakeUpMs: 2500 µs gives
    // (2500+999)/1000 = 3 ms, and 0 µs gives 1 ms.
    const std::int64_t ms = std::clamp<std::int64_t>((us + 999) / 1000, 1, kWakeUpMs);
    impl_->shortWakeUp.start(static_cast<int>(ms));
    yieldOnce();
}

void QtEventPump::processPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace tabsend
