#include "link/CommDriver.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tabsend {

namespace {
// Shown before the serial layer's own description when a request cannot be sent.
const char* const kSendErrorText = "data send error！  ";
const char* const kStalledText = "The output does not drain";
// Shown before the serial layer's own description when the line is lost during a wait.
const char* const kReceiveErrorText = "data receive error！  ";
const char* const kNotOpenText = "The port is not open";
}  // namespace

// ---- Software timers ----

void SoftTimer::Set(std::int32_t ticks, bool run) {
    if (run) {
        TicksLeft = ticks;
        Done = kFalse;
    } else {
        TicksLeft = 10000;
        Done = kTrue;
    }
}

void SoftTimer::Tick() {
    if (isTrue(Done)) return;
    TicksLeft = TicksLeft - 1;
    if (TicksLeft <= 0) {
        // A timer armed with no ticks at all runs out here too, instead of counting on.
        TicksLeft = 0;
        Done = kTrue;
    }
}

Flag16 SoftTimer::Expired() const {
    return toFlag(TicksLeft == 0 && isTrue(Done));
}

// ---- Driver ----

CommDriver::CommDriver(ModBusDll& dll, SerialPort& port, EventPump& pump, TickTimer& timer1,
                       MessageSink& messages)
    : dll_(dll), port_(port), pump_(pump), timer1_(timer1), messages_(messages) {}

CommDriver::~CommDriver() {
    if (timerStarted_) timer1_.stop();
}

void CommDriver::LineRestored() {
    lineLost_ = false;
    sendFailed_ = false;
    lostText_.clear();
    earlier_ = {};
}

bool CommDriver::endsTheLine(const CommError& e) const {
    return e.number == CommErrorNumber::ReadFailed || e.number == CommErrorNumber::WriteFailed ||
           e.number == CommErrorNumber::PortNotOpen || !port_.isOpen();
}

void CommDriver::noteLineLost(const CommError& e) {
    lineLost_ = true;
    lostText_ = e.description.empty() ? std::string(kNotOpenText) : e.description;
}

std::span<const std::uint8_t> CommDriver::countedBytes() const {
    const auto& data = dll_.RxFrame.Data;
    const auto n = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max<std::int32_t>(dll_.RxFrame.Length, 0)), 0, data.size());
    return {data.data(), n};
}

void CommDriver::ResumeWait() {
    const std::int64_t left = ResponseTimeout - (tickCount_ - responseArmedTick_);
    ResponseTimerSet(static_cast<std::int32_t>(std::max<std::int64_t>(left, 0)), true);
    GapTimerSet(kStoppedTicks, false);
}

void CommDriver::DriverInit() {
    LineRestored();
    echo_.NewConnection();
    dll_.TxFrame.Ready = kFalse;
    dll_.TxFrame.Length = 0;
    dll_.RxFrame.Ready = kFalse;
    dll_.RxFrame.Length = 0;
    TimerInit();
}

void CommDriver::TimerInit() {
    timer1_.stop();
    timer1_.start(kTickMs, [this] { TimerTick(); });
    timerStarted_ = true;
    SetResponseTimeout(kStartResponseTimeout);
    ResponseTimerSet(kStoppedTicks, false);
    GapTimerSet(kStoppedTicks, false);
    TurnaroundTimerSet(kStoppedTicks, false);
    DelayTimerSet(kStoppedTicks, false);
}

void CommDriver::TimerTick() {
    ++tickCount_;
    ResponseTimerTick();
    GapTimerTick();
    TurnaroundTimerTick();
    DelayTimerTick();
}

std::int64_t CommDriver::WireTimeTicks(std::int64_t bytes) const {
    const auto settings = parseLineSettings(port_.settings());
    return settings ? wireTicks(*settings, bytes, kTickMs) : 0;
}

std::int64_t CommDriver::CharacterUs() const {
    const auto settings = parseLineSettings(port_.settings());
    if (!settings || settings->baud <= 0) return 0;
    return (std::int64_t{bitsPerCharacter(*settings)} * 1'000'000 + settings->baud - 1) /
           settings->baud;
}

