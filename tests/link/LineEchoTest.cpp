// Lines that echo our own requests (two-wire RS-485 adapters without echo suppression): the
// driver drops the echo and waits on for the reply, when the connection knows of the echo;
// a copy of the request that comes later (an erase's acknowledgement) is a reply.
#include "link/LineEcho.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "link/ModBusCall.h"
#include "tests/support/LinkRig.h"

namespace tabsend::testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Policy = LineEcho::Policy;

struct Outcome {
    std::uint8_t result = 0xFF;
    std::uint8_t func = 0;
    Bytes data;
};

// One exchange through the call pair: request (func, data) to unit 33.
Outcome exchange(LinkRig& rig, std::uint8_t func, const Bytes& data) {
    rig.link.call.SendRequest(func, 33, data, static_cast<std::int32_t>(data.size()));
    Outcome o;
    std::array<std::uint8_t, 300> buf{};
    std::int32_t length = 0;
    std::uint8_t address = 0;
    o.result = rig.link.call.WaitResponse(o.func, buf, length, address);
    if (o.result == 0) o.data.assign(buf.begin(), buf.begin() + length);
    return o;
}

LineEcho& echoOf(LinkRig& rig) {
    return rig.link.driver.Echo();
}

// ---- The echo mode on: the echo goes, the reply comes through ----

struct EchoCase {
    const char* name;
    const char* settings;
    std::size_t requestData;  // data bytes of the request
    std::int64_t replySilenceUs;
    std::int64_t echoDelayUs;       // the adapter's receive latency
    std::int64_t usbLatencyUs = 0;  // a USB adapter's latency timer (its queue empties at once)
    std::int32_t timeoutTicks = 20;
};

