/*
 * Implements the virtual clock. Each yield goes through advance(), which spends one unit of the
 * yield budget and moves now() forward. It then moves every attached line to the new time and lets
 * Timer1 fire once for each interval that has passed. Only when a tick boundary has been crossed
 * does it run the one-shot actions due by that tick and then the tick observers. Timer1 is one
 * Timer that the clock owns from construction, and the clock's timer accessors read its public
 * counters.
 */
#include "tests/support/VirtualClock.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tabsend::testkit {

class VirtualClock::Timer : public TickTimer {
  public:
    explicit Timer(VirtualClock& clock) : clock_(clock) {}

    void start(int intervalMs, std::function<void()> onTick) override {
        // Intervals below 1 ms count as 1 ms, so catchUp() always moves nextDueUs_ forward and
        // ends; intervalMs_ still keeps the value as given. For example, start(10) at now 0 is
        // first due at 10000 µs.
        intervalUs_ = static_cast<std::int64_t>(intervalMs < 1 ? 1 : intervalMs) * 1000;
        onTick_ = std::move(onTick);
        nextDueUs_ = clock_.now() + intervalUs_;
        active_ = true;
        intervalMs_ = intervalMs;
        ++starts_;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    // Fires once for every interval that has passed up to now.
    void catchUp() {
        // nextDueUs_ moves in whole intervals from the start time, so one long advance can fire
        // several times: with a 10 ms interval, 25 ms passed gives two fires. A handler that calls
        // stop() ends the loop.
        while (active_ && nextDueUs_ <= clock_.now()) {
            nextDueUs_ += intervalUs_;
            ++fires_;
            auto handler = onTick_;  // the handler may restart the timer
            if (handler) handler();
        }
    }

    int intervalMs_ = 0;
    int starts_ = 0;
    long fires_ = 0;

  private:
    VirtualClock& clock_;
    std::function<void()> onTick_;
    std::int64_t intervalUs_ = 10'000;
    std::int64_t nextDueUs_ = 0;
    bool active_ = false;
};

VirtualClock::VirtualClock() : timer_(std::make_unique<Timer>(*this)) {}
VirtualClock::~VirtualClock() = default;

void VirtualClock::yieldOnce() {
    advance(kTickUs);
}

void VirtualClock::yieldAtMost(std::int64_t us) {
    // This is the distance to the next multiple of kTickUs. At 23000 µs it is 7000, and at exactly
    // 20000 µs it is a full 10000, so a short wait may end on the boundary but never pass it.
    const std::int64_t toBoundary = kTickUs - nowUs_ % kTickUs;
    advance(std::clamp<std::int64_t>(us, 1, toBoundary));
}

void VirtualClock::advance(std::int64_t us) {
    // The budget is checked before time moves, so once it is spent now() stays put and every later
    // yield throws.
    if (budgetLeft_ <= 0) {
        throw YieldBudgetExceeded("virtual clock: yield budget spent after " +
                                  std::to_string(yields_) + " yields; a wait loop does not end");
    }
    --budgetLeft_;
    ++yields_;
    // The tick before the move is kept for the comparison below, so actions and observers run only
    // in the advance that enters a new tick.
    const std::int64_t tickBefore = ticks();
    nowUs_ += us;

    // Ids are collected first: a hook may detach itself or others.
    std::vector<int> ids;
    for (const auto& [id, hook] : lines_) ids.push_back(id);
    for (int id : ids) {
        auto it = lines_.find(id);
        if (it != lines_.end()) {
            auto hook = it->second;
            hook(nowUs_);
        }
    }

    timer_->catchUp();

    const std::int64_t tick = ticks();
    if (tick == tickBefore) return;  // a short wait inside one tick
    // actions_ is ordered by tick, so every action due at or before this tick runs, oldest tick
    // first, even ticks already passed. Each is erased before it runs, and one it adds for a
    // reached tick runs in this same loop.
    while (!actions_.empty() && actions_.begin()->first <= tick) {
        auto action = std::move(actions_.begin()->second);
        actions_.erase(actions_.begin());
        action();
    }

    ids.clear();
    for (const auto& [id, obs] : observers_) ids.push_back(id);
    for (int id : ids) {
        auto it = observers_.find(id);
        if (it != observers_.end()) {
            auto obs = it->second;
            obs(tick);
        }
    }
}

void VirtualClock::advanceTicks(long n) {
    for (long i = 0; i < n; ++i) yieldOnce();
}

TickTimer& VirtualClock::timer1() {
    return *timer_;
}
bool VirtualClock::timerActive() const {
    return timer_->isActive();
}
int VirtualClock::timerIntervalMs() const {
    return timer_->intervalMs_;
}
int VirtualClock::timerStarts() const {
    return timer_->starts_;
}
long VirtualClock::timerFires() const {
    return timer_->fires_;
}

int VirtualClock::attachLine(LineHook hook) {
    // Lines and observers draw ids from one counter, so no id is in both maps and detach() can
    // erase from both.
    const int id = nextId_++;
    lines_.emplace(id, std::move(hook));
    return id;
}

int VirtualClock::addObserver(TickObserver observer) {
    const int id = nextId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void VirtualClock::detach(int id) {
    lines_.erase(id);
    observers_.erase(id);
}

void VirtualClock::atTick(std::int64_t tick, std::function<void()> action) {
    actions_.emplace(tick, std::move(action));
}

void VirtualClock::setYieldBudget(long maxYields) {
    budgetLeft_ = maxYields;
}

}  // namespace tabsend::testkit
