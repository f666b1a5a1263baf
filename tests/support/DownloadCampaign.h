#pragma once
// Whole downloads on the fake line against the device model, in virtual time, with the line
// between them misbehaving as a policy says, and the promises of a download checked after
// each run:
//   - "Download complete!" only when every due slot holds exactly its source bitmaps, its
//     index and language information, with its complete signal as the last write to it;
//   - a failure says so once, with the text CommErrorCode calls for, leaves CommBusy at 0,
//     sends nothing afterwards but the disconnect after a timeout, and closes the port
//     exactly after a timeout;
//   - no run waits longer than its tries and timeouts allow;
//   - the same seed gives the same frames.
// The fault campaign (bench/campaign) draws the policy from a seed; the whole-download fuzz
// target takes it from the fuzzer's bytes.

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "link/SerialPort.h"
#include "tools/sim/DexioModel.h"
#include "tools/sim/LineDevice.h"

namespace tabsend::testkit {
class VirtualClock;
class FakeSerialPort;
}  // namespace tabsend::testkit

namespace tabsend::campaign {

// What is due: per slot (index 0..2) the bitmap lengths of its strings; a slot without
// strings list is not due. Bitmap bytes, display lines, versions and codes follow from
// `seed`.
struct Scenario {
    std::uint32_t seed = 1;
    bool due[3] = {false, false, false};
    std::vector<std::int32_t> lengths[3];
    std::int64_t eraseUs = 200'000;  // how long the unit takes for one erase
};

// A scenario drawn from a seed: one to three slots, up to six strings each, bitmaps from
// 0 to 1001 bytes (single messages, heads and packages).
Scenario scenarioFromSeed(std::uint32_t seed);

// The line between the host's port and the unit. The policy sees every frame the host sent
// and decides what reaches the unit and what comes back; `forward` hands the frame to the
// unit and gives its reply, `later` puts a reply on the line at a given moment by itself
// (replies sent meanwhile go first, as from a unit that goes on working), `vanishAt` pulls
// the cable.
class FaultLine : public dexsim::LineDevice {
  public:
    FaultLine(testkit::VirtualClock& clock, dexsim::DexioModel& unit);
    void attach(testkit::FakeSerialPort& port) { port_ = &port; }

    using Policy = std::function<dexsim::Reply(FaultLine& line, std::span<const std::uint8_t> frame,
                                               const LineSettings& settings, std::int64_t nowUs)>;
    // Applies from the next frame on; without one every frame reaches the unit untouched.
    void setPolicy(Policy policy) { policy_ = std::move(policy); }

    dexsim::Reply onFrame(std::span<const std::uint8_t> frame, const LineSettings& settings,
                          std::int64_t nowUs) override;

    dexsim::Reply forward(std::span<const std::uint8_t> frame, const LineSettings& settings,
                          std::int64_t nowUs);
    void later(std::int64_t atUs, dexsim::Reply reply);
    void vanishAt(std::int64_t atUs);
    bool vanishPlanned() const { return vanishPlanned_; }
    testkit::VirtualClock& clock() { return clock_; }
    dexsim::DexioModel& unit() { return unit_; }
    // Frames seen since the policy was set.
    std::size_t frames() const { return frames_; }
    // Replies the line put on it a second time, or later than the host's settle window
    // covers: a stale copy that the exchange cannot tell from the answer to a later request
    // (every write of a slot gets the same reply). The policy counts them.
    std::size_t staleCopies = 0;

