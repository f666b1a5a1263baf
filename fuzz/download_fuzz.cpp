// The whole road of a download: connect, then the 17 steps against the device model, with
// the line between the host and the unit doing what the fuzzer says for every request. The
// promises of a download must hold whatever the unit sends (tests/support/DownloadCampaign.h):
// one outcome message, the one CommErrorCode calls for, CommBusy back at 0, nothing sent
// after the outcome but the disconnect after a timeout, the port closed exactly after a
// timeout, no wait longer than the tries and timeouts allow, and no wait loop that never
// ends. "Download complete!" must mean that every due slot holds exactly its bitmaps, index
// and language information, with the complete signal last, whenever every frame on the line
// was the unit's own reply (lost, split, delayed up to 250 ms, an exception or from another
// address instead): a frame made up by the line could be a false acknowledgement, which no
// host can tell from a true one.
//
// Input: [seed high] [seed low] (the scenario: slots, strings, bitmap lengths), then one plan
// per request frame: [action] [parameters...]. Past the end every request reaches the unit
// and its reply comes back untouched.
//   action & 15:  1 request lost          2 reply lost            3 exception [code] [ms]
//                 4 from address [addr]   5 split [cut] [gap ms]  6 late [ms, up to 250]
//                 7 other bytes [n] [bytes...] [ms]               8 line lost [ms], then as 0
//                 anything else: untouched

#include <cstdio>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "link/ModBusDll.h"
#include "tests/support/DownloadCampaign.h"

using tabsend::fuzz::FuzzInput;
using tabsend::fuzz::require;
using namespace tabsend::campaign;

namespace {

constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kLateMaxUs = 250 * kMs;  // what the host's settle window covers

bool isContentBreach(BreachKind k) {
    return k == BreachKind::FalseComplete || k == BreachKind::WrongIndex ||
           k == BreachKind::WrongLanguageInfo || k == BreachKind::CompleteNotLast;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint16_t seed = in.word();
    const Scenario scenario = scenarioFromSeed(seed);
    bool truthful = true;  // every frame on the line was the unit's own reply

    const FaultLine::Policy policy = [&in, &truthful](FaultLine& line,
                                                      std::span<const std::uint8_t> frame,
                                                      const tabsend::LineSettings& settings,
                                                      std::int64_t nowUs) -> dexsim::Reply {
        const int action = in.byte() & 15;
        if (action == 1) return {};
        if (action == 8) line.vanishAt(nowUs + in.byte() * kMs);
        dexsim::Reply reply = line.forward(frame, settings, nowUs);
        if (reply.chunks.empty()) return reply;
        const std::vector<std::uint8_t> bytes = dexsim::replyBytes(reply);
        const std::int64_t silence = reply.chunks.front().silenceUs;
        switch (action) {
            case 2:
                return {};
            case 3: {
                const std::uint8_t code = in.byte();
                const std::int64_t ms = in.byte() % 128;
                return {{{silence + ms * kMs,
                          tabsend::buildFrame(bytes[0], static_cast<std::uint8_t>(bytes[1] | 0x80),
                                              std::vector<std::uint8_t>{code})}}};
            }
            case 4: {
                std::uint8_t addr = in.byte();
                if (addr == bytes[0]) addr = static_cast<std::uint8_t>(addr + 1);
                std::vector<std::uint8_t> other = bytes;
                other[0] = addr;
                other.resize(other.size() - 2);
                return {{{silence, tabsend::buildFrame(other[0], other[1],
                                                       std::vector<std::uint8_t>(other.begin() + 2,
                                                                                 other.end()))}}};
            }
            case 5: {
                const auto cut = static_cast<std::ptrdiff_t>(1 + in.byte() % (bytes.size() - 1));
                const std::int64_t gap = in.byte() * kMs;
                return {{{silence, {bytes.begin(), bytes.begin() + cut}},
                         {gap, {bytes.begin() + cut, bytes.end()}}}};
            }
            case 6: {
                const std::int64_t late = std::min<std::int64_t>(in.byte() * kMs, kLateMaxUs);
                line.later(nowUs + silence + late, reply);
                return {};
            }
            case 7: {
                truthful = false;
                const auto junk = in.bytes(in.byte() % 41);
                const std::int64_t ms = in.byte() % 128;
                if (junk.empty()) return {};
                return {{{silence + ms * kMs, {junk.begin(), junk.end()}}}};
            }
            default:
                return reply;
        }
    };

    const Verdict v = playDownload(scenario, policy);
    for (const Breach& b : v.breaches) {
        if (!truthful && isContentBreach(b.kind)) continue;
        std::fprintf(stderr, "download_fuzz: seed %u: %s: %s\n", seed, breachName(b.kind),
                     b.detail.c_str());
        require(false);
    }
    return 0;
}
