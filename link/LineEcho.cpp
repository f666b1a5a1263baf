#include "link/LineEcho.h"

#include <algorithm>
#include <string>

#include "link/SerialPort.h"

namespace tabsend {

void LineEcho::NewConnection() {
    active_ = policy_ == Policy::On;
    detecting_ = false;
    detected_ = false;
    dropped_ = 0;
    request_.clear();
    expecting_ = false;
    holding_ = false;
    held_ = {};
}

void LineEcho::SetDetecting(bool detecting) {
    detecting_ = detecting && policy_ == Policy::Detect;
    if (!detecting_) {
        holding_ = false;
        held_ = {};
    }
}

void LineEcho::RequestSent(std::span<const std::uint8_t> frame, std::int64_t tick,
                           std::int32_t wireTicks) {
    holding_ = false;
    held_ = {};
    expecting_ = judging() && !frame.empty();
    if (!expecting_) return;
    request_.assign(frame.begin(), frame.end());
    windowEndTick_ = tick + std::max(wireTicks, 0) + kMarginTicks;
}

void LineEcho::noteDropped(std::span<const std::uint8_t> echo) {
    ++dropped_;
    if (OnEchoDropped) OnEchoDropped(echo);
}

LineEcho::Verdict LineEcho::Judge(FrameBuf& rx, std::int64_t firstByteTick) {
    if (holding_) {
        // A frame followed what looked like the echo: the line echoes, and this is the reply.
        holding_ = false;
        active_ = true;
        detected_ = true;
        noteDropped(std::span(held_.Data.data(), static_cast<std::size_t>(held_.Length)));
        held_ = {};
        return Verdict::Reply;
    }
    if (!expecting_ || !judging()) return Verdict::Reply;
    // Only the first frame after a request can be its echo, and only when it begins at once.
    expecting_ = false;
    if (firstByteTick > windowEndTick_) return Verdict::Reply;
    const auto counted = static_cast<std::size_t>(std::max<std::int32_t>(rx.Length, 0));
    const std::size_t n = request_.size();
    if (counted < n || rx.Data.size() < counted ||
        !std::equal(request_.begin(), request_.end(), rx.Data.begin())) {
        return Verdict::Reply;
    }
    if (counted == n) {
        if (active_) {
            noteDropped(request_);
            return Verdict::Echo;
        }
        // The connect search: an echo only if a reply follows it.
        holding_ = true;
        held_ = rx;
        return Verdict::Echo;
    }
    // The reply followed the echo without a silence: cut the echo off its front.
    rx.Data.erase(rx.Data.begin(), rx.Data.begin() + static_cast<long>(n));
    rx.Length -= static_cast<std::int32_t>(n);
    if (!active_) {
        active_ = true;
        detected_ = true;
    }
    noteDropped(request_);
    return Verdict::Reply;
}

bool LineEcho::TakeBackHeld(FrameBuf& rx) {
    if (!holding_) return false;
    holding_ = false;
    rx = std::move(held_);
    held_ = {};
    return true;
}

std::int32_t LineEcho::WireTicks(std::size_t bytes, const std::string& settingsText,
                                 std::int32_t tickMs) {
    LineSettings s{9600, Parity::Even, 8, 1};
    if (auto parsed = parseLineSettings(settingsText); parsed && parsed->baud > 0) s = *parsed;
    return static_cast<std::int32_t>(wireTicks(s, static_cast<std::int64_t>(bytes), tickMs));
}

}  // namespace tabsend