  private:
    testkit::VirtualClock& clock_;
    dexsim::DexioModel& unit_;
    testkit::FakeSerialPort* port_ = nullptr;
    Policy policy_;
    std::size_t frames_ = 0;
    bool vanishPlanned_ = false;
};

enum class Result : std::uint8_t { Complete, Timeout, Conflict, Illegal, NoOutcome };
const char* resultName(Result r);

enum class BreachKind : std::uint8_t {
    FalseComplete,      // complete, but a slot's memory differs from its bitmaps
    WrongIndex,         // complete, but an index entry is missing or wrong
    WrongLanguageInfo,  // complete, but language information or the language count is wrong
    CompleteNotLast,    // complete, but a write reached a slot after its complete signal
    OutcomeMessages,    // not exactly one outcome message, or other messages besides
    WrongOutcomeText,   // the outcome text is not the one CommErrorCode calls for
    BusyLeft,           // CommBusy not back at 0
    SentAfterOutcome,   // a frame after the outcome other than the disconnect after a timeout
    PortState,          // the port open after a timeout, or closed after another outcome
    TooLong,            // the run waited longer than its tries and timeouts allow
    Hang,               // a wait loop did not end
    NotReproducible,    // the same seed gave other frames
    Count
};
const char* breachName(BreachKind k);

struct Breach {
    BreachKind kind;
    std::string detail;
};

struct Verdict {
    Result result = Result::NoOutcome;
    std::uint8_t commErrorCode = 0;
    std::vector<Breach> breaches;
    std::uint64_t frameHash = 0;  // every frame the host wrote, with its time
    std::int64_t ticks = 0;       // from the Download click to the end of the handler
    std::int64_t boundTicks = 0;  // what the tries and timeouts allow
    std::size_t framesSent = 0;
    std::vector<std::string> notes;  // what the policy did, for the report of a breach
    // The line sent stale copies (FaultLine::staleCopies) and every breach is a wrong unit
    // content after "Download complete!": the risk that timing cannot close, counted apart.
    bool residual = false;
};

struct PlayOptions {
    // The quiet window after a message that saw a timeout (ModuleMain::SettleTicks); -1:
    // the program's own.
    std::int32_t settleTicks = -1;
};

// Connects (no faults), sets `policy`, clicks Download, checks. `notes` may be filled by the
// policy (what it did) and ends up in the verdict.
Verdict playDownload(const Scenario& scenario, const FaultLine::Policy& policy,
                     const PlayOptions& options = {}, std::vector<std::string>* notes = nullptr);

// ---- The seeded fault mix of the campaign ----

enum class FaultKind : std::uint8_t {
    ReplyLost,
    ReplyBitFlip,
    ReplyByteDamaged,
    ReplyCutShort,
    ReplySplit,         // split by a gap longer than the host's frame gap
    ReplyDelayBelow,    // still well within the timeout
    ReplyDelayAround,   // about the 60 ms timeout
    ReplyDelayBeyond,   // after the timeout, into the next exchanges (up to lateMaxUs)
    ReplyDuplicated,    // the same reply again after a gap
    ReplyForeign,       // from another address instead of the unit's
    ReplyForeignExtra,  // another unit answers first, then ours
    ReplyException,     // an exception reply instead of the answer
    RequestLost,        // the unit never sees the request
    RequestDamaged,     // one bit of the request changed (the unit stays silent)
    UnitSilentFrom,     // the unit stops answering at some exchange
    SlowErase,          // the erase takes 3 to 16 s (the host allows 14 s)
    LineLost,           // the cable is pulled mid-transfer
    Count
};
const char* faultName(FaultKind k);

struct FaultMixOptions {
    std::int64_t lateMaxUs = 250'000;  // the longest "beyond" delay
    // Late replies up to this long are what the host's settle window is made for; later
    // ones count as stale copies.
    std::int64_t lateWindowUs = 250'000;
    std::int64_t duplicateGapMaxUs = 150'000;
    bool duplicates = true;  // false: ReplyDuplicated does nothing
};

// The faults a seed mixes (one to four kinds, each at its own rate) and the policy that
// applies them, drawing from its own generator seeded from `seed`.
struct FaultMix {
    std::vector<FaultKind> kinds;
    std::vector<double> rates;
    std::size_t eventFrame = 0;  // for the once-only faults: at which frame
    std::int64_t eraseUs = 0;    // SlowErase: the erase time
};
FaultMix faultMixFromSeed(std::uint32_t seed);
FaultLine::Policy campaignPolicy(const FaultMix& mix, std::uint32_t seed,
                                 const FaultMixOptions& options, std::vector<std::string>* notes);

}  // namespace tabsend::campaign
