// A reply that comes after its request timed out must never be taken as the answer to a
// later request. Every write of a slot gets the same reply (function code and target), so
// the exchange cannot tell them apart: a late reply to a bitmap, arriving while the next
// string's request (lost on the line) is awaited, once made "Download complete!" appear
// with that string missing in the unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/download/DownloadRig.h"

namespace tabsend {
namespace {

using testkit::Bytes;
using testkit::DownloadRig;

// Between the host and the unit: the reply to request number `lateFrame` (0-based count of
// the frames the host sent) comes `lateUs` late while the unit goes on answering the
// requests after it, and request number `lostFrame` is lost on the way (the unit never
// sees it).
class LateAndLostLine : public dexsim::LineDevice {
  public:
    LateAndLostLine(DownloadRig& rig, std::size_t lateFrame, std::int64_t lateUs,
                    std::size_t lostFrame)
        : rig_(rig), lateFrame_(lateFrame), lateUs_(lateUs), lostFrame_(lostFrame) {}

    dexsim::Reply onFrame(std::span<const std::uint8_t> frame, const LineSettings& settings,
                          std::int64_t nowUs) override {
        const std::size_t n = frames_++;
        if (n == lostFrame_) return {};
        dexsim::Reply r = rig_.unit.onFrame(frame, settings, nowUs);
        if (n != lateFrame_ || r.chunks.empty()) return r;
        // Put on the line later, by itself: replies sent meanwhile go first.
        const std::int64_t startUs = nowUs + r.chunks.front().silenceUs + lateUs_;
        const std::int64_t tick = startUs / testkit::VirtualClock::kTickUs;
        rig_.clock.atTick(tick, [this, r, startUs]() mutable {
            r.chunks.front().silenceUs = std::max<std::int64_t>(0, startUs - rig_.clock.now());
            rig_.port.inject(r);
        });
        return {};
    }

  private:
    DownloadRig& rig_;
    std::size_t frames_ = 0;
    std::size_t lateFrame_;
    std::int64_t lateUs_;
    std::size_t lostFrame_;
};

// One slot of four strings of 100 bytes (single bitmap messages). The frames the host
// sends: 0 device id, 1 erase, 2 assembly, 3..5 language information, 6..9 index entries,
// 10..13 bitmaps of strings 0..3, then the complete signal.
constexpr std::size_t kBitmapOfString1 = 11;

class LateReply : public ::testing::TestWithParam<int> {};

TEST_P(LateReply, IsNeverTakenAsTheAnswerToTheNextRequest) {
    const std::int64_t lateUs = GetParam() * 1000LL;
    DownloadRig rig;
    rig.addSlot(1, 4, [](int) { return 100; });
    // The reply to string 1's bitmap comes late; the host times out and tries again; the
    // request after that retry (string 2's bitmap) is lost.
    LateAndLostLine line(rig, kBitmapOfString1, lateUs, kBitmapOfString1 + 2);
    rig.port.setDevice(&line);
    testkit::RecordingHost host;

    rig.mm.DownloadSequence(host);

    ASSERT_EQ(rig.messages.shown.size(), 1u);
    // Every string's bitmap has reached the unit, whatever the outcome says.
    std::vector<int> stringsIn;
    for (const auto& r : rig.unit.with(0x5A, 7)) stringsIn.push_back((r.data[1] << 8) | r.data[2]);
    const bool allIn = std::find(stringsIn.begin(), stringsIn.end(), 2) != stringsIn.end();
    if (rig.messages.shown[0] == rig.texts.MsgDownloadComplete) {
        EXPECT_TRUE(allIn) << "\"Download complete!\" although string 2 never reached the unit";
    }
    // The lost request is tried again, so the download ends complete.
    EXPECT_EQ(rig.messages.shown[0], rig.texts.MsgDownloadComplete);
    EXPECT_TRUE(allIn);
    EXPECT_EQ(rig.state.CommBusy, kFalse);
}

// Late by 50 to 250 ms after the unit's turnaround: from arriving within the try's own
// timeout, through arriving in the pause, to arriving after the next request went out.
INSTANTIATE_TEST_SUITE_P(Milliseconds, LateReply,
                         ::testing::Values(50, 100, 150, 170, 180, 190, 200, 210, 220, 235, 250));

// The time the mend costs: nothing without a timeout; after a message that saw one, the
// settle window, once.
TEST(LateReplyCost, NothingWithoutATimeoutAndOneWindowAfterOne) {
    const auto run = [](std::optional<std::size_t> lostFrame) {
        DownloadRig rig;
        rig.addSlot(1, 4, [](int) { return 100; });
        LateAndLostLine line(rig, 1000, 0, lostFrame.value_or(1000));
        rig.port.setDevice(&line);
        testkit::RecordingHost host;
        const auto start = rig.clock.ticks();
        rig.mm.DownloadSequence(host);
        EXPECT_EQ(rig.messages.shown, std::vector<std::string>{rig.texts.MsgDownloadComplete});
        return rig.clock.ticks() - start;
    };
    const auto clean = run(std::nullopt);
    const auto oneLost = run(kBitmapOfString1);
    // A lost request costs the timeout, the pause and the repeated request: well under
    // 20 ticks; the mend adds its window on top.
    const std::int64_t extra = oneLost - clean;
    EXPECT_GE(extra, ModuleMain::kSettleTicks);
    EXPECT_LE(extra, ModuleMain::kSettleTicks + 20);
}

}  // namespace
}  // namespace tabsend
