/*
 * Plays one seeded language download against a simulated unit on a virtual clock and judges how it
 * ended. A fault policy sits on the line between the fake serial port and the unit.
 * scenarioFromSeed chooses the due slots and their string lengths, and ScenarioIni turns them into
 * the ini values the download reads. playDownload wires the download, link, port control and
 * connection handlers to the fakes. It connects cleanly, installs the policy, runs the download
 * and records each breach of the expected outcome. faultMixFromSeed picks fault kinds and rates,
 * and campaignPolicy applies them to each request and reply. The same seeds give the same
 * scenario, mix and fault draws.
 */
#include "tests/support/DownloadCampaign.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "download/ModuleMain.h"
#include "handlers/ConnectionHandlers.h"
#include "link/ModBusCall.h"
#include "link/ModBusDll.h"
#include "link/PortControl.h"
#include "shell/Messages.h"
#include "shell/SharedState.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/VirtualClock.h"

namespace tabsend::campaign {

using testkit::FakeSerialPort;
using testkit::VirtualClock;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The address of the unit being downloaded to, used here to build the expected disconnect frame.
constexpr std::uint8_t kUnit = 33;
constexpr std::int64_t kDownloadBaud = 57600;

// Counts 11 bit times per byte and truncates, then adds 1 µs. For example, 10 bytes give 110 000
// 000 / 57600 = 1909, plus 1 = 1910 µs.
std::int64_t wireUs(std::size_t bytes) {
    return static_cast<std::int64_t>(bytes) * 11 * 1'000'000 / kDownloadBaud + 1;
}

std::uint32_t draw(std::mt19937& g) {
    return static_cast<std::uint32_t>(g());
}

// An xor-shift-multiply hash of 32 bits. Expected contents are derived from it rather than from
// the generator, so playDownload can recompute any value from the seed alone.
std::uint32_t mix32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Byte j of string i's bitmap in slot s of a scenario.
std::uint8_t bitmapByte(std::uint32_t seed, int s, int i, int j) {
    // The slot, string and byte are folded into one offset, with factors 7919 and 104729 for slot
    // and string, and the low 8 bits of the hash are kept.
    return static_cast<std::uint8_t>(
        mix32(seed * 0x9E3779B1U + static_cast<std::uint32_t>(s * 7919 + i * 104729 + j)) & 0xFF);
}
// Always 1 to 3.
std::uint8_t dispLineOf(std::uint32_t seed, int s, int i) {
    return static_cast<std::uint8_t>(1 + mix32(seed + static_cast<std::uint32_t>(s * 31 + i)) % 3);
}
// Always 1 to 65535, so never zero.
std::int32_t versionOf(std::uint32_t seed, int s) {
    return static_cast<std::int32_t>(1 + mix32(seed ^ static_cast<std::uint32_t>(s * 977)) % 65535);
}
// Each slot other than 1 takes one of the eight table entries, chosen by hash mod 8.
std::int32_t languageTypeOf(std::uint32_t seed, int s) {
    static constexpr std::int32_t kCodes[] = {1, 2, 4, 8, 16, 0x6E6C, 0x7074, 0xF074};
    if (s == 1) return 1;  // slot 1 takes English
    return kCodes[mix32(seed + static_cast<std::uint32_t>(s)) % 8];
}

// The values the download reads, by "file|section|key".
class ScenarioIni {
  public:
    // For each due slot s from 1 to 3, fills LanTable.ini with LansInfo and LansStringcode, and
    // fills langs.ini with each string's bitmap. The strings are packed end to end from
    // slotAreaBase(s). For example, lengths {3, 5} give Str0Addr = base and Str1Addr = base + 3.
    // LanTotalNum is the number of due slots.
    explicit ScenarioIni(const Scenario& sc) {
        int total = 0;
        for (int s = 1; s <= 3; ++s) {
            if (!sc.due[s - 1]) continue;
            ++total;
            const auto& lens = sc.lengths[s - 1];
            const std::string info = "Lan" + std::to_string(s) + "Info";
            const std::string code = "Lan" + std::to_string(s) + "Stringcode";
            const std::string src = sourceOf(s);
            set(kTable, info, "TotalStrNum", std::to_string(lens.size()));
            set(kTable, info, "LanVer", std::to_string(versionOf(sc.seed, s)));
            set(kTable, info, "LanType", std::to_string(languageTypeOf(sc.seed, s)));
            std::int64_t addr = dexsim::slotAreaBase(s);
            for (std::size_t i = 0; i < lens.size(); ++i) {
                const int ii = static_cast<int>(i);
                const std::string k = "Str" + std::to_string(i);
                set(kTable, code, k + "BMDispLine", std::to_string(dispLineOf(sc.seed, s, ii)));
                set(kTable, code, k + "Len", std::to_string(lens[i]));
                set(kTable, code, k + "Addr", std::to_string(addr));
                set(src, "LanStrcodeBM", k + "BMLen", std::to_string(lens[i]));
                std::string text;
                char piece[8];
                for (int j = 0; j < lens[i]; ++j) {
                    // Each piece is "0x" and two hex digits plus the terminator, 5 of the 8 chars.
                    // The bitmap text reads like "0x1F,0xA0".
                    std::snprintf(piece, sizeof piece, "0x%02X", bitmapByte(sc.seed, s, ii, j));
                    if (j) text += ',';
                    text += piece;
                }
                set(src, "LanStrcodeBM", k + "BMArray", text);
                addr += lens[i];
            }
        }
        set(kTable, "LanAssInfo", "LanTotalNum", std::to_string(total));
    }
    static std::string sourceOf(int s) { return "lang" + std::to_string(s) + ".ini"; }
    // The returned function refers to this object, so the ScenarioIni must outlive every call to
    // it. A key that was never set reads as an empty string.
    IniValueReader reader() const {
        return [this](const std::string& section, const std::string& key, const std::string& file) {
            const auto it = values_.find(file + "|" + section + "|" + key);
            return it == values_.end() ? std::string() : it->second;
        };
    }
    static constexpr const char* kTable = "LanTable.ini";

