// The serial driver: software timers, sending with the response timer started when the
// output has left the wire, and receiving a reply framed by 2 ticks of silence.
#include "link/CommDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/ModBusCall.h"
#include "tests/support/LinkRig.h"

namespace tabsend::testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Software timers ----

struct TimerOps {
    const char* name;
    void (CommDriver::*set)(std::int32_t, bool);
    void (CommDriver::*tick)();
    Flag16 (CommDriver::*expired)() const;
};

const TimerOps kTimers[] = {
    {"Response", &CommDriver::ResponseTimerSet, &CommDriver::ResponseTimerTick,
     &CommDriver::ResponseTimerExpired},
    {"Gap", &CommDriver::GapTimerSet, &CommDriver::GapTimerTick, &CommDriver::GapTimerExpired},
    {"Turnaround", &CommDriver::TurnaroundTimerSet, &CommDriver::TurnaroundTimerTick,
     &CommDriver::TurnaroundTimerExpired},
    {"Delay", &CommDriver::DelayTimerSet, &CommDriver::DelayTimerTick,
     &CommDriver::DelayTimerExpired},
};

class SoftTimers : public ::testing::TestWithParam<TimerOps> {
  protected:
    LinkRig rig{""};  // no port needed
    CommDriver& d = rig.link.driver;
    void set(std::int32_t n, bool run) { (d.*GetParam().set)(n, run); }
    void tick() { (d.*GetParam().tick)(); }
    Flag16 expired() const { return (d.*GetParam().expired)(); }
};

TEST_P(SoftTimers, ExpiresAfterExactlyNTicksAndNotBefore) {
    for (std::int32_t n : {1, 2, 6, 20, 1400}) {
        set(n, true);
        for (std::int32_t i = 1; i < n; ++i) {
            tick();
            ASSERT_EQ(expired(), kFalse) << "n=" << n << " after " << i << " ticks";
        }
        tick();
        EXPECT_EQ(expired(), kTrue) << "n=" << n;
        // It stays expired, however many ticks follow, until it is set again.
        for (int i = 0; i < 50; ++i) tick();
        EXPECT_EQ(expired(), kTrue) << "n=" << n;
    }
}

TEST_P(SoftTimers, AStoppedTimerNeverExpires) {
    set(3, true);
    set(3, false);
    for (int i = 0; i < 20000; ++i) tick();
    EXPECT_EQ(expired(), kFalse);
}

TEST_P(SoftTimers, StoppingAnExpiredTimerClearsTheExpiry) {
    set(2, true);
    tick();
    tick();
    ASSERT_EQ(expired(), kTrue);
    set(99, false);
    EXPECT_EQ(expired(), kFalse);
    tick();
    EXPECT_EQ(expired(), kFalse);
}

TEST_P(SoftTimers, SettingAgainRestartsTheCount) {
    set(3, true);
    tick();
    tick();
    set(3, true);
    tick();
    tick();
    EXPECT_EQ(expired(), kFalse);
    tick();
    EXPECT_EQ(expired(), kTrue);
}