std::int64_t CommDriver::InterFrameSilenceUs() const {
    const auto settings = parseLineSettings(port_.settings());
    if (settings && settings->baud > 19200) return 1750;
    return (CharacterUs() * 7 + 1) / 2;
}

bool CommDriver::IsExpectedReply(const std::vector<std::uint8_t>& bytes) const {
    constexpr std::size_t kExceptionBytes = 5;
    if (!fastExpected_ || bytes.size() < 4 || bytes[0] != fastAddress_) return false;
    const bool whole = bytes.size() == *fastExpected_ && bytes[1] == fastFunc_;
    const bool exception = bytes.size() == kExceptionBytes && bytes[1] == (fastFunc_ | 0x80);
    if (!whole && !exception) return false;
    const std::span<const std::uint8_t> body(bytes.data(), bytes.size() - 2);
    const CrcBytes crc = crc16(body);
    return crc.low == bytes[bytes.size() - 2] && crc.high == bytes[bytes.size() - 1];
}

bool CommDriver::SendFrame() {
    // A lost line stays lost until the port is opened again: the user has been told once,
    // and nothing is put on a line that is not there.
    if (lineLost_) {
        sendFailed_ = true;
        return false;
    }
    sendFailed_ = false;
    // An error the port went into while nobody was sending does not end this send by
    // itself; but when the send then fails, it is the better explanation of the two.
    CommError earlier = port_.takeError();
    if (earlier.ok()) earlier = std::exchange(earlier_, CommError{});
    earlier_ = {};

    const auto length = static_cast<std::size_t>(std::clamp<std::int32_t>(
        dll_.TxFrame.Length, 0, static_cast<std::int32_t>(dll_.TxFrame.Data.size())));
    const std::vector<std::uint8_t> frame(dll_.TxFrame.Data.begin(),
                                          dll_.TxFrame.Data.begin() + static_cast<long>(length));
    const bool broadcast = !frame.empty() && frame[0] == 0;
    fastExpected_.reset();
    if (fastLengths_ != nullptr && !broadcast && frame.size() >= 2) {
        fastExpected_ = fastLengths_->expectedReplyBytes(frame);
        fastAddress_ = frame[0];
        fastFunc_ = frame[1];
    }

    auto fail = [this](const CommError& e) {
        sendFailed_ = true;
        if (endsTheLine(e)) noteLineLost(e);
        messages_.showMessage(std::string(kSendErrorText) + e.description);
        return false;
    };

    // Stale input goes before the request goes out.
    port_.discardInput();
    const std::int64_t sendStartTick = tickCount_;
    const std::int64_t sendStartUs = pump_.nowUs();
    if (CommError e = port_.output(frame); !e.ok()) return fail(earlier.ok() ? e : earlier);
    if (CommError e = port_.takeError(); !e.ok()) return fail(e);

    // The response timeout runs from the moment the request has left the wire: the output
    // queue is empty, and the frame's wire time has passed since the send began. A USB
    // serial adapter reports its queue empty as soon as it holds the bytes, long before
    // they have crossed the line; a built-in port empties its queue only then, so the
    // wire time never holds it up. The first byte of the reply ends the wait for the wire
    // time at once. Counted in ticks, and only while Timer1 runs; with the
    // fast turnaround in microseconds, so that the reply is looked for no later than needed.
    const bool fine = FastTurnaround();
    const std::int64_t wireTicks =
        (!fine && timer1_.isActive()) ? WireTimeTicks(static_cast<std::int64_t>(frame.size())) : 0;
    const std::int64_t charUs = fine ? CharacterUs() : 0;
    const std::int64_t wireEndUs = sendStartUs + charUs * static_cast<std::int64_t>(frame.size());
    int left = port_.outBufferCount();
    std::int64_t lastProgressTick = tickCount_;
    for (;;) {
        const std::int64_t wireLeftUs = wireEndUs - pump_.nowUs();
        // A reply already coming in (stale input went before the send) means the request
        // has left the wire, whatever the count says: the wait ends with the queue.
        // On a line that may echo, the bytes coming in are our own request: they end nothing.
        const bool wireDone = (tickCount_ - sendStartTick >= wireTicks && wireLeftUs <= 0) ||
                              (port_.inBufferCount() > 0 && !echo_.MayEcho());
        if (left <= 0 && wireDone) break;
        if (fine) {
            pump_.yieldAtMost(std::max<std::int64_t>({wireLeftUs, charUs * left, 1}));
        } else {
            pump_.yieldOnce();
        }
        if (CommError e = port_.takeError(); !e.ok()) return fail(e);
        const int now = port_.outBufferCount();
        if (now < left) lastProgressTick = tickCount_;
        left = now;
        if (left > 0 && tickCount_ - lastProgressTick >= kSendStallTicks) {
            return fail(CommError{CommErrorNumber::WriteFailed, kStalledText});
        }
    }

    if (observer_ != nullptr) observer_->FrameSent(frame, port_.settings());
    if (!broadcast) {
        ResponseTimerSet(ResponseTimeout, true);
        responseArmedTick_ = tickCount_;
        echo_.RequestSent(frame, tickCount_,
                          LineEcho::WireTicks(frame.size(), port_.settings(), kTickMs));
        if (events_ != nullptr) events_->RaiseEvSent();
    } else {
        TurnaroundTimerSet(kTurnaroundTicks, true);
        if (events_ != nullptr) events_->RaiseEvBroadcastSent();
    }
    return true;
}