  private:
    void set(const std::string& file, const std::string& section, const std::string& key,
             std::string value) {
        // Entries are stored under "file|section|key", and setting a key twice keeps the last
        // value.
        values_[file + "|" + section + "|" + key] = std::move(value);
    }
    std::map<std::string, std::string> values_;
};

// Every message box, with the number of frames the host had written when it opened.
class OutcomeSink : public MessageSink {
  public:
    // framesBefore records how many frames the host had written when each message opened.
    // playDownload uses it to find the frames sent after the outcome.
    explicit OutcomeSink(FakeSerialPort& port) : port_(port) {}
    struct Shown {
        std::string text;
        std::size_t framesBefore;
    };
    void showMessage(const std::string& text) override {
        shown.push_back({text, port_.written().size()});
    }
    std::vector<Shown> shown;

  private:
    FakeSerialPort& port_;
};

// Drops every change to the main window's controls, since nothing here has a window.
class NoControls : public MainControls {
  public:
    void setEnabled(Control, bool) override {}
    void setOperationsVisible(bool) override {}
    void combosChanged() override {}
};

// The main window's side of the download, as the window and tabsend-cli give it.
class Host : public DownloadHost {
  public:
    // Only PortProcess and PortClose_Click reach the handlers, so the download can close the port
    // after a timeout. The enabling calls do nothing.
    explicit Host(ConnectionHandlers& h) : h_(h) {}
    void SetControlsEnabled(bool) override {}
    void PortProcess() override { h_.PortProcess(); }
    void PortClose_Click() override { h_.PortClose_Click(); }
    void setCompareEnabled(bool) override {}
    void setDownloadEnabled(bool) override {}
    void setDisconnectEnabled(bool) override {}

