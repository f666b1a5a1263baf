// The pieces of a job over several ports that need no processes: what each unit is run with,
// how its lines and report are taken in, the summary and the job's exit status.

#include "tools/cli/FleetJob.h"

#include <gtest/gtest.h>

namespace tabsend::cli {
namespace {

// Builds a finished unit with a port, exit status and message; every other field keeps its
// default.
FleetUnit Unit(const std::string& port, int status, const std::string& message = "") {
    FleetUnit u;
    u.port = port;
    u.exitStatus = status;
    u.finished = true;
    u.message = message;
    return u;
}

TEST(FleetJob, ExitStatusIsTheFirstFailingUnitsInPortOrder) {
    struct Case {
        std::vector<int> statuses;
        int expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0}, {{0, 6, 7}, 6}, {{7, 0, 6}, 7}, {{0, 0, 130}, 130}, {{0, 4}, 4},
    };
    for (const Case& c : cases) {
        std::vector<FleetUnit> units;
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            units.push_back(Unit("/dev/pts/" + std::to_string(i), c.statuses[i]));
        }
        EXPECT_EQ(FleetExitStatus(units), c.expected);
    }
}

TEST(FleetJob, SummaryHasARowPerUnitAndSaysWhyTheFailedOnesFailed) {
    // A done unit with every statistic set, to check the columns of its summary row.
    FleetUnit a = Unit("/dev/ttyUSB0", 0, "Download complete!");
    a.seconds = 12.34;
    a.exchanges = 980;
    a.retries = 3;
    a.timeouts = 2;
    a.damaged = 1;
    a.bytesPerSecond = 4321;
    a.wireShare = 0.456;
    const FleetUnit b = Unit("/dev/ttyUSB1", 6, "Communication timeout!");
    const FleetUnit c = Unit("/dev/ttyUSB2", 130, "");
    const std::string s = FleetSummary({a, b, c});
    EXPECT_NE(s.find("Port"), std::string::npos);
    // The seconds are rounded to one decimal (12.34 becomes 12.3s) and wireShare becomes a whole
    // percentage (0.456 becomes 46%), in padded columns.
    EXPECT_NE(s.find("/dev/ttyUSB0     done            12.3s       980       3        2       1 "
                     "    4321   46%"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("/dev/ttyUSB1     failed (6)"), std::string::npos) << s;
    // Status 130 shows as interrupted, not as failed (130).
    EXPECT_NE(s.find("/dev/ttyUSB2     interrupted"), std::string::npos) << s;
    EXPECT_NE(s.find("/dev/ttyUSB1: failed, exit status 6: Communication timeout!\n"),
              std::string::npos)
        << s;
    // A unit with an empty message gets "no report" in its explanation line.
    EXPECT_NE(s.find("/dev/ttyUSB2: interrupted, exit status 130: no report"), std::string::npos)
        << s;
    EXPECT_EQ(s.find("/dev/ttyUSB0:"), std::string::npos) << "a unit that is done needs no word";
}

TEST(FleetJob, UnitLinesAreProgressCountsOrMessages) {
    FleetUnit u;
    // A progress line starts with a percentage, and the rest, without the leading spaces, becomes
    // the phase.
    EXPECT_TRUE(TakeUnitLine(u, " 42%  Try No. 0,Language 1,string code 7bitmap data"));
    EXPECT_EQ(u.percent, 42);
    EXPECT_EQ(u.phase, "Try No. 0,Language 1,string code 7bitmap data");
    // The line FleetStatsLine builds is read back by TakeUnitLine into the four counters.
    EXPECT_TRUE(TakeUnitLine(u, FleetStatsLine(120, 3, 4, 1)));
    EXPECT_EQ(u.exchanges, 120);
    EXPECT_EQ(u.retries, 3);
    EXPECT_EQ(u.timeouts, 4);
    EXPECT_EQ(u.damaged, 1);
    // Any other line is refused and leaves the unit unchanged; percent stays at 42.
    EXPECT_FALSE(TakeUnitLine(u, "Communication timeout!"));
    EXPECT_FALSE(TakeUnitLine(u, "1     in operation             3          English"));
    EXPECT_EQ(u.percent, 42);

    // Rate worked from the report: (3000 sent + 1000 received) / 4.0 s = 1000 bytes per second.
    TakeUnitReport(u, R"({"units":[{"exchanges":200,"retries":5,"timeouts":6,
        "damaged_replies":2,"seconds":4.0,"bytes_sent":3000,"bytes_received":1000,
        "wire_rate_share":0.25,"message":"Download complete!","exit_status":0}]})");
    EXPECT_EQ(u.exchanges, 200);
    EXPECT_EQ(u.damaged, 2);
    EXPECT_DOUBLE_EQ(u.bytesPerSecond, 1000.0);
    EXPECT_EQ(u.message, "Download complete!");
    EXPECT_FALSE(u.unitJson.empty());
    FleetUnit broken;
    // A report that is not JSON leaves unitJson empty.
    TakeUnitReport(broken, "not json");
    EXPECT_TRUE(broken.unitJson.empty());
}

TEST(FleetJob, EachUnitRunsTheCommandOnItsOwnPortWithTheJobsOptions) {
    Options o;
    o.command = Command::Download;
    o.ports = {"/dev/pts/3", "usb:FT1"};
    o.port = "/dev/pts/3";
    o.slotFile[0] = "en.ini";
    o.slotFile[2] = "fr.ini";
    o.manual = ManualSetting{"19200", "Even"};
    o.table = "/tmp/T.ini";
    o.language = 2;
    o.fast = true;
    o.echo = EchoMode::Off;
    o.trace = "/tmp/run.trace";
    // The order checked: command, this unit's port, --fleet-unit and --json, then slots 1 and 3
    // (slot 2 is empty), the manual setting joined as BAUD,PARITY, the table, language 2 as "fr",
    // --fast, --no-echo, and the trace path with the port appended after a dot and ':' replaced by
    // '_'.
    const std::vector<std::string> expected{"download",
                                            "--port",
                                            "usb:FT1",
                                            "--fleet-unit",
                                            "--json",
                                            "--slot1",
                                            "en.ini",
                                            "--slot3",
                                            "fr.ini",
                                            "--manual",
                                            "19200,Even",
                                            "--table",
                                            "/tmp/T.ini",
                                            "--language",
                                            "fr",
                                            "--fast",
                                            "--no-echo",
                                            "--trace",
                                            "/tmp/run.trace.usb_FT1"};
    EXPECT_EQ(UnitArguments(o, "usb:FT1"), expected);

    Options t;
    t.command = Command::Toggle;
    t.toggleSlot = 2;
    // For toggle, --slot and its number come straight after the command word.
    const auto args = UnitArguments(t, "Com1");
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[0], "toggle");
    EXPECT_EQ(args[1], "--slot");
    EXPECT_EQ(args[2], "2");
    // What a unit is run with parses as one unit of a job.
    std::vector<std::string> parsed = UnitArguments(o, "/dev/pts/3");
    const auto r = parseCommandLine(parsed);
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_TRUE(r.options->fleetUnit);
    // The unit sees only its own port, not the whole job's list.
    EXPECT_EQ(r.options->ports, std::vector<std::string>{"/dev/pts/3"});
    EXPECT_EQ(r.options->manual->parity, "Even");
    EXPECT_EQ(r.options->echo, EchoMode::Off);
}

}  // namespace
}  // namespace tabsend::cli