const EchoCase kEchoCases[] = {
    // The unit answers 2 ms after the request: echo and reply run together without a gap.
    {"RunTogether57600", "57600,e,8,1", 1, 2'000, 0},
    {"RunTogether9600", "9600,n,8,2", 1, 2'000, 0},
    // The reply comes after a silence of its own: the echo is a frame by itself.
    {"OwnFrame57600", "57600,e,8,1", 1, 60'000, 0},
    // Long requests: the echo takes as long as the request on the wire.
    {"LongRequest9600", "9600,e,8,1", 263, 2'000, 0},
    {"LongRequestOwnFrame19200", "19200,e,8,1", 263, 80'000, 0},
    // A USB adapter that holds received bytes for 30 ms.
    {"AdapterLatency", "57600,e,8,1", 40, 2'000, 30'000},
    {"AdapterLatencyOwnFrame", "57600,e,8,1", 40, 100'000, 30'000},
    // A USB RS-485 adapter at its default latency, a bitmap package under the download's
    // 6-tick timeout: the echo must not start the response timer before the request has
    // crossed the line.
    {"UsbAdapter16msLongPackage", "57600,e,8,1", 263, 2'000, 0, 16'000, 6},
    // The reply's first bytes come in the tick that ends the echo: they are read in behind the
    // echo, and must not go with it.
    {"UsbAdapter16msOwnFrame", "57600,e,8,1", 263, 25'000, 0, 16'000, 6},
};

class EchoOn : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoOn, TheReplyIsHandedOverByteForByte) {
    const EchoCase& c = GetParam();
    LinkRig rig(c.settings);
    rig.port.setEcho(true, c.echoDelayUs);
    if (c.usbLatencyUs > 0) rig.port.setUsbAdapter(c.usbLatencyUs);
    echoOf(rig).SetPolicy(Policy::On);
    rig.link.master.MasterInit();
    ASSERT_TRUE(echoOf(rig).Active());
    rig.link.driver.SetResponseTimeout(c.timeoutTicks);

    Bytes request(c.requestData);
    for (std::size_t i = 0; i < request.size(); ++i) request[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes replyData{0x5A, 0x01, 0xC3, 0x00, 0xFF};
    std::vector<Bytes> dropped;
    echoOf(rig).OnEchoDropped = [&](std::span<const std::uint8_t> e) {
        dropped.emplace_back(e.begin(), e.end());
    };

    for (int round = 0; round < 3; ++round) {
        rig.device.answerFrame(0x21, 0x2B, replyData, c.replySilenceUs);
        const Outcome o = exchange(rig, 0x2B, request);
        ASSERT_EQ(o.result, 0) << "round " << round;
        EXPECT_EQ(o.func, 0x2B);
        EXPECT_EQ(o.data, replyData) << "round " << round;
    }
    EXPECT_EQ(echoOf(rig).Dropped(), 3);
    ASSERT_EQ(dropped.size(), 3u);
    EXPECT_EQ(dropped[0], buildFrame(0x21, 0x2B, request));
    EXPECT_TRUE(rig.messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, EchoOn, ::testing::ValuesIn(kEchoCases),
                         [](const auto& p) { return std::string(p.param.name); });

// An erase is acknowledged with a copy of its request, long after the echo: the echo goes,
// the copy that comes later is the reply.
TEST(LineEcho, TheEraseAcknowledgementThatEqualsTheRequestIsNotDropped) {
    for (const bool lineEchoes : {true, false}) {
        LinkRig rig("57600,e,8,1");
        rig.port.setEcho(lineEchoes);
        echoOf(rig).SetPolicy(Policy::On);
        rig.link.master.MasterInit();
        const Bytes erase{0x02};
        // The unit answers after 40 ms, well within the echo's margin of a line that does not
        // echo, and after 800 ms.
        for (const std::int64_t eraseUs : {800'000, 40'000}) {
            if (!lineEchoes && eraseUs < 100'000) continue;  // that copy is taken for the echo
            rig.device.answerFrame(0x21, 0x7D, erase, eraseUs);
            const Outcome o = exchange(rig, 0x7D, erase);
            ASSERT_EQ(o.result, 0) << lineEchoes << " " << eraseUs;
            EXPECT_EQ(o.func, 0x7D);
            EXPECT_EQ(o.data, erase);
        }
        EXPECT_EQ(echoOf(rig).Dropped(), lineEchoes ? 2 : 0);
    }
}

// The echo mode off (forbidden, or not found by the connect search): nothing is dropped, so
// on an echoing line the echo is taken for the reply, as on a tool that knows nothing of it.
TEST(LineEcho, WithTheModeOffTheEchoIsTakenForTheReply) {
    for (const Policy policy : {Policy::Off, Policy::Detect}) {
        LinkRig rig("57600,e,8,1");
        rig.port.setEcho(true);
        echoOf(rig).SetPolicy(policy);
        rig.link.master.MasterInit();
        rig.link.driver.SetResponseTimeout(20);
        ASSERT_FALSE(echoOf(rig).Active());

        // A reply after its own silence: the echo is a sound frame, data byte 0x01.
        rig.device.answerFrame(0x21, 0x7E, {0x02}, 60'000);
        Outcome o = exchange(rig, 0x7E, {0x01});
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.data, Bytes{0x01});
        // Echo and reply run together: one damaged frame.
        rig.device.answerFrame(0x21, 0x7E, {0x02}, 2'000);
        o = exchange(rig, 0x7E, {0x01});
        EXPECT_EQ(o.result, ErrDataConflict);
        EXPECT_EQ(echoOf(rig).Dropped(), 0);
        EXPECT_FALSE(echoOf(rig).Active());
    }
}

// ---- Finding the echo while the connect search runs ----

struct DetectCase {
    const char* name;
    std::int64_t replySilenceUs;
};

class EchoDetect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(EchoDetect, AnEchoFollowedByAReplyTurnsTheModeOnForTheConnection) {
    LinkRig rig("19200,e,8,1");
    rig.port.setEcho(true);
    rig.link.driver.SetResponseTimeout(20);
    LineEcho& echo = echoOf(rig);
    EXPECT_EQ(echo.GetPolicy(), Policy::Off);  // the link drops nothing unless told
    echo.SetPolicy(Policy::Detect);
    int told = 0;
    echo.OnEchoDropped = [&](std::span<const std::uint8_t>) { ++told; };

    echo.SetDetecting(true);
    rig.device.answerFrame(0x21, 0x7E, {0x02}, GetParam().replySilenceUs);
    const Outcome o = exchange(rig, 0x7E, {0x01});
    echo.SetDetecting(false);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.data, Bytes{0x02});
    EXPECT_TRUE(echo.Active());
    EXPECT_TRUE(echo.Detected());
    EXPECT_EQ(told, 1);

    // After the search the mode stays on: a long exchange goes through.
    rig.device.answerFrame(0x21, 0x5A, {0x10, 0x20}, GetParam().replySilenceUs);
    const Outcome next = exchange(rig, 0x5A, Bytes(200, 0x33));
    ASSERT_EQ(next.result, 0);
    EXPECT_EQ(next.data, (Bytes{0x10, 0x20}));

    // A new connection starts without it.
    rig.link.master.MasterInit();
    EXPECT_FALSE(echo.Active());
    EXPECT_FALSE(echo.Detected());
}

INSTANTIATE_TEST_SUITE_P(Replies, EchoDetect,
                         ::testing::Values(DetectCase{"RunTogether", 2'000},
                                           DetectCase{"OwnFrame", 60'000}),
                         [](const auto& p) { return std::string(p.param.name); });

// A copy of the request with nothing after it is no proof of an echo: it is handed over as
// the answer once the wait has run out, and the mode stays off.
TEST(LineEcho, ACopyWithoutAReplyAfterItIsTheAnswer) {
    LinkRig rig("19200,e,8,1");
    rig.link.driver.SetResponseTimeout(20);
    LineEcho& echo = echoOf(rig);
    echo.SetPolicy(Policy::Detect);
    echo.SetDetecting(true);
    rig.device.answerFrame(0x21, 0x7E, {0x01});  // a unit that answers with the request
    const std::int64_t start = rig.clock.ticks();
    const Outcome o = exchange(rig, 0x7E, {0x01});
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.data, Bytes{0x01});
    EXPECT_FALSE(echo.Active());
    EXPECT_FALSE(echo.Detected());
    EXPECT_LE(rig.clock.ticks() - start, 25);  // the response timeout, not longer
}

// When the program forbids the echo mode, the search finds nothing.
TEST(LineEcho, TheSearchFindsNothingWhenTheModeIsForbidden) {
    LinkRig rig("19200,e,8,1");
    rig.port.setEcho(true);
    rig.link.driver.SetResponseTimeout(20);
    LineEcho& echo = echoOf(rig);
    echo.SetPolicy(Policy::Off);
    rig.link.master.MasterInit();
    echo.SetDetecting(true);
    rig.device.answerFrame(0x21, 0x7E, {0x02}, 60'000);
    const Outcome o = exchange(rig, 0x7E, {0x01});
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.data, Bytes{0x01});  // the echo, as without the mode
    EXPECT_FALSE(echo.Active());
}

TEST(LineEcho, WireTicksFollowTheLineSetting) {
    // 5 bytes at 9600 baud with 11-bit characters: 5.7 ms, one tick.
    EXPECT_EQ(LineEcho::WireTicks(5, "9600,e,8,1", 10), 1);
    // 267 bytes at 9600: 306 ms.
    EXPECT_EQ(LineEcho::WireTicks(267, "9600,e,8,1", 10), 31);
    // 267 bytes at 57600: 51 ms.
    EXPECT_EQ(LineEcho::WireTicks(267, "57600,e,8,1", 10), 6);
    // An unreadable setting counts as the slowest the tool uses.
    EXPECT_EQ(LineEcho::WireTicks(267, "", 10), 31);
    EXPECT_EQ(LineEcho::WireTicks(0, "57600,e,8,1", 10), 0);
}

}  // namespace
}  // namespace tabsend::testkit