  private:
    ConnectionHandlers& h_;
};

// Ticks one try of a request may take: its wire time, the timeout, the reply and its
// closing silence, the pause.
std::int64_t tryTicks(std::size_t requestDataBytes, std::int32_t timeout) {
    // The 4 extra bytes are the address, the function and two trailing check bytes. The wire time
    // in ticks is truncated, so 2 ticks are added. Then come the timeout, 8 ticks for the reply
    // and its closing silence, and the retry pause.
    const std::int64_t wire = wireUs(requestDataBytes + 4) / VirtualClock::kTickUs + 2;
    return wire + timeout + 8 + ModuleMain::kRetryPauseTicks;
}

// What the whole sequence may take at most, every message using all its tries and the
// settle window, and the disconnect after a timeout.
std::int64_t boundTicks(const Scenario& sc) {
    const std::int64_t settle = ModuleMain::kSettleMaxTicks;
    const auto message = [&](std::size_t bytes, int tries, std::int32_t timeout) {
        return tries * tryTicks(bytes, timeout) + settle;
    };
    // S tries with the short timeout T are the budget for each staged message. Erase and the final
    // disconnect use their own limits.
    const int S = ModuleMain::kStageTries;
    const std::int32_t T = ModuleMain::kShortTimeout;
    std::int64_t sum = message(3, S, T);
    for (int s = 0; s < 3; ++s) {
        if (!sc.due[s]) continue;
        sum += message(1, ModuleMain::kEraseTries, ModuleMain::kEraseTimeout);
        sum += 3 * message(7, S, T);
        sum += message(1, S, T);  // complete signal
        for (const std::int32_t len : sc.lengths[s]) {
            sum += message(12, S, T);
            // A string of up to 255 bytes goes in one message of len + 8 data bytes. A longer one
            // takes a head of 8 bytes, then packages of at most 255 + 5 bytes. For example, 600
            // bytes give packages of 255, 255 and 90.
            if (len <= 255) {
                sum += message(static_cast<std::size_t>(len) + 8, S, T);
            } else {
                sum += message(8, S, T);
                for (std::int32_t left = len; left > 0; left -= 255)
                    sum += message(static_cast<std::size_t>(std::min(left, 255)) + 5, S, T);
            }
        }
    }
    sum += message(3, S, T);                         // assembly information
    sum += message(1, 1, ModuleMain::kLineTimeout);  // disconnect after a timeout
    // A 10-tick margin.
    return sum + 10;
}

std::uint64_t hashFrames(const std::vector<FakeSerialPort::WrittenFrame>& frames) {
    // FNV-1a with its 64-bit offset basis and prime. Each value is fed as 8 bytes, low byte first.
    // Start times are included, so a change in timing alone changes the hash.
    std::uint64_t h = 1469598103934665603ULL;
    const auto add = [&h](std::uint64_t v) {
        for (int b = 0; b < 8; ++b) {
            h ^= (v >> (8 * b)) & 0xFF;
            h *= 1099511628211ULL;
        }
    };
    for (const auto& f : frames) {
        add(static_cast<std::uint64_t>(f.startUs));
        add(f.bytes.size());
        for (auto b : f.bytes) add(b);
    }
    return h;
}

// The slot a write request is for (0: none).
int slotOfWrite(const dexsim::Exchange& ex) {
    // The third request byte names the target: 1 to 3 for erase and language information, 4 to 6
    // for index entries, 7 to 9 for bitmaps and 10 to 12 for complete signals. For example,
    // Complete with 10 is slot 1.
    if (ex.request.size() < 3) return 0;
    const int t = ex.request[2];
    switch (ex.kind) {
        case dexsim::MessageKind::Erase:
            return t;
        case dexsim::MessageKind::LanguageInfo:
            return t;
        case dexsim::MessageKind::IndexEntry:
            return t - 3;
        case dexsim::MessageKind::Bitmap:
        case dexsim::MessageKind::BitmapHead:
        case dexsim::MessageKind::BitmapPackage:
            return t - 6;
        case dexsim::MessageKind::Complete:
            return t - 9;
        default:
            return 0;
    }
}

bool isOutcomeText(const Messages& t, const std::string& s) {
    return s == t.MsgDownloadComplete || s == t.MsgCommTimeout || s == t.MsgDataConflict ||
           s == t.MsgIllegalOperation;
}

}  // namespace

// ---------------------------------------------------------------- scenario

Scenario scenarioFromSeed(std::uint32_t seed) {
    // The seed is hashed and xored with a constant of its own, so this stream differs from the
    // fault streams, which are drawn from the same seed with other constants.
    std::mt19937 g(mix32(seed) ^ 0x5C3A1E37U);
    Scenario sc;
    sc.seed = seed;
    // 1 to 7, so at least one slot is due. Bit s marks slot s + 1.
    const unsigned mask = 1 + draw(g) % 7;
    for (int s = 0; s < 3; ++s) {
        sc.due[s] = (mask >> s) & 1U;
        if (!sc.due[s]) continue;
        // A due slot may have no strings at all.
        const unsigned count = draw(g) % 7;  // 0..6 strings
        for (unsigned i = 0; i < count; ++i) {
            // 40% of lengths are under 64, 30% are 64 to 255, 20% are 256 to 755, and 10% are 756
            // to 1001.
            const unsigned kind = draw(g) % 10;
            std::int32_t len;
            if (kind < 4) {
                len = static_cast<std::int32_t>(draw(g) % 64);  // short single messages
            } else if (kind < 7) {
                len = static_cast<std::int32_t>(64 + draw(g) % 192);  // up to 255: single
            } else if (kind < 9) {
                len = static_cast<std::int32_t>(256 + draw(g) % 500);  // head and 2..3 packages
            } else {
                len = static_cast<std::int32_t>(756 + draw(g) % 246);  // up to 1001 bytes
            }
            sc.lengths[s].push_back(len);
        }
    }
    // Erase time is 20 ms to 419 ms, in 1 ms steps.
    sc.eraseUs = 20'000 + static_cast<std::int64_t>(draw(g) % 400) * 1000;
    return sc;
}

// ---------------------------------------------------------------- line

FaultLine::FaultLine(VirtualClock& clock, dexsim::DexioModel& unit) : clock_(clock), unit_(unit) {}