std::uint8_t CommDriver::ReceiveFrame() {
    dll_.RxFrame.Length = 0;
    // Fast turnaround: the bytes are taken from the port as they come, to look at them.
    const bool fast = fastExpected_.has_value();
    bool fellBack = false;
    std::vector<std::uint8_t> taken;
    std::size_t candidate = 0;  // bytes of a reply that looked whole, 0: none yet
    std::int64_t candidateAtUs = 0;
    std::int64_t lastLookTick = tickCount_;
    std::int64_t firstByteTick = tickCount_;  // when the frame being taken in began
    bool byteSeen = false;
    const std::int64_t silenceUs = fast ? InterFrameSilenceUs() : 0;
    const std::int64_t charUs = fast ? std::max<std::int64_t>(CharacterUs(), 1) : 0;
    // A frame is in. An echo of our own request is dropped and the wait goes on (false);
    // anything else is the reply (true).
    auto frameIn = [&](std::vector<std::uint8_t> bytes, std::int32_t counted) {
        GapTimerSet(kStoppedTicks, false);
        ResponseTimerSet(kStoppedTicks, false);
        dll_.RxFrame.Length = counted;
        dll_.RxFrame.Data = std::move(bytes);
        dll_.RxFrame.Ready = kTrue;
        port_.discardInput();
        if (echo_.Judge(dll_.RxFrame, firstByteTick) == LineEcho::Verdict::Echo) {
            // Our own request heard back: the reply is still to come. Bytes read in behind the
            // echo, but not counted with it, are the reply's first ones: they stay.
            const auto& data = dll_.RxFrame.Data;
            const auto echoLength = static_cast<std::size_t>(std::max(counted, 0));
            taken.assign(data.begin() + static_cast<long>(std::min(echoLength, data.size())),
                         data.end());
            dll_.RxFrame.Length = 0;
            candidate = 0;
            fellBack = false;
            byteSeen = false;
            ResumeWait();
            return false;
        }
        if (observer_ != nullptr) observer_->FrameReceived(countedBytes(), port_.settings());
        return true;
    };
    for (;;) {
        if (!FastTurnaround()) {
            pump_.yieldOnce();
        } else if (!fast || fellBack) {
            pump_.yieldAtMost(std::int64_t{kTickMs} * 1000);  // to the next tick at most
        } else if (candidate != 0) {
            pump_.yieldAtMost(candidateAtUs + silenceUs - pump_.nowUs());
        } else {
            // Look again when the rest of the reply could be in (on a pump that wakes at
            // input, earlier), at least every half millisecond or so.
            const auto missing = static_cast<std::int64_t>(
                *fastExpected_ > taken.size() ? *fastExpected_ - taken.size() : 1);
            pump_.yieldAtMost(std::max<std::int64_t>(missing * charUs, 500));
        }
        // A line lost during the wait ends it at once: no reply can come any more.
        CommError e = port_.takeError();
        if (!e.ok() && !endsTheLine(e)) {
            earlier_ = std::move(e);
            e = {};
        }
        if (e.ok() && !port_.isOpen()) e = {CommErrorNumber::PortNotOpen, kNotOpenText};
        if (!e.ok()) {
            ResponseTimerSet(kStoppedTicks, false);
            GapTimerSet(kStoppedTicks, false);
            if (!lineLost_) {
                noteLineLost(e);
                messages_.showMessage(std::string(kReceiveErrorText) + lostText_);
            }
            return kLineLost;
        }
        // The silence rule looks once per tick, right after it, as without the fast
        // turnaround; the finer looks in between serve the fast turnaround only.
        const bool tickLook = !FastTurnaround() || tickCount_ != lastLookTick;
        lastLookTick = tickCount_;
        if (fast && port_.inBufferCount() > 0) {
            const std::vector<std::uint8_t> more = port_.input();
            taken.insert(taken.end(), more.begin(), more.end());
        }
        const int waiting = static_cast<int>(taken.size()) + port_.inBufferCount();
        if (waiting > 0 && !byteSeen) {
            byteSeen = true;
            firstByteTick = tickCount_;
        }
        // A byte waiting stops the response timer before it is tested, so a reply that
        // began in the same tick as the timeout is still taken in.
        if (waiting > 0) ResponseTimerSet(kStoppedTicks, false);
        if (isTrue(ResponseTimerExpired())) {
            if (echo_.TakeBackHeld(dll_.RxFrame)) {
                if (observer_ != nullptr)
                    observer_->FrameReceived(countedBytes(), port_.settings());
                return kFrameIn;
            }
            if (observer_ != nullptr) observer_->NoReply(port_.settings());
            return kNoReply;
        }
        if (fast && !fellBack) {
            if (candidate != 0 && taken.size() != candidate) {
                fellBack = true;  // more than the expected reply: the silence rule decides
            } else if (candidate != 0) {
                if (pump_.nowUs() - candidateAtUs >= silenceUs) {
                    ++fastReplies_;
                    const auto counted = static_cast<std::int32_t>(candidate);
                    if (frameIn(std::move(taken), counted)) return kFrameIn;
                    continue;
                }
            } else if (IsExpectedReply(taken)) {
                candidate = taken.size();
                candidateAtUs = pump_.nowUs();
            } else if (taken.size() >= *fastExpected_) {
                fellBack = true;
            }
            if (fellBack) ++fastFallbacks_;
        }
        // A reply ends after kGapTicks without a new byte, or when the input buffer is full.
        const bool full = waiting >= kInBufferSize;
        if ((tickLook && isTrue(GapTimerExpired())) || full) {
            if (fast && candidate == 0 && !fellBack) ++fastFallbacks_;  // e.g. one byte short
            const std::int32_t counted =
                full && waiting > dll_.RxFrame.Length ? waiting : dll_.RxFrame.Length;
            std::vector<std::uint8_t> bytes = std::move(taken);
            taken.clear();
            const std::vector<std::uint8_t> rest = port_.input();
            bytes.insert(bytes.end(), rest.begin(), rest.end());
            if (frameIn(std::move(bytes), counted)) return kFrameIn;
            continue;
        }
        if (tickLook && waiting > dll_.RxFrame.Length) {
            GapTimerSet(kGapTicks, true);
            dll_.RxFrame.Length = waiting;
        }
    }
}

}  // namespace tabsend