TEST_P(SoftTimers, ATimerSetWithNoTicksRunsOutAtTheNextTick) {
    for (std::int32_t n : {0, -5}) {
        set(n, true);
        tick();
        EXPECT_EQ(expired(), kTrue) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Four, SoftTimers, ::testing::ValuesIn(kTimers),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TimerTick, TicksAllFourTimersOnEveryEvent) {
    LinkRig rig("");
    CommDriver& d = rig.link.driver;
    d.ResponseTimerSet(3, true);
    d.GapTimerSet(2, true);
    d.TurnaroundTimerSet(4, true);
    d.DelayTimerSet(1, true);
    d.TimerTick();
    EXPECT_EQ(d.DelayTimerExpired(), kTrue);
    d.TimerTick();
    EXPECT_EQ(d.GapTimerExpired(), kTrue);
    EXPECT_EQ(d.ResponseTimerExpired(), kFalse);
    d.TimerTick();
    EXPECT_EQ(d.ResponseTimerExpired(), kTrue);
    EXPECT_EQ(d.TurnaroundTimerExpired(), kFalse);
    d.TimerTick();
    EXPECT_EQ(d.TurnaroundTimerExpired(), kTrue);
    // Ticking expired or stopped timers changes nothing.
    d.GapTimerSet(0, false);
    for (int i = 0; i < 5; ++i) d.TimerTick();
    EXPECT_EQ(d.DelayTimer.TicksLeft, 0);
    EXPECT_EQ(d.GapTimer.TicksLeft, 10000);
    EXPECT_EQ(d.GapTimer.Done, kTrue);
}

TEST(TimerInit, StartsTimer1At10MsAndStopsEveryTimerAndResetsTheTimeout) {
    LinkRig rig;  // MasterInit has run once
    CommDriver& d = rig.link.driver;
    EXPECT_TRUE(rig.clock.timerActive());
    EXPECT_EQ(rig.clock.timerIntervalMs(), 10);
    d.SetResponseTimeout(20);
    d.ResponseTimerSet(5, true);
    d.DelayTimerSet(1, true);
    d.TimerTick();
    ASSERT_EQ(d.DelayTimerExpired(), kTrue);

    d.TimerInit();
    EXPECT_EQ(d.ResponseTimeout, 1400);
    for (const SoftTimer* t : {&d.ResponseTimer, &d.GapTimer, &d.TurnaroundTimer, &d.DelayTimer}) {
        EXPECT_EQ(t->TicksLeft, 10000);
        EXPECT_EQ(t->Done, kTrue);
    }
    EXPECT_EQ(rig.clock.timerStarts(), 2);
    EXPECT_TRUE(rig.clock.timerActive());
}

TEST(TimerInit, Timer1DrivesTheTimersOnlyWhileTheCodeYields) {
    LinkRig rig;
    CommDriver& d = rig.link.driver;
    d.DelayTimerSet(6, true);
    rig.clock.advanceTicks(5);
    EXPECT_EQ(d.DelayTimerExpired(), kFalse);
    rig.clock.yieldOnce();
    EXPECT_EQ(d.DelayTimerExpired(), kTrue);
    EXPECT_EQ(d.TickCount(), 6);
}

TEST(TimerInit, ADriverThatGoesAwayStopsTimer1) {
    VirtualClock clock;
    FakeSerialPort port(clock);
    RecordingMessages messages;
    {
        ModbusLink link(port, clock, clock.timer1(), messages);
        link.master.MasterInit();
        ASSERT_TRUE(clock.timerActive());
    }
    EXPECT_FALSE(clock.timerActive());
    clock.advanceTicks(3);  // would call into the destroyed driver if the timer still ran
}

// ---- Sending and receiving ----

// Frames a request into TxFrame as the engine does.
void frameRequest(LinkRig& rig, std::uint8_t address, const Bytes& data) {
    rig.link.master.LoadRequest(0x2B, address, data, static_cast<std::int32_t>(data.size()));
    ASSERT_EQ(rig.link.master.BuildRequestFrame(), kTrue);
}

std::int64_t tickOf(std::int64_t us) {
    return (us + VirtualClock::kTickUs - 1) / VirtualClock::kTickUs;
}

TEST(ReceiveFrame, NoReplyTimesOutExactlyResponseTimeoutTicksAfterTheOutputHasLeft) {
    // 267 bytes at 9600 baud take about 306 ms on the wire: a timer started at the
    // hand-over instead of when the line went quiet would end 31 ticks early.
    LinkRig rig("9600,e,8,1");
    CommDriver& d = rig.link.driver;
    d.SetResponseTimeout(20);
    frameRequest(rig, 33, Bytes(263, 0x11));
    const std::int64_t start = rig.clock.ticks();
    ASSERT_TRUE(d.SendFrame());
    ASSERT_EQ(rig.port.written().size(), 1u);
    const auto& sent = rig.port.written()[0];
    ASSERT_EQ(sent.bytes.size(), 267u);
    EXPECT_EQ(sent.endUs - sent.startUs, 305'938);
    const std::int64_t drained = rig.clock.ticks();
    EXPECT_EQ(drained, start + tickOf(sent.endUs - sent.startUs));
    EXPECT_EQ(rig.port.outBufferCount(), 0);
    EXPECT_EQ(rig.link.master.EvSent, 1);

    EXPECT_EQ(d.ReceiveFrame(), 1);
    EXPECT_EQ(rig.clock.ticks() - drained, 20);
    EXPECT_EQ(d.GapTimer.Done, kTrue);  // a timed-out receive never armed it
    EXPECT_EQ(d.GapTimerExpired(), kFalse);
}

class BurstTiming : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(BurstTiming, AFiveByteBurstIsTakenTwoTicksAfterItsLastByteArrived) {
    LinkRig rig;
    CommDriver& d = rig.link.driver;
    d.SetResponseTimeout(20);
    const Bytes reply = buildFrame(0x21, 0x7E, Bytes{0x02});
    rig.device.answer(reply, GetParam());
    frameRequest(rig, 33, {0x01});
    ASSERT_TRUE(d.SendFrame());
    const std::int64_t receiveStart = rig.clock.ticks();
    ASSERT_EQ(d.ReceiveFrame(), 0);
    ASSERT_EQ(rig.device.requests().size(), 1u);
    const std::int64_t lastByteUs =
        rig.device.requests()[0].atUs + GetParam() + rig.port.wireTimeUs(5);
    // Counted at the first look after it arrived: the receive looks once per tick.
    const std::int64_t countedTick = std::max(tickOf(lastByteUs), receiveStart + 1);
    EXPECT_EQ(rig.clock.ticks(), countedTick + 2);
    EXPECT_EQ(rig.link.dll.RxFrame.Length, 5);
    EXPECT_EQ(rig.link.dll.RxFrame.Ready, kTrue);
    EXPECT_EQ(Bytes(rig.link.dll.RxFrame.Data.begin(), rig.link.dll.RxFrame.Data.begin() + 5),
              reply);
    EXPECT_EQ(d.GapTimerExpired(), kFalse);  // stopped at the end of the frame
    EXPECT_EQ(rig.port.inBufferCount(), 0);
}

// Turnarounds that put the burst early in a tick, across a tick boundary and late.
INSTANTIATE_TEST_SUITE_P(Turnarounds, BurstTiming, ::testing::Values(1'000, 8'500, 25'000, 98'000));

struct RaceCase {
    const char* name;
    std::int64_t firstByteUs;  // arrival of the reply's first byte after the line went quiet
    std::uint8_t result;
};

class TimeoutRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(TimeoutRace, AByteWaitingWhenTheTimerIsTestedWinsOverItsExpiry) {
    LinkRig rig;  // the device stays silent; the reply is put on the line by hand
    CommDriver& d = rig.link.driver;
    d.SetResponseTimeout(5);
    frameRequest(rig, 33, {0x01});
    ASSERT_TRUE(d.SendFrame());
    // The timer now runs out in the 5th tick from here, 50 ms on.
    rig.port.inject(dexsim::Reply{
        {{GetParam().firstByteUs - rig.port.wireTimeUs(1), buildFrame(0x21, 0x7E, Bytes{0x02})}}});
    EXPECT_EQ(d.ReceiveFrame(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Edges, TimeoutRace,
                         ::testing::Values(RaceCase{"well_before", 30'000, 0},
                                           RaceCase{"early_in_the_tick_the_timer_runs_out", 40'200,
                                                    0},
                                           RaceCase{"at_the_end_of_that_tick", 50'000, 0},
                                           RaceCase{"just_after", 50'100, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ReceiveFrame, BytesArrivingInTheTickTheGapRunsOutAreTakenButNotCounted) {
    LinkRig rig;
    CommDriver& d = rig.link.driver;
    const Bytes good = buildFrame(0x21, 0x7E, Bytes{0x02});
    // The request leaves in 0.96 ms; the good frame's last byte arrives at 13.9 ms and is
    // counted in tick 2; the tail starts 20 ms later, in tick 4, the tick in which the gap
    // timer armed in tick 2 runs out.
    rig.device.answerChunks({{12'000, good}, {20'000, Bytes{0xDE, 0xAD}}});
    frameRequest(rig, 33, {0x01});
    ASSERT_TRUE(d.SendFrame());
    ASSERT_EQ(d.ReceiveFrame(), 0);
    EXPECT_EQ(rig.link.dll.RxFrame.Length, 5);
    EXPECT_GT(rig.link.dll.RxFrame.Data.size(), 5u);
    EXPECT_EQ(Bytes(rig.link.dll.RxFrame.Data.begin(), rig.link.dll.RxFrame.Data.begin() + 5),
              good);
}

TEST(ReceiveFrame, AnEndlessStreamEndsWhenTheInputBufferIsFull) {
    LinkRig rig;
    CommDriver& d = rig.link.driver;
    // 100,000 bytes without a pause: about 19 s at 57600 baud.
    rig.device.answer(Bytes(100'000, 0x55), 1'000);
    frameRequest(rig, 33, {0x01});
    ASSERT_TRUE(d.SendFrame());
    ASSERT_EQ(d.ReceiveFrame(), 0);
    EXPECT_GE(rig.link.dll.RxFrame.Length, CommDriver::kInBufferSize);
    EXPECT_LT(rig.clock.ticks(), 30);  // 1024 bytes take about 20 ticks
    std::uint8_t f = 0, a = 0;
    std::int32_t n = 0;
    EXPECT_EQ(rig.link.dll.CheckFrame(f, rig.link.master.RspMsg, n, a), ErrDataConflict);
}

// ---- Behind a USB serial adapter ----
// The adapter reports its output queue empty as soon as it holds the bytes; the response
// timer must still start only when the request has crossed the line.

struct AdapterCase {
    const char* name;
    std::int64_t latencyUs;
    const char* settings;
};

class BehindUsbAdapter : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(BehindUsbAdapter, ALongRequestIsAnsweredWithinTheDownloadTimeout) {
    LinkRig rig(GetParam().settings);
    rig.port.setUsbAdapter(GetParam().latencyUs);
    CommDriver& d = rig.link.driver;
    d.SetResponseTimeout(6);
    const Bytes reply = buildFrame(0x21, 0x5A, Bytes{0x07});
    rig.device.answer(reply, 2'000);
    frameRequest(rig, 33, Bytes(263, 0x11));
    const std::int64_t start = rig.clock.ticks();
    ASSERT_TRUE(d.SendFrame());
    ASSERT_EQ(rig.port.written().size(), 1u);
    const auto& sent = rig.port.written()[0];
    // Armed at the first tick at or after the end of the wire time, as a built-in port
    // would have it, although the adapter's queue was empty at once.
    EXPECT_EQ(rig.clock.ticks(), start + tickOf(sent.endUs - sent.startUs));
    EXPECT_EQ(d.WireTimeTicks(267), tickOf(sent.endUs - sent.startUs));
    ASSERT_EQ(d.ReceiveFrame(), 0);
    EXPECT_EQ(rig.link.dll.RxFrame.Length, static_cast<std::int32_t>(reply.size()));
    EXPECT_EQ(Bytes(rig.link.dll.RxFrame.Data.begin(), rig.link.dll.RxFrame.Data.begin() + 5),
              reply);
}

TEST_P(BehindUsbAdapter, ASilentUnitTimesOutResponseTimeoutTicksAfterTheWireTime) {
    LinkRig rig(GetParam().settings);
    rig.port.setUsbAdapter(GetParam().latencyUs);
    rig.device.silent();
    CommDriver& d = rig.link.driver;
    d.SetResponseTimeout(6);
    frameRequest(rig, 33, Bytes(263, 0x11));
    const std::int64_t start = rig.clock.ticks();
    ASSERT_TRUE(d.SendFrame());
    const auto& sent = rig.port.written().at(0);
    const std::int64_t wireEnd = start + tickOf(sent.endUs - sent.startUs);
    EXPECT_EQ(d.ReceiveFrame(), 1);
    EXPECT_EQ(rig.clock.ticks(), wireEnd + 6);
}

INSTANTIATE_TEST_SUITE_P(Latencies, BehindUsbAdapter,
                         ::testing::Values(AdapterCase{"latency_1ms", 1'000, "57600,e,8,1"},
                                           AdapterCase{"latency_4ms", 4'000, "57600,e,8,1"},
                                           AdapterCase{"latency_16ms", 16'000, "57600,e,8,1"},
                                           AdapterCase{"latency_16ms_19200_two_stop_bits", 16'000,
                                                       "19200,n,8,2"},
                                           AdapterCase{"latency_32ms", 32'000, "57600,e,8,1"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SendFrame, AReplyAlreadyComingInEndsTheWaitForTheWireTime) {
    // A line that moves the request at once (a pseudo-terminal) and a unit that answers
    // before the wire time is up: the reply shows the request has left.
    LinkRig rig;
    rig.port.setUsbAdapter(1);
    CommDriver& d = rig.link.driver;
    d.SetResponseTimeout(6);
    frameRequest(rig, 33, Bytes(263, 0x11));  // 6 ticks on the wire
    const std::int64_t start = rig.clock.ticks();
    rig.clock.atTick(start + 2, [&] {
        rig.port.inject(dexsim::Reply{{{0, buildFrame(0x21, 0x2B, Bytes{0x0E})}}});
    });
    ASSERT_TRUE(d.SendFrame());
    EXPECT_EQ(rig.clock.ticks(), start + 3);  // the first look after the bytes came
    ASSERT_EQ(d.ReceiveFrame(), 0);
    EXPECT_EQ(rig.link.dll.RxFrame.Length, 5);
}

TEST(SendFrame, WireTimeFollowsTheSettingsInForce) {
    // 11 bits per character at 57600,e,8,1 and at 19200,n,8,2; 10 at 9600,n,8,1.
    struct Case {
        const char* settings;
        std::int64_t bytes;
        std::int64_t ticks;
    };
    for (const Case& c :
         {Case{"57600,e,8,1", 267, 6}, Case{"57600,e,8,1", 5, 1}, Case{"19200,n,8,2", 267, 16},
          Case{"9600,n,8,1", 96, 10}, Case{"9600,n,8,1", 97, 11}}) {
        LinkRig rig(c.settings);
        EXPECT_EQ(rig.link.driver.WireTimeTicks(c.bytes), c.ticks) << c.settings << " " << c.bytes;
    }
    LinkRig closed("");
    EXPECT_EQ(closed.link.driver.WireTimeTicks(267), 0);  // no settings in force
}

TEST(SendFrame, DiscardsStaleInputBeforeTheRequestGoesOut) {
    LinkRig rig;
    CommDriver& d = rig.link.driver;
    rig.port.inject(dexsim::Reply{{{0, Bytes{0x01, 0x02, 0x03}}}});
    rig.clock.advanceTicks(1);
    ASSERT_EQ(rig.port.inBufferCount(), 3);
    rig.device.answerFrame(0x21, 0x7E, {0x02});
    frameRequest(rig, 33, {0x01});
    ASSERT_TRUE(d.SendFrame());
    ASSERT_EQ(d.ReceiveFrame(), 0);
    EXPECT_EQ(rig.link.dll.RxFrame.Length, 5);
    EXPECT_EQ(Bytes(rig.link.dll.RxFrame.Data.begin(), rig.link.dll.RxFrame.Data.begin() + 5),
              buildFrame(0x21, 0x7E, Bytes{0x02}));
}

TEST(SendFrame, ABroadcastArmsTheTurnaroundTimerInsteadOfTheResponseTimer) {
    LinkRig rig;
    CommDriver& d = rig.link.driver;
    frameRequest(rig, 0, {0x01});
    ASSERT_TRUE(d.SendFrame());
    EXPECT_EQ(rig.link.master.EvBroadcastSent, 1);
    EXPECT_EQ(rig.link.master.EvSent, 0);
    EXPECT_EQ(d.ResponseTimer.Done, kTrue);
    EXPECT_EQ(d.TurnaroundTimer.Done, kFalse);
    EXPECT_EQ(d.TurnaroundTimer.TicksLeft, 1000);
}

struct SendErrorCase {
    const char* name;
    const char* settings;
    std::int64_t vanishAtTick;  // -1: not at all; 0: before sending
    const char* description;
};

class SendErrors : public ::testing::TestWithParam<SendErrorCase> {};

TEST_P(SendErrors, ShowTheMessageOnceAndRaiseNoEvent) {
    const auto& c = GetParam();
    LinkRig rig(c.settings);
    CommDriver& d = rig.link.driver;
    if (c.vanishAtTick == 0) rig.port.vanish();
    if (c.vanishAtTick > 0) rig.clock.atTick(c.vanishAtTick, [&] { rig.port.vanish(); });
    frameRequest(rig, 33, Bytes(100, 0x22));
    EXPECT_FALSE(d.SendFrame());
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0], std::string("data send error！  ") + c.description);
    EXPECT_EQ(rig.link.master.EvSent, 0);
    EXPECT_EQ(rig.link.master.EvBroadcastSent, 0);
    EXPECT_EQ(d.ResponseTimer.Done, kTrue);
    EXPECT_LT(rig.clock.ticks(), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Port, SendErrors,
    ::testing::Values(SendErrorCase{"port_closed", "", -1, "The port is not open"},
                      SendErrorCase{"device_gone_before", "57600,e,8,1", 0, "Input/output error"},
                      SendErrorCase{"device_gone_while_sending", "9600,e,8,1", 5,
                                    "Input/output error"}),
    [](const auto& p) { return std::string(p.param.name); });

// A port whose output never drains and that reports nothing.
class StuckPort : public SerialPort {
  public:
    CommError open(const std::string&, const std::string&) override { return {}; }
    void close() override {}
    bool isOpen() const override { return true; }
    std::string settings() const override { return "57600,e,8,1"; }
    int inBufferCount() override { return 0; }
    void discardInput() override {}
    void discardOutput() override {}
    std::vector<std::uint8_t> input() override { return {}; }
    CommError output(std::span<const std::uint8_t>) override { return {}; }
    int outBufferCount() override { return 3; }
    CommError takeError() override { return {}; }
};

TEST(SendFrame, OutputThatNeverDrainsEndsAsASendError) {
    VirtualClock clock;
    StuckPort port;
    RecordingMessages messages;
    ModbusLink link(port, clock, clock.timer1(), messages);
    link.master.MasterInit();
    link.call.SendRequest(0x7E, 33, std::array<std::uint8_t, 1>{0x01}, 1);
    EXPECT_EQ(clock.ticks(), CommDriver::kSendStallTicks);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "data send error！  The output does not drain");
    std::uint8_t f = 0, a = 0;
    std::int32_t n = 0;
    std::array<std::uint8_t, 4> data{};
    EXPECT_EQ(link.call.WaitResponse(f, data, n, a), ErrTimeout);
}

}  // namespace
}  // namespace tabsend::testkit

namespace tabsend::testkit {
namespace {

// ---- Fast turnaround ----

// Every request expects a reply frame of `bytes` (0: unknown).
class FixedLengths : public ReplyLengths {
  public:
    explicit FixedLengths(std::size_t bytes) : bytes_(bytes) {}
    std::optional<std::size_t> expectedReplyBytes(std::span<const std::uint8_t>) const override {
        if (bytes_ == 0) return std::nullopt;
        return bytes_;
    }

  private:
    std::size_t bytes_;
};

// The request 21 2B 0E 05 00 + CRC goes out; the reply 21 2B <4 data> + CRC (8 bytes) is
// expected.
struct FastRig {
    explicit FastRig(std::size_t expected = 8, std::int64_t latencyUs = 0) : lengths(expected) {
        rig.port.setUsbAdapter(latencyUs);
        rig.link.driver.SetFastTurnaround(&lengths);
        rig.link.driver.SetResponseTimeout(6);
    }
    // Sends the request; gives the moment the unit had it.
    std::int64_t send() {
        rig.link.master.LoadRequest(0x2B, 33, Bytes{0x0E, 0x05, 0x00}, 3);
        EXPECT_EQ(rig.link.master.BuildRequestFrame(), kTrue);
        EXPECT_TRUE(rig.link.driver.SendFrame());
        return rig.port.written().back().endUs;
    }
    Bytes received() const {
        const auto& rx = rig.link.dll.RxFrame;
        return Bytes(rx.Data.begin(), rx.Data.begin() + rx.Length);
    }
    std::uint8_t check() {
        std::uint8_t f = 0, a = 0;
        std::int32_t n = 0;
        return rig.link.dll.CheckFrame(f, rig.link.master.RspMsg, n, a);
    }
    LinkRig rig;
    FixedLengths lengths;
};

const Bytes kGoodReply = buildFrame(0x21, 0x2B, Bytes{0x0E, 0x05, 0x81, 0x00});  // 8 bytes

TEST(FastTurnaround, AWholeReplyIsTakenThreeAndAHalfCharactersAfterItsLastByte) {
    FastRig f;
    f.rig.device.answer(kGoodReply, 2'000);
    const std::int64_t requestEnd = f.send();
    ASSERT_EQ(f.rig.link.driver.ReceiveFrame(), 0);
    EXPECT_EQ(f.received(), kGoodReply);
    const std::int64_t lastByte = requestEnd + 2'000 + f.rig.port.wireTimeUs(8);
    // 1.75 ms of quiet line at 57600 baud, looked at no later than one character after.
    EXPECT_GE(f.rig.clock.now(), lastByte + 1'750);
    EXPECT_LE(f.rig.clock.now(), lastByte + 1'750 + f.rig.port.wireTimeUs(1) + 500);
    EXPECT_EQ(f.rig.link.driver.FastReplies(), 1);
    EXPECT_EQ(f.rig.link.driver.FastFallbacks(), 0);
    EXPECT_EQ(f.check(), 0);
    EXPECT_EQ(f.rig.link.driver.GapTimerExpired(), kFalse);  // stopped
}

TEST(FastTurnaround, AReplySplitByTheAdaptersLatencyIsTakenWhole) {
    // The reply crosses a 16 ms batch boundary: 3 bytes come in one batch, 5 in the next.
    FastRig f(8, 16'000);
    // The request's 7 bytes end at 1,337 µs; the reply's 3rd byte is in at 15,950 µs, its
    // 4th at 16,141 µs.
    const std::int64_t silence = 16'000 - f.rig.port.wireTimeUs(7) - f.rig.port.wireTimeUs(3) - 50;
    f.rig.device.answer(kGoodReply, silence);
    f.send();
    ASSERT_EQ(f.rig.link.driver.ReceiveFrame(), 0);
    EXPECT_EQ(f.received(), kGoodReply);
    EXPECT_EQ(f.rig.link.driver.FastReplies(), 1);
    // Taken after the second batch (32 ms), without waiting for two ticks of silence.
    EXPECT_GE(f.rig.clock.now(), 32'000);
    EXPECT_LT(f.rig.clock.now(), 40'000);
}

struct FallbackCase {
    const char* name;
    Bytes reply;
    std::uint8_t check;  // what the frame check gives for what was taken
};

class FastFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FastFallback, AnythingUnexpectedIsFramedBySilenceAsWithoutFastTurnaround) {
    // The same reply without the fast turnaround, for comparison.
    LinkRig plain;
    plain.link.driver.SetResponseTimeout(6);
    plain.device.answer(GetParam().reply, 2'000);
    plain.link.master.LoadRequest(0x2B, 33, Bytes{0x0E, 0x05, 0x00}, 3);
    ASSERT_EQ(plain.link.master.BuildRequestFrame(), kTrue);
    ASSERT_TRUE(plain.link.driver.SendFrame());
    ASSERT_EQ(plain.link.driver.ReceiveFrame(), 0);

    FastRig f;
    f.rig.device.answer(GetParam().reply, 2'000);
    const std::int64_t requestEnd = f.send();
    ASSERT_EQ(f.rig.link.driver.ReceiveFrame(), 0);
    const auto& rx = f.rig.link.dll.RxFrame;
    const auto& rxPlain = plain.link.dll.RxFrame;
    EXPECT_EQ(rx.Length, rxPlain.Length);
    EXPECT_EQ(f.received(), Bytes(rxPlain.Data.begin(), rxPlain.Data.begin() + rxPlain.Length));
    // Taken by two ticks of Timer1 without a new byte counted, as there.
    const std::int64_t lastByte =
        requestEnd + 2'000 +
        f.rig.port.wireTimeUs(static_cast<std::int64_t>(GetParam().reply.size()));
    EXPECT_GE(f.rig.clock.now(), lastByte + VirtualClock::kTickUs);
    // Without the fast turnaround the wait for the wire time ends on a tick, so the
    // silence rule's first look comes a tick later there.
    EXPECT_LE(f.rig.clock.ticks(), plain.clock.ticks());
    EXPECT_EQ(f.rig.link.driver.FastReplies(), 0);
    EXPECT_EQ(f.rig.link.driver.FastFallbacks(), 1);
    EXPECT_EQ(f.check(), GetParam().check);
}

Bytes withByte(Bytes b, std::uint8_t extra) {
    b.push_back(extra);
    return b;
}
Bytes badCrc(Bytes b) {
    b.back() ^= 0x01;
    return b;
}
Bytes shortened(Bytes b) {
    b.pop_back();
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FastFallback,
    ::testing::Values(FallbackCase{"one_byte_short", shortened(kGoodReply), ErrDataConflict},
                      FallbackCase{"one_byte_long", withByte(kGoodReply, 0x5A), ErrDataConflict},
                      FallbackCase{"bad_crc", badCrc(kGoodReply), ErrDataConflict},
                      FallbackCase{"another_function_code",
                                   buildFrame(0x21, 0x2C, Bytes{0x0E, 0x05, 0x81, 0x00}), 0},
                      FallbackCase{"another_address",
                                   buildFrame(0x07, 0x2B, Bytes{0x0E, 0x05, 0x81, 0x00}), 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FastTurnaround, AnExceptionReplyIsTakenAsSoonAsItIsWhole) {
    FastRig f;
    const Bytes exception = buildFrame(0x21, 0xAB, Bytes{0x04});
    f.rig.device.answer(exception, 2'000);
    const std::int64_t requestEnd = f.send();
    ASSERT_EQ(f.rig.link.driver.ReceiveFrame(), 0);
    EXPECT_EQ(f.received(), exception);
    EXPECT_EQ(f.rig.link.driver.FastReplies(), 1);
    EXPECT_LT(f.rig.clock.now(), requestEnd + 2'000 + f.rig.port.wireTimeUs(5) + 3'000);
    EXPECT_EQ(f.check(), 0);
}

TEST(FastTurnaround, AnUnknownLengthKeepsTheSilenceRule) {
    FastRig f(0);
    f.rig.device.answer(kGoodReply, 2'000);
    f.send();
    ASSERT_EQ(f.rig.link.driver.ReceiveFrame(), 0);
    EXPECT_EQ(f.received(), kGoodReply);
    EXPECT_EQ(f.rig.link.driver.FastReplies(), 0);
    EXPECT_EQ(f.rig.link.driver.FastFallbacks(), 0);
    EXPECT_EQ(f.rig.clock.now() % VirtualClock::kTickUs, 0);  // taken on a tick
}

TEST(FastTurnaround, ASilentUnitStillTimesOutAfterResponseTimeoutTicks) {
    for (std::int64_t latency : {std::int64_t{0}, std::int64_t{16'000}}) {
        FastRig f(8, latency);
        f.rig.device.silent();
        const std::int64_t startTick = f.rig.clock.ticks();
        const std::int64_t requestEnd = f.send();
        EXPECT_GE(f.rig.clock.now(), requestEnd);  // armed once the request had left
        const std::int64_t armedTick = f.rig.clock.ticks();
        EXPECT_EQ(armedTick, startTick);  // 11 bytes take 2 ms: armed within the first tick
        EXPECT_EQ(f.rig.link.driver.ReceiveFrame(), 1);
        EXPECT_EQ(f.rig.clock.ticks(), armedTick + 6) << "latency " << latency;
    }
}

}  // namespace
}  // namespace tabsend::testkit