// Without a policy, every frame goes straight to the unit. With one, the frame count is raised
// first, so the policy sees frame numbers starting at 1.
dexsim::Reply FaultLine::onFrame(std::span<const std::uint8_t> frame, const LineSettings& settings,
                                 std::int64_t nowUs) {
    if (!policy_) return forward(frame, settings, nowUs);
    ++frames_;
    return policy_(*this, frame, settings, nowUs);
}

dexsim::Reply FaultLine::forward(std::span<const std::uint8_t> frame, const LineSettings& settings,
                                 std::int64_t nowUs) {
    return unit_.onFrame(frame, settings, nowUs);
}

void FaultLine::later(std::int64_t atUs, dexsim::Reply reply) {
    if (reply.chunks.empty() || port_ == nullptr) return;
    // The callback fires on the tick that contains atUs and may run before it. The first chunk's
    // silence is set to the time left, never below 0, so the bytes begin at atUs. Nothing is
    // scheduled for an empty reply or before a port is attached.
    clock_.atTick(atUs / VirtualClock::kTickUs, [this, atUs, reply]() mutable {
        reply.chunks.front().silenceUs = std::max<std::int64_t>(0, atUs - clock_.now());
        port_->inject(reply);
    });
}

void FaultLine::vanishAt(std::int64_t atUs) {
    // Only the first call plans a vanish, and later calls are ignored.
    if (port_ == nullptr || vanishPlanned_) return;
    vanishPlanned_ = true;
    clock_.atTick(atUs / VirtualClock::kTickUs, [this] { port_->vanish(); });
}

// ---------------------------------------------------------------- names

const char* resultName(Result r) {
    switch (r) {
        case Result::Complete:
            return "complete";
        case Result::Timeout:
            return "timeout (32)";
        case Result::Conflict:
            return "data conflict (33)";
        case Result::Illegal:
            return "illegal operation";
        case Result::NoOutcome:
            return "no outcome";
    }
    return "?";
}

const char* breachName(BreachKind k) {
    static constexpr const char* kNames[] = {"false-complete",
                                             "wrong-index",
                                             "wrong-language-info",
                                             "complete-not-last",
                                             "outcome-messages",
                                             "wrong-outcome-text",
                                             "busy-left",
                                             "sent-after-outcome",
                                             "port-state",
                                             "too-long",
                                             "hang",
                                             "not-reproducible"};
    const auto i = static_cast<std::size_t>(k);
    // Names follow the BreachKind order, and a value past the table gives "?".
    return i < std::size(kNames) ? kNames[i] : "?";
}

const char* faultName(FaultKind k) {
    static constexpr const char* kNames[] = {
        "reply-lost",       "reply-bit-flip",    "reply-byte-damaged",  "reply-cut-short",
        "reply-split",      "reply-delay-below", "reply-delay-around",  "reply-delay-beyond",
        "reply-duplicated", "reply-foreign",     "reply-foreign-extra", "reply-exception",
        "request-lost",     "request-damaged",   "unit-silent-from",    "slow-erase",
        "line-lost"};
    const auto i = static_cast<std::size_t>(k);
    return i < std::size(kNames) ? kNames[i] : "?";
}

// ---------------------------------------------------------------- one download

