/*
 * Simulates a serial port on a virtual clock, in which writes and replies take real wire time.
 * Bytes written back to back form one frame in txRun_. Once its last bit has left, advanceTo hands
 * it to the device. The device's reply is laid out byte by byte in rxInFlight_ and moves into the
 * input buffer when its time comes. open checks a fixed order of failures, and vanish turns the
 * open handle dead until it is closed and reopened.
 */
#include "tests/support/FakeSerialPort.h"

#include <algorithm>
#include <utility>

namespace tabsend::testkit {

namespace {
// Text shared by writes on a dead handle and by the error vanish leaves pending.
const char* const kIoError = "Input/output error";
}

FakeSerialPort::FakeSerialPort(VirtualClock& clock, dexsim::LineDevice* device)
    : clock_(clock), device_(device) {
    // The clock calls advanceTo as virtual time moves, so frames and replies move without the host
    // polling.
    lineId_ = clock_.attachLine([this](std::int64_t nowUs) { advanceTo(nowUs); });
}

FakeSerialPort::~FakeSerialPort() {
    clock_.detach(lineId_);
}

// Rounds up: if bitsPerCharacter gives 10 at 9600 baud, 1 character takes ceil(1041.67) = 1042 µs.
// A baud of 0 or less counts as 1.
std::int64_t FakeSerialPort::wireTimeUs(std::int64_t characters) const {
    const std::int64_t bits = bitsPerCharacter(settings_);
    const std::int64_t baud = settings_.baud > 0 ? settings_.baud : 1;
    return (characters * bits * 1'000'000 + baud - 1) / baud;
}

// Every attempt, failed or not, is recorded in opens_. The checks run in a fixed order: already
// open, unparsable settings, missing or gone device, busy, refused settings, then the custom
// check.
CommError FakeSerialPort::open(const std::string& device, const std::string& settings) {
    sync();
    OpenAttempt attempt{device, settings, clock_.now(), CommErrorNumber::None};
    auto fail = [&](CommErrorNumber number, std::string description) {
        attempt.result = number;
        opens_.push_back(attempt);
        return CommError{number, std::move(description)};
    };
    if (open_) return fail(CommErrorNumber::PortAlreadyOpen, "The port is already open");
    const auto parsed = parseLineSettings(settings);
    if (!parsed) return fail(CommErrorNumber::BadSettings, "Invalid line settings");
    // A device that vanished while no port was open leaves goneName_ empty, which makes every
    // device name fail.
    if (missing_.count(device) != 0 ||
        (deviceGone_ && (goneName_.empty() || goneName_ == device))) {
        return fail(CommErrorNumber::DeviceNotFound, "No such file or directory");
    }
    if (busy_.count(device) != 0) return fail(CommErrorNumber::PortBusy, "Device or resource busy");
    if (std::find(refused_.begin(), refused_.end(), *parsed) != refused_.end()) {
        return fail(CommErrorNumber::BadSettings, "Unsupported line settings");
    }
    if (openCheck_) {
        CommError e = openCheck_(device, *parsed);
        if (!e.ok()) return fail(e.number, e.description);
    }
    open_ = true;
    deadHandle_ = false;
    deviceName_ = device;
    settingsText_ = settings;
    settings_ = *parsed;
    pendingError_ = {};
    dropWire();
    opens_.push_back(attempt);
    return {};
}

// closes_ counts only closes of an open port.
void FakeSerialPort::close() {
    if (open_) ++closes_;
    open_ = false;
    deadHandle_ = false;
    dropWire();
}

void FakeSerialPort::dropWire() {
    txRun_.clear();
    frozenOut_ = 0;
    rxInFlight_.clear();
    inBuf_.clear();
    // Later replies start from now rather than waiting behind line time left from before.
    rxLineFreeUs_ = clock_.now();
}

void FakeSerialPort::advanceTo(std::int64_t nowUs) {
    if (!open_ || deadHandle_) return;
    if (!txRun_.empty()) {
        const std::int64_t endUs =
            txRunStartUs_ + wireTimeUs(static_cast<std::int64_t>(txRun_.size()));
        // The frame goes to the device only once its last bit is on the wire. The device sees
        // endUs and not nowUs, so replies are timed from the frame's end even after a large clock
        // jump.
        if (endUs <= nowUs) {
            const std::vector<std::uint8_t> frame = std::move(txRun_);
            txRun_.clear();
            written_.back().delivered = true;
            if (device_ != nullptr) schedule(device_->onFrame(frame, settings_, endUs), endUs);
        }
    }
    // Relies on rxInFlight_ staying sorted by arrival. schedule appends at or after rxLineFreeUs_,
    // and echoBytes inserts in order.
    while (!rxInFlight_.empty() && handedOverUs(rxInFlight_.front().arrivalUs) <= nowUs) {
        inBuf_.push_back(rxInFlight_.front().byte);
        rxInFlight_.pop_front();
    }
}

// Rounds up to the adapter's tick: with a latency of 16000, an arrival at 20001 is handed over at
// 32000.
std::int64_t FakeSerialPort::handedOverUs(std::int64_t arrivalUs) const {
    if (adapterLatencyUs_ <= 0) return arrivalUs;
    return (arrivalUs + adapterLatencyUs_ - 1) / adapterLatencyUs_ * adapterLatencyUs_;
}

void FakeSerialPort::schedule(const dexsim::Reply& reply, std::int64_t fromUs) {
    std::int64_t t = fromUs;
    for (const auto& chunk : reply.chunks) {
        // Negative silence counts as 0. Each chunk waits until the line is free. Example: silence
        // 3000 from t=1000 gives start=4000, and two bytes at 1042 µs each arrive at 5042 and
        // 6084.
        const std::int64_t start =
            std::max(t + std::max<std::int64_t>(chunk.silenceUs, 0), rxLineFreeUs_);
        for (std::size_t j = 0; j < chunk.bytes.size(); ++j) {
            rxInFlight_.push_back(
                {start + wireTimeUs(static_cast<std::int64_t>(j) + 1), chunk.bytes[j]});
        }
        t = start + wireTimeUs(static_cast<std::int64_t>(chunk.bytes.size()));
        rxLineFreeUs_ = t;
    }
}

void FakeSerialPort::inject(const dexsim::Reply& reply) {
    sync();
    if (!open_ || deadHandle_) return;
    schedule(reply, clock_.now());
    sync();
}

int FakeSerialPort::inBufferCount() {
    sync();
    return (open_ && !deadHandle_) ? static_cast<int>(inBuf_.size()) : 0;
}

void FakeSerialPort::discardInput() {
    sync();
    ++inputDiscards_;
    inBuf_.clear();
}

std::vector<std::uint8_t> FakeSerialPort::input() {
    sync();
    std::vector<std::uint8_t> taken = std::move(inBuf_);
    inBuf_.clear();
    return taken;
}

CommError FakeSerialPort::output(std::span<const std::uint8_t> bytes) {
    sync();
    if (!open_) return {CommErrorNumber::PortNotOpen, "The port is not open"};
    if (deadHandle_) return {CommErrorNumber::WriteFailed, kIoError};
    if (bytes.empty()) return {};
    // A write made while the frame is still going out extends the same frame. Only a write after
    // delivery starts a new WrittenFrame.
    if (txRun_.empty()) {
        txRunStartUs_ = clock_.now();
        WrittenFrame f;
        f.startUs = txRunStartUs_;
        f.settings = settings_;
        written_.push_back(std::move(f));
    }
    const std::size_t before = txRun_.size();
    txRun_.insert(txRun_.end(), bytes.begin(), bytes.end());
    if (echo_) echoBytes(before);
    written_.back().bytes = txRun_;
    written_.back().endUs = txRunStartUs_ + wireTimeUs(static_cast<std::int64_t>(txRun_.size()));
    return {};
}

// Each byte comes back when its last bit has been sent, plus echoDelayUs_.
void FakeSerialPort::echoBytes(std::size_t from) {
    for (std::size_t k = from; k < txRun_.size(); ++k) {
        const std::int64_t at =
            txRunStartUs_ + wireTimeUs(static_cast<std::int64_t>(k) + 1) + echoDelayUs_;
        const auto pos =
            std::upper_bound(rxInFlight_.begin(), rxInFlight_.end(), at,
                             [](std::int64_t t, const InFlight& f) { return t < f.arrivalUs; });
        rxInFlight_.insert(pos, InFlight{at, txRun_[k], true});
        // The device answers after the line has gone quiet, not into our own bytes.
        rxLineFreeUs_ = std::max(rxLineFreeUs_, at);
    }
}

// Counts the bytes whose wire time has not yet ended, walking back from the last byte. A dead
// handle reports the count frozen when it died.
int FakeSerialPort::outBufferCount() {
    sync();
    if (!open_) return 0;
    if (deadHandle_) return frozenOut_;
    if (adapterLatencyUs_ > 0) return 0;  // the adapter holds them
    int left = 0;
    for (std::size_t i = txRun_.size(); i > 0; --i) {
        if (txRunStartUs_ + wireTimeUs(static_cast<std::int64_t>(i)) <= clock_.now()) break;
        ++left;
    }
    return left;
}

void FakeSerialPort::discardOutput() {
    sync();
    if (deadHandle_) {
        frozenOut_ = 0;
        return;
    }
    if (txRun_.empty()) return;
    // With adapter latency, left is 0, so the whole run counts as sent.
    const std::size_t left = static_cast<std::size_t>(outBufferCount());
    const std::size_t gone = txRun_.size() - left;
    if (echo_) {
        // Bytes that never left are not heard back.
        const std::int64_t cutUs =
            txRunStartUs_ + wireTimeUs(static_cast<std::int64_t>(gone)) + echoDelayUs_;
        std::erase_if(rxInFlight_,
                      [cutUs](const InFlight& f) { return f.echo && f.arrivalUs > cutUs; });
    }
    // Nothing reached the wire, so the frame is removed from the record as if never written.
    if (gone == 0) {
        txRun_.clear();
        written_.pop_back();
        return;
    }
    // The part already on the wire reaches the device as a cut-off frame.
    txRun_.resize(gone);
    written_.back().bytes = txRun_;
    written_.back().endUs = txRunStartUs_ + wireTimeUs(static_cast<std::int64_t>(gone));
    // The bytes kept all ended by now, so this sync delivers the shortened frame at once.
    sync();
}

// Returns the pending error once, then clears it.
CommError FakeSerialPort::takeError() {
    CommError e = std::move(pendingError_);
    pendingError_ = {};
    return e;
}

void FakeSerialPort::setMissing(const std::string& device, bool missing) {
    if (missing) {
        missing_.insert(device);
    } else {
        missing_.erase(device);
    }
}

void FakeSerialPort::setBusy(const std::string& device, bool busy) {
    if (busy) {
        busy_.insert(device);
    } else {
        busy_.erase(device);
    }
}

void FakeSerialPort::refuseSettings(const std::string& settingsText) {
    // Settings text that does not parse is ignored.
    if (auto s = parseLineSettings(settingsText)) refused_.push_back(*s);
}

void FakeSerialPort::vanish() {
    sync();
    // Only the first vanish records the name: the open device's name, or empty when no port was
    // open.
    if (!deviceGone_) goneName_ = open_ ? deviceName_ : std::string();
    deviceGone_ = true;
    if (open_ && !deadHandle_) {
        const int left = outBufferCount();
        deadHandle_ = true;
        txRun_.clear();
        rxInFlight_.clear();
        inBuf_.clear();
        // outBufferCount stays at this value until discardOutput sets it to 0. Writes fail with
        // WriteFailed until close.
        frozenOut_ = left;
        pendingError_ = {CommErrorNumber::WriteFailed, kIoError};
    }
}

// A dead handle stays dead. Only a close followed by a new open clears it.
void FakeSerialPort::reappear() {
    deviceGone_ = false;
    goneName_.clear();
}

}  // namespace tabsend::testkit
