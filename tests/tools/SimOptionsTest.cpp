// The dexio-sim command line.

#include <gtest/gtest.h>

#include "tools/sim/SimOptions.h"

namespace dexsim {
namespace {

SimOptions parse(std::vector<std::string> args) {
    auto r = parseSimOptions(args);
    EXPECT_TRUE(r.options) << r.error;
    return r.options.value_or(SimOptions{});
}

TEST(SimOptions, Defaults) {
    const SimOptions o = parse({});
    // The extra parentheses keep the commas of the braced initializer from being read as separate
    // macro arguments.
    EXPECT_EQ(o.device.line, (tabsend::LineSettings{19200, tabsend::Parity::Even, 8, 1}));
    EXPECT_EQ(o.device.address, 33);
    // Both durations are held in microseconds. The command line gives them in milliseconds, as the
    // next test shows.
    EXPECT_EQ(o.device.turnaroundUs, 2'000);
    EXPECT_EQ(o.device.eraseUs, 1'500'000);
    EXPECT_TRUE(o.pace);
    EXPECT_FALSE(o.echo);
    EXPECT_TRUE(o.requestPacing);
    EXPECT_EQ(o.latencyUs, 0);
    EXPECT_FALSE(o.log);
    EXPECT_TRUE(o.dumpDir.empty());
    EXPECT_FALSE(o.device.faults.drop.enabled());
    EXPECT_FALSE(o.device.faults.stopAfter);
    for (const auto& s : o.device.slots) EXPECT_EQ(s.state, SlotState::Empty);
}

// Each option is given once, except --refuse, which is given twice, and is checked where it lands.
// Options are accepted both as "--name value" and as "--name=value", and millisecond options
// arrive converted to microseconds.
TEST(SimOptions, EveryOptionReachesTheConfiguration) {
    const SimOptions o = parse({"--settings",
                                "9600,n,8,2",
                                "--turnaround-ms=0.5",
                                "--erase-ms",
                                "20",
                                "--no-pace",
                                "--no-request-pacing",
                                "--latency",
                                "16",
                                "--seed",
                                "77",
                                "--drop",
                                "0.1",
                                "--drop-nth",
                                "3,9",
                                "--corrupt",
                                "0.2",
                                "--exception",
                                "0.3",
                                "--exception-code",
                                "6",
                                "--wrong-echo",
                                "0.4",
                                "--split",
                                "0.5",
                                "--split-gap-ms",
                                "25",
                                "--late-ms",
                                "90",
                                "--late",
                                "0.6",
                                "--late-nth",
                                "4",
                                "--stop-after",
                                "40",
                                "--refuse",
                                "erase",
                                "--refuse",
                                "0x5A:8",
                                "--ignore",
                                "toggle",
                                "--dump-dir",
                                "/tmp/d",
                                "--slot2",
                                "out-of-service",
                                "--slot3",
                                "0xEF,8,300",
                                "--log",
                                "--echo",
                                "--require-connect",
                                "--address",
                                "7"});
    // Device settings live in o.device. Pacing, echo, request pacing, latency, logging and the
    // dump folder stay on SimOptions itself.
    const DexioConfig& d = o.device;
    EXPECT_EQ(d.line, (tabsend::LineSettings{9600, tabsend::Parity::None, 8, 2}));
    // Milliseconds become microseconds, so fractions are accepted: 0.5 times 1000 gives 500.
    EXPECT_EQ(d.turnaroundUs, 500);
    // "--erase-ms 20" gives 20 times 1000, which is 20'000.
    EXPECT_EQ(d.eraseUs, 20'000);
    EXPECT_FALSE(o.pace);
    EXPECT_TRUE(o.echo);
    EXPECT_FALSE(o.requestPacing);
    // --latency is also read in milliseconds: 16 becomes 16'000 microseconds.
    EXPECT_EQ(o.latencyUs, 16'000);
    EXPECT_EQ(d.seed, 77u);
    EXPECT_DOUBLE_EQ(d.faults.drop.probability, 0.1);
    // "3,9" is split at the commas and kept in the order given.
    EXPECT_EQ(d.faults.drop.nth, (std::vector<std::uint64_t>{3, 9}));
    EXPECT_DOUBLE_EQ(d.faults.corrupt.probability, 0.2);
    EXPECT_DOUBLE_EQ(d.faults.exception.probability, 0.3);
    EXPECT_EQ(d.faults.exceptionCode, 6);
    EXPECT_DOUBLE_EQ(d.faults.wrongEcho.probability, 0.4);
    EXPECT_DOUBLE_EQ(d.faults.split.probability, 0.5);
    EXPECT_EQ(d.faults.splitGapUs, 25'000);
    EXPECT_EQ(d.faults.lateUs, 90'000);
    EXPECT_DOUBLE_EQ(d.faults.late.probability, 0.6);
    // A single number gives a one-element list.
    EXPECT_EQ(d.faults.late.nth, (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(d.faults.stopAfter, 40u);
    // Each --refuse appends one filter in command-line order. ASSERT stops the test before the
    // indexing below if the count is wrong.
    ASSERT_EQ(d.faults.refuse.size(), 2u);
    EXPECT_EQ(d.faults.refuse[0].kind, MessageKind::Erase);
    // "0x5A:8" holds a hexadecimal function code, then a first byte after the colon.
    EXPECT_EQ(d.faults.refuse[1].funcCode, 0x5A);
    EXPECT_EQ(d.faults.refuse[1].firstByte, 8);
    ASSERT_EQ(d.faults.ignore.size(), 1u);
    EXPECT_EQ(d.faults.ignore[0].kind, MessageKind::Toggle);
    EXPECT_EQ(o.dumpDir, "/tmp/d");
    // --slot2 and --slot3 reach slots[1] and slots[2], so slot numbers on the command line count
    // from 1. Slots not named stay Empty.
    EXPECT_EQ(d.slots[0].state, SlotState::Empty);
    EXPECT_EQ(d.slots[1].state, SlotState::OutOfOperation);
    // "0xEF,8,300" supplies the raw status, the language code and the version, in that order.
    EXPECT_EQ(d.slots[2].rawStatus, 0xEF);
    EXPECT_EQ(d.slots[2].languageCode, 8);
    EXPECT_EQ(d.slots[2].version, 300u);
    EXPECT_TRUE(o.log);
    EXPECT_TRUE(d.requireConnect);
    EXPECT_EQ(d.address, 7);
}

TEST(SimOptions, HelpIsAFlag) {
    // Both spellings set the help flag instead of failing the parse. The usage text is only
    // checked for mentioning one option.
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_NE(simUsage().find("--stop-after"), std::string::npos);
}

TEST(SimOptions, MalformedCommandLinesAreRefusedWithTheReason) {
    // Each malformed line must give no options, and an error whose text contains the reason.
    // Matching by substring lets the message carry more context. The cases reject probabilities
    // outside 0 to 1, a zero or empty entry in an nth list, a raw status of 0x100, a negative
    // seed, and a value on a flag.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--settings"}, "needs a value"},
        {{"--settings", "19200,x,8,1"}, "bad value for --settings"},
        {{"--drop", "1.5"}, "bad value for --drop"},
        {{"--drop", "-0.1"}, "bad value for --drop"},
        {{"--drop-nth", "0"}, "bad value for --drop-nth"},
        {{"--drop-nth", "3,,4"}, "bad value for --drop-nth"},
        {{"--erase-ms", "soon"}, "bad value for --erase-ms"},
        {{"--slot1", "half-full"}, "bad value for --slot1"},
        {{"--slot1", "0x100"}, "bad value for --slot1"},
        {{"--refuse", "everything"}, "bad value for --refuse"},
        {{"--seed", "-1"}, "bad value for --seed"},
        {{"--log=yes"}, "takes no value"},
    };
    for (const auto& [args, reason] : cases) {
        const auto r = parseSimOptions(args);
        // args[0] is printed to show which case failed.
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_NE(r.error.find(reason), std::string::npos) << r.error;
    }
}

TEST(SimOptions, SlotPresets) {
    struct Case {
        const char* text;
        SlotState state;
        std::optional<std::uint8_t> raw;
    };
    // "in-service" and "in-operation" are synonyms, and so are "locked" and "not-switchable". A
    // bare number such as "239" sets only the raw status and leaves the state Empty.
    for (const Case& c :
         {Case{"empty", SlotState::Empty, {}}, Case{"in-service", SlotState::InOperation, {}},
          Case{"in-operation", SlotState::InOperation, {}},
          Case{"out-of-service", SlotState::OutOfOperation, {}},
          Case{"locked", SlotState::NotSwitchable, {}},
          Case{"not-switchable", SlotState::NotSwitchable, {}},
          Case{"239", SlotState::Empty, 239}}) {
        const auto p = parseSlotPreset(c.text);
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p->state, c.state) << c.text;
        EXPECT_EQ(p->rawStatus, c.raw) << c.text;
    }
    // Four comma-separated fields are too many, and 70000 is refused as a second field.
    EXPECT_FALSE(parseSlotPreset("in-service,1,2,3"));
    EXPECT_FALSE(parseSlotPreset("in-service,70000"));
}

TEST(MessageFilters, ParseAndFormat) {
    // Formatting a parsed filter must give back the exact text. So names, upper-case hex codes
    // with 0x, and code:byte pairs all survive the round trip.
    for (const char* text : {"erase", "read-status", "package", "0x7D", "0x5A:8"}) {
        const auto f = parseMessageFilter(text);
        ASSERT_TRUE(f) << text;
        EXPECT_EQ(formatMessageFilter(*f), text);
    }
    // A colon with no byte after it, a code above 0xFF, and empty text are all refused.
    EXPECT_FALSE(parseMessageFilter("0x5A:"));
    EXPECT_FALSE(parseMessageFilter("0x100"));
    EXPECT_FALSE(parseMessageFilter(""));
    // Without the 0x prefix the number is read as decimal, so "90" gives function code 90, which
    // is 0x5A.
    EXPECT_EQ(parseMessageFilter("90")->funcCode, 90);
}

}  // namespace
}  // namespace dexsim