Verdict playDownload(const Scenario& sc, const FaultLine::Policy& policy,
                     const PlayOptions& options, std::vector<std::string>* notes) {
    Verdict v;
    VirtualClock clock;
    dexsim::DexioConfig config;
    // The unit starts on 9600 baud, even parity, 8 data bits and 1 stop bit.
    config.line = {9600, Parity::Even, 8, 1};  // the first setting the search tries
    config.eraseUs = sc.eraseUs;
    config.seed = sc.seed;
    dexsim::DexioModel unit(config);
    FaultLine line(clock, unit);
    FakeSerialPort port(clock, &line);
    // The port delivers frames to the line, and the line needs the port back to inject late
    // replies and to make it vanish.
    line.attach(port);
    OutcomeSink messages(port);
    testkit::RecordingProgress progress;
    const Messages texts = MessagesForLanguage(kUiEnglish);
    SharedState state;
    ModbusLink link{port, clock, clock.timer1(), messages};
    PortControl control{port, messages, [](int n) { return "COM" + std::to_string(n); }};
    const ScenarioIni ini(sc);
    ModuleMain mm{state, link, ini.reader(), progress, messages, texts};
    NoControls controls;
    ConnectionHandlers handlers{state, control, link, mm, messages, texts, controls};
    Host host(handlers);

    InitLanParam(state);
    control.InitCommCombos();
    control.SetAutoMode();
    state.LanTablePath = ScenarioIni::kTable;
    for (int s = 1; s <= 3; ++s) {
        state.LanSetFlag(s) = toFlag(sc.due[s - 1]);
        state.LanSetPath(s) = sc.due[s - 1] ? ScenarioIni::sourceOf(s) : std::string();
    }
    if (options.settleTicks >= 0) mm.SettleTicks = options.settleTicks;

    // The connect happens before setPolicy, so its frames reach the unit without faults.
    handlers.PortOpenbtn_Click();
    if (!handlers.Connected()) {
        v.breaches.push_back(
            {BreachKind::OutcomeMessages, "the clean connect before the download failed"});
        return v;
    }
    // Only messages from the download itself are judged.
    messages.shown.clear();

    // The kind of the last write carried out per slot.
    std::optional<dexsim::MessageKind> lastWrite[4];
    // Keeps the kind of the last completed write to each slot, so Complete can be checked to be
    // the last write.
    unit.setObserver([&lastWrite](const dexsim::Exchange& ex) {
        if (!ex.done) return;
        const int s = slotOfWrite(ex);
        if (s >= 1 && s <= 3) lastWrite[s] = ex.kind;
    });

    line.setPolicy(policy);
    v.boundTicks = boundTicks(sc);
    // Going past this many yields throws YieldBudgetExceeded, which the run counts as a hang.
    clock.setYieldBudget(static_cast<long>(2 * v.boundTicks + 2000));
    const std::size_t framesBefore = port.written().size();
    const std::int64_t start = clock.ticks();
    bool hung = false;
    try {
        mm.Downloadbtn_Click(host);
    } catch (const testkit::YieldBudgetExceeded& e) {
        hung = true;
        v.breaches.push_back({BreachKind::Hang, e.what()});
    }
    v.ticks = clock.ticks() - start;
    v.framesSent = port.written().size() - framesBefore;
    v.frameHash = hashFrames(port.written());
    v.commErrorCode = state.CommErrorCode;
    if (notes) v.notes = *notes;
    // A hung run is judged on nothing but the hang.
    if (hung) return v;

    const auto breach = [&v](BreachKind k, std::string detail) {
        v.breaches.push_back({k, std::move(detail)});
    };

    // ---- the one outcome message ----
    std::vector<OutcomeSink::Shown> outcomes;
    int lineMessages = 0;
    int cannotConnect = 0;
    for (const auto& m : messages.shown) {
        if (isOutcomeText(texts, m.text)) {
            outcomes.push_back(m);
        } else if (m.text == texts.MsgCannotConnect) {
            ++cannotConnect;
        } else if (m.text.rfind("data send error", 0) == 0 ||
                   m.text.rfind("data receive error", 0) == 0) {
            ++lineMessages;
        } else {
            breach(BreachKind::OutcomeMessages, "unexpected message: " + m.text);
        }
    }
    if (outcomes.size() != 1) {
        breach(BreachKind::OutcomeMessages,
               std::to_string(outcomes.size()) + " outcome messages instead of one");
        return v;
    }
    const bool lost = port.vanished();
    // When the port vanished, one line message and one cannot-connect message are allowed. On a
    // sound line, none are.
    if (lineMessages > (lost ? 1 : 0))
        breach(BreachKind::OutcomeMessages,
               std::to_string(lineMessages) + " line messages" + (lost ? "" : " on a sound line"));
    if (cannotConnect > (lost ? 1 : 0))
        breach(BreachKind::OutcomeMessages,
               "\"Can not establish the connection!\" on a sound line");

    const std::string& text = outcomes.front().text;
    if (text == texts.MsgDownloadComplete) {
        v.result = Result::Complete;
    } else if (text == texts.MsgCommTimeout) {
        v.result = Result::Timeout;
    } else if (text == texts.MsgDataConflict) {
        v.result = Result::Conflict;
    } else {
        v.result = Result::Illegal;
    }
    const std::string* due = &texts.MsgIllegalOperation;
    // The expected text comes from the final state. Complete needs error code 0 and the last step
    // done. Timeout and conflict follow their error codes, and anything else expects the
    // illegal-operation text.
    if (state.CommErrorCode == 0 && state.DownloadStep == ModuleMain::kStepsDone)
        due = &texts.MsgDownloadComplete;
    else if (state.CommErrorCode == ErrTimeout)
        due = &texts.MsgCommTimeout;
    else if (state.CommErrorCode == ErrDataConflict)
        due = &texts.MsgDataConflict;
    if (text != *due)
        breach(BreachKind::WrongOutcomeText, "shown \"" + text + "\" for CommErrorCode " +
                                                 std::to_string(state.CommErrorCode) + ", step " +
                                                 std::to_string(state.DownloadStep));

    if (state.CommBusy != kFalse) breach(BreachKind::BusyLeft, "CommBusy still -1");

    // ---- nothing sent after the outcome but the disconnect after a timeout ----
    const Bytes disconnect = buildFrame(kUnit, 0x7E, Bytes{0x00});
    const auto& written = port.written();
    std::size_t disconnects = 0;
    // Frames are scanned from the count recorded when the outcome opened. After a timeout, the
    // first frame equal to the disconnect frame is allowed. A second such frame, or any other
    // frame, is a breach.
    for (std::size_t i = outcomes.front().framesBefore; i < written.size(); ++i) {
        if (v.result == Result::Timeout && written[i].bytes == disconnect && disconnects == 0) {
            ++disconnects;
            continue;
        }
        breach(BreachKind::SentAfterOutcome,
               "frame " + dexsim::hexBytes(written[i].bytes) + " after \"" + text + "\"");
    }
    // ---- the port closed exactly after a timeout ----
    if (v.result == Result::Timeout && port.isOpen())
        breach(BreachKind::PortState, "port still open after the timeout");
    // Any outcome but a timeout must leave the port open.
    if (v.result != Result::Timeout && !port.isOpen())
        breach(BreachKind::PortState, "port closed after \"" + text + "\"");

    // ---- no longer than the tries and timeouts allow ----
    if (v.ticks > v.boundTicks)
        breach(BreachKind::TooLong,
               std::to_string(v.ticks) + " ticks, bound " + std::to_string(v.boundTicks));

    // ---- complete: every due slot exactly as its files say ----
    if (v.result == Result::Complete) {
        // On a complete outcome, each due slot must hold exactly what ScenarioIni described: the
        // index entries, the bitmap bytes at their packed addresses, the language information, at
        // least one erase, and a complete signal as its last write.
        int total = 0;
        for (int s = 1; s <= 3; ++s) {
            if (!sc.due[s - 1]) continue;
            ++total;
            const auto& lens = sc.lengths[s - 1];
            const dexsim::SlotInfo info = unit.slot(s);
            const auto& index = unit.index(s);
            const std::string where = "slot " + std::to_string(s);
            std::uint32_t addr = dexsim::slotAreaBase(s);
            if (index.size() != lens.size())
                breach(BreachKind::WrongIndex, where + ": " + std::to_string(index.size()) +
                                                   " index entries for " +
                                                   std::to_string(lens.size()) + " strings");
            for (std::size_t i = 0; i < lens.size(); ++i) {
                const int ii = static_cast<int>(i);
                const auto len = static_cast<std::uint32_t>(lens[i]);
                const auto it = index.find(static_cast<std::uint16_t>(i));
                if (it == index.end() || it->second.len != len || it->second.addr != addr ||
                    it->second.dispLine != dispLineOf(sc.seed, s, ii))
                    breach(BreachKind::WrongIndex,
                           where + ": index entry of string " + std::to_string(i));
                const auto mem = unit.memory(addr, len);
                bool same = mem.size() == len;
                for (std::uint32_t j = 0; same && j < len; ++j)
                    same = mem[j] == bitmapByte(sc.seed, s, ii, static_cast<int>(j));
                if (!same)
                    breach(BreachKind::FalseComplete,
                           where + ": bitmap of string " + std::to_string(i) + " (" +
                               std::to_string(len) + " bytes) differs in the unit");
                addr += len;
            }
            if (!info.totalStringsSet || info.totalStrings != lens.size() || !info.versionSet ||
                info.version != static_cast<std::uint32_t>(versionOf(sc.seed, s)) ||
                !info.languageCodeSet ||
                info.languageCode !=
                    static_cast<std::uint16_t>(languageTypeOf(sc.seed, s) & 0xFFFF))
                breach(BreachKind::WrongLanguageInfo, where + ": language information");
            if (info.erases < 1) breach(BreachKind::FalseComplete, where + ": never erased");
            if (info.completes < 1 || lastWrite[s] != dexsim::MessageKind::Complete)
                breach(BreachKind::CompleteNotLast, where + ": complete signal not the last write");
        }
        // The unit's language count must have been set, and must equal the number of due slots.
        if (unit.totalLanguages() != std::optional<std::uint8_t>(static_cast<std::uint8_t>(total)))
            breach(BreachKind::WrongLanguageInfo, "number of languages");
    }
    // A run counts as residual when stale copies were injected and every breach concerns content,
    // never timing or messages. For example, a duplicate together with WrongIndex gives residual,
    // but adding TooLong does not.
    if (!v.breaches.empty() && line.staleCopies > 0) {
        v.residual = true;
        for (const auto& b : v.breaches) {
            const bool content =
                b.kind == BreachKind::FalseComplete || b.kind == BreachKind::WrongIndex ||
                b.kind == BreachKind::WrongLanguageInfo || b.kind == BreachKind::CompleteNotLast;
            v.residual = v.residual && content;
        }
    }
    return v;
}

// ---------------------------------------------------------------- the seeded mix

FaultMix faultMixFromSeed(std::uint32_t seed) {
    std::mt19937 g(mix32(seed ^ 0xA5A5F00DU));
    FaultMix mix;
    const unsigned pick = draw(g) % 10;
    // One kind 40% of the time, two kinds 30%, three 20% and four 10%.
    const unsigned count = pick < 4 ? 1 : pick < 7 ? 2 : pick < 9 ? 3 : 4;
    static constexpr double kRates[] = {0.01, 0.03, 0.08, 0.2};
    // A kind that is already chosen is drawn again, so the kinds are distinct. Each kind gets its
    // own rate from the table.
    while (mix.kinds.size() < count) {
        const auto k = static_cast<FaultKind>(draw(g) % static_cast<unsigned>(FaultKind::Count));
        if (std::find(mix.kinds.begin(), mix.kinds.end(), k) != mix.kinds.end()) continue;
        mix.kinds.push_back(k);
        mix.rates.push_back(kRates[draw(g) % 4]);
    }
    mix.eventFrame = 1 + draw(g) % 60;
    // Erase time is 3 s to 16 s, in 1 ms steps.
    mix.eraseUs = 3'000'000 + static_cast<std::int64_t>(draw(g) % 13'001) * 1000;
    return mix;
}

FaultLine::Policy campaignPolicy(const FaultMix& mix, std::uint32_t seed,
                                 const FaultMixOptions& options, std::vector<std::string>* notes) {
    // The generator is shared through a pointer, so every copy of the returned function draws from
    // one stream, and the draws carry on from frame to frame.
    auto rng = std::make_shared<std::mt19937>(mix32(seed ^ 0x1F2E3D4CU));
    return [mix, rng, options, notes](FaultLine& line, std::span<const std::uint8_t> frame,
                                      const LineSettings& settings,
                                      std::int64_t nowUs) -> dexsim::Reply {
        std::mt19937& g = *rng;
        const std::size_t n = line.frames();
        // Gives a value in [0, 1).
        const auto unit01 = [&g] { return static_cast<double>(draw(g)) / 4294967296.0; };
        // Both bounds are included.
        const auto between = [&g](std::int64_t lo, std::int64_t hi) {
            return lo +
                   static_cast<std::int64_t>(draw(g) % static_cast<std::uint32_t>(hi - lo + 1));
        };
        const auto has = [&mix](FaultKind k) {
            return std::find(mix.kinds.begin(), mix.kinds.end(), k) != mix.kinds.end();
        };
        // A draw is made only for a kind in the mix. So which kinds are in the mix decides how the
        // stream lines up with later faults.
        const auto fires = [&](FaultKind k) {
            for (std::size_t i = 0; i < mix.kinds.size(); ++i)
                if (mix.kinds[i] == k) return unit01() < mix.rates[i];
            return false;
        };
        const auto note = [&](FaultKind k, const std::string& more = {}) {
            if (notes)
                notes->push_back("frame " + std::to_string(n) + ": " + faultName(k) +
                                 (more.empty() ? "" : " " + more));
        };

        // From eventFrame on, no frame reaches the unit and none gets a reply.
        if (has(FaultKind::UnitSilentFrom) && n >= mix.eventFrame) {
            if (n == mix.eventFrame) note(FaultKind::UnitSilentFrom);
            return {};
        }
        // The line vanishes 0 to 60 ms after this frame, but this frame is still handled as usual.
        if (has(FaultKind::LineLost) && n == mix.eventFrame) {
            const std::int64_t at = nowUs + between(0, 60'000);
            note(FaultKind::LineLost, "at +" + std::to_string(at - nowUs) + " us");
            line.vanishAt(at);
        }
        if (fires(FaultKind::RequestLost)) {
            note(FaultKind::RequestLost);
            return {};
        }
        Bytes request(frame.begin(), frame.end());
        if (fires(FaultKind::RequestDamaged)) {
            const auto bit = draw(g) % (request.size() * 8);
            request[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
            note(FaultKind::RequestDamaged);
        }
        dexsim::Reply reply = line.forward(request, settings, nowUs);
        // If the unit gave no reply, there is nothing to shape.
        if (reply.chunks.empty()) return reply;
        Bytes bytes = dexsim::replyBytes(reply);
        std::int64_t silence = reply.chunks.front().silenceUs;

        if (fires(FaultKind::ReplyLost)) {
            note(FaultKind::ReplyLost);
            return {};
        }
        // These two faults need at least the address, the function and two trailing bytes. The
        // exception sets the function's high bit and carries a code from 1 to 4. The foreign
        // address is 1 to 32, so it is never the unit's own 33.
        if (bytes.size() >= 4) {
            const std::uint8_t addr = bytes[0];
            const std::uint8_t func = bytes[1];
            const Bytes data(bytes.begin() + 2, bytes.end() - 2);
            if (fires(FaultKind::ReplyException)) {
                note(FaultKind::ReplyException);
                bytes = buildFrame(addr, static_cast<std::uint8_t>(func | 0x80),
                                   Bytes{static_cast<std::uint8_t>(1 + draw(g) % 4)});
            } else if (fires(FaultKind::ReplyForeign)) {
                note(FaultKind::ReplyForeign);
                bytes = buildFrame(static_cast<std::uint8_t>(1 + draw(g) % 32), func, data);
            }
        }
        if (fires(FaultKind::ReplyBitFlip)) {
            const auto bit = draw(g) % (bytes.size() * 8);
            bytes[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
            note(FaultKind::ReplyBitFlip);
        }
        if (fires(FaultKind::ReplyByteDamaged)) {
            const auto at = draw(g) % bytes.size();
            bytes[at] = static_cast<std::uint8_t>(bytes[at] ^ (1 + draw(g) % 255));
            note(FaultKind::ReplyByteDamaged);
        }
        if (bytes.size() > 1 && fires(FaultKind::ReplyCutShort)) {
            // Keeps 1 to size - 1 bytes.
            bytes.resize(1 + draw(g) % (bytes.size() - 1));
            note(FaultKind::ReplyCutShort, std::to_string(bytes.size()) + " bytes left");
        }
        dexsim::Reply shaped;
        if (fires(FaultKind::ReplyForeignExtra)) {
            // Another unit answers first; ours follows after a frame gap.
            Bytes other = buildFrame(static_cast<std::uint8_t>(34 + draw(g) % 200), 0x5A, Bytes{0});
            shaped.chunks.push_back({silence, std::move(other)});
            silence = between(25'000, 40'000);
            note(FaultKind::ReplyForeignExtra);
        }
        // The cut lies between 1 and size - 1, so both parts are non-empty. They are sent 25 to
        // 150 ms apart.
        if (bytes.size() >= 2 && fires(FaultKind::ReplySplit)) {
            const auto cut = static_cast<std::ptrdiff_t>(1 + draw(g) % (bytes.size() - 1));
            const std::int64_t gap = between(25'000, 150'000);
            shaped.chunks.push_back({silence, Bytes(bytes.begin(), bytes.begin() + cut)});
            shaped.chunks.push_back({gap, Bytes(bytes.begin() + cut, bytes.end())});
            note(FaultKind::ReplySplit, "gap " + std::to_string(gap) + " us");
        } else {
            shaped.chunks.push_back({silence, bytes});
        }

        // startUs is when the first chunk begins. endUs is when the last chunk ends, adding each
        // later chunk's silence and each chunk's wire time.
        std::int64_t startUs = nowUs + shaped.chunks.front().silenceUs;
        std::int64_t endUs = startUs;
        for (std::size_t i = 0; i < shaped.chunks.size(); ++i)
            endUs += (i ? shaped.chunks[i].silenceUs : 0) + wireUs(shaped.chunks[i].bytes.size());

        const auto duplicate = [&](std::int64_t fromUs) {
            // The fault is drawn before the option is checked, so switching duplicates off does
            // not shift the later draws.
            if (!fires(FaultKind::ReplyDuplicated) || !options.duplicates) return;
            const std::int64_t gap = between(25'000, options.duplicateGapMaxUs);
            note(FaultKind::ReplyDuplicated, "gap " + std::to_string(gap) + " us");
            ++line.staleCopies;
            line.later(fromUs + gap, shaped);
        };
        // A small delay only lengthens the first silence, and the reply is still returned at once.
        if (fires(FaultKind::ReplyDelayBelow)) {
            const std::int64_t d = between(5'000, 40'000);
            shaped.chunks.front().silenceUs += d;
            endUs += d;
            note(FaultKind::ReplyDelayBelow, std::to_string(d) + " us");
        } else {
            std::optional<std::int64_t> late;
            if (fires(FaultKind::ReplyDelayAround)) {
                late = between(45'000, 80'000);
                note(FaultKind::ReplyDelayAround, std::to_string(*late) + " us");
            } else if (fires(FaultKind::ReplyDelayBeyond)) {
                late = between(80'000, options.lateMaxUs);
                note(FaultKind::ReplyDelayBeyond, std::to_string(*late) + " us");
                // Only a delay past lateWindowUs counts as a stale copy. Delays of 45 to 80 ms
                // never do.
                if (*late > options.lateWindowUs) ++line.staleCopies;
            }
            // A late reply is injected later and nothing is returned now. Its duplicate is timed
            // from the late end.
            if (late) {
                line.later(startUs + *late, shaped);
                duplicate(endUs + *late);
                return {};
            }
        }
        duplicate(endUs);
        return shaped;
    };
}

}  // namespace tabsend::campaign
