// What tabsend-cli leaves for scripts and support: the frame trace against the frames the
// simulator logged, the flight recorder after a failure only, the JSON report against the
// simulator's counts, and the port chosen by a USB serial number that is not there.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"

namespace e2e {
namespace {

using ReportE2e = E2eTest;

// One parsed trace or flight-record line; a direction of "--" marks a try that got no reply, and
// bytes are the frame listed in the closing brackets.
struct TraceLine {
    std::string direction;  // "->", "<-", "--"
    std::string settings;
    std::string crc;
    std::string name;
    Bytes bytes;
};

// Reads whitespace-separated hex tokens in order, so "21 7D 01" gives {0x21, 0x7D, 0x01}; each
// token must be hex, because std::stoul throws on one that is not.
Bytes ParseHex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    for (std::string byte; in >> byte;) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return out;
}

// "      123456 ->  57600,e,8,1  good      1234  erase slot 1  [21 7D 01 C1 5A]"
std::vector<TraceLine> ParseTrace(const std::string& text) {
    std::vector<TraceLine> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with '#' are skipped as headings.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string micros, gap;
        TraceLine t;
        // Reads the first five fields; the gap field is read only to move the stream past it and
        // is then dropped.
        fields >> micros >> t.direction >> t.settings >> t.crc >> gap;
        // The byte list starts at the last "  [", so a name that holds spaces, such as "erase slot
        // 1", stays whole between the fifth field and the brackets.
        const auto open = line.rfind("  [");
        // If the field reads failed, tellg returns -1, the cast makes it larger than the line,
        // find_first_not_of gives npos, and the line is skipped below.
        const auto nameAt = line.find_first_not_of(' ', static_cast<std::size_t>(fields.tellg()));
        if (open == std::string::npos || nameAt == std::string::npos) continue;
        t.name = line.substr(nameAt, open - nameAt);
        // Starts after "  [" (open + 3) and stops before the closing "]" (hence the 4), so "  [21
        // 7D]" yields "21 7D".
        t.bytes = ParseHex(line.substr(open + 3, line.size() - open - 4));
        lines.push_back(std::move(t));
    }
    return lines;
}

// Lists only the directory's top level, matching names that begin with "tabsend-failure-" (rfind
// at position 0 is a prefix test).
std::vector<fs::path> FlightRecords(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind("tabsend-failure-", 0) == 0)
            found.push_back(e.path());
    }
    return found;
}

// What the tool must have seen of the frames the simulator logged. A request that comes again
// at once on the same line is a retry; the try before it failed: no reply, a damaged one, or
// (on a busy machine) one that came after the response timeout and was never taken in.
struct SimView {
    // The replies the tool should have accepted, in log order, to compare with the trace's "<-"
    // lines.
    std::vector<Bytes> repliesTaken;
    long exchanges = 0, retries = 0, timeouts = 0, damaged = 0;
};

SimView ViewOf(const std::vector<LogEntry>& entries) {
    SimView v;
    v.exchanges = static_cast<long>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LogEntry& e = entries[i];
        // A retry needs the same request bytes at the same baud and stop bits, so the connect
        // search moving to a new setting does not count as a retry.
        const bool retried = i + 1 < entries.size() && entries[i + 1].request == e.request &&
                             entries[i + 1].baud == e.baud && entries[i + 1].stopBits == e.stopBits;
        const bool damaged = e.faults == "corrupt";
        v.retries += retried;
        v.damaged += damaged;
        // A damaged reply is still taken (it shows in the trace with a bad CRC); a retried entry
        // whose reply was not damaged counts as a timeout. Example: entry 9 corrupt and entry 10
        // repeating it adds 1 to retries and damaged, 0 to timeouts, and keeps its reply.
        const bool timedOut = e.reply.empty() || (retried && !damaged);
        v.timeouts += timedOut;
        if (!timedOut) v.repliesTaken.push_back(e.reply);
    }
    return v;
}

TEST_F(ReportE2e, TraceShowsEveryFrameTheUnitSawInOrderWithItsName) {
    // Reply 9 comes back damaged and reply 14 is dropped, so both paths, a damaged reply and no
    // reply, appear in one run.
    Simulator& sim = StartSim({"--erase-ms", "30", "--corrupt-nth", "9", "--drop-nth", "14"});
    ASSERT_TRUE(sim.ok());
    auto args = DownloadArgs(sim.pty(), SmallSlots());
    const fs::path trace = Dir() / "run.trace";
    args.insert(args.end(), {"--trace", trace.string()});
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(sim.stop(), 0);

    const auto lines = ParseTrace(ReadFile(trace));
    std::vector<TraceLine> sent, received;
    for (const TraceLine& t : lines) {
        if (t.direction == "->") sent.push_back(t);
        if (t.direction == "<-") received.push_back(t);
    }
    const auto entries = sim.entries();
    // Each request the simulator logged appears once as a "->" line, in the same order.
    ASSERT_EQ(sent.size(), entries.size()) << ReadFile(trace) << sim.log();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(sent[i].bytes, entries[i].request) << "frame " << i << ": " << sent[i].name;
        // The unit's line: the baud rate it saw is the one the trace names.
        EXPECT_EQ(std::stoi(sent[i].settings), entries[i].baud) << "frame " << i;
    }
    const SimView view = ViewOf(entries);
    const std::vector<Bytes>& replies = view.repliesTaken;
    // The "<-" lines must match the replies ViewOf counts as taken, one for one and in order.
    ASSERT_EQ(received.size(), replies.size());
    for (std::size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(received[i].bytes, replies[i]);

    // The damaged reply (#9) and the lost one (#14) show, and each one's request goes again.
    const auto corrupt = std::count_if(received.begin(), received.end(),
                                       [](const TraceLine& t) { return t.crc == "bad"; });
    EXPECT_EQ(corrupt, 1);
    auto named = [&](const std::string& name) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const TraceLine& t) { return t.name == name; });
    };
    // The search's connect requests, first tries and retries at each setting.
    EXPECT_EQ(named("connect") + named("connect (retry 1)"),
              std::count_if(entries.begin(), entries.end(),
                            [](const LogEntry& e) { return e.kind == "connect"; }));
    EXPECT_EQ(named("erase slot 2"), 1);
    EXPECT_EQ(named("index entry, slot 1, string 3"), 1);
    EXPECT_EQ(named("complete signal, slot 3"), 1);
    EXPECT_EQ(named("read version of slot 2"), 1);
    EXPECT_EQ(named("disconnect"), 1);
    // Retries are counted from the names the trace gives them, then checked against the repeats
    // seen in the simulator log.
    const auto retries = std::count_if(lines.begin(), lines.end(), [](const TraceLine& t) {
        return t.name.find("(retry ") != std::string::npos;
    });
    EXPECT_EQ(retries, view.retries) << ReadFile(trace);
    const auto timeouts = std::count_if(lines.begin(), lines.end(),
                                        [](const TraceLine& t) { return t.direction == "--"; });
    EXPECT_EQ(timeouts, view.timeouts) << ReadFile(trace);
    // A run that succeeds, even through faults, leaves no flight record.
    EXPECT_TRUE(FlightRecords(Dir()).empty());
}

TEST_F(ReportE2e, AFailedDownloadLeavesItsLastFramesBesideTheTableAGoodOneDoesNot) {
    {
        // The good run comes first, in its own scope, so the check after the failure finds exactly
        // one record, the failure's own.
        Simulator& good = StartSim({"--erase-ms", "30"});
        ASSERT_TRUE(good.ok());
        const CliRun run = Cli(DownloadArgs(good.pty(), SmallSlots()));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(FlightRecords(Dir()).empty());
        EXPECT_FALSE(Contains(run.err, "send it to support")) << run.err;
    }
    // The simulator stops answering after 12 requests, so the download runs out of retries and
    // ends with status 6.
    Simulator& sim = StartSim({"--erase-ms", "30", "--stop-after", "12"});
    ASSERT_TRUE(sim.ok());
    const CliRun run = Cli(DownloadArgs(sim.pty(), SmallSlots()));
    EXPECT_EQ(run.status, 6) << run.out << run.err;
    const auto records = FlightRecords(Dir());
    ASSERT_EQ(records.size(), 1u) << run.err;
    EXPECT_TRUE(
        Contains(run.err, "The last frames before the failure are in " + records[0].string()))
        << run.err;
    const auto lines = ParseTrace(ReadFile(records[0]));
    // The record holds at least the 12 answered frames and no more than 500 lines.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_LE(lines.size(), 500u);
    // It ends with the tries that got no answer, then the disconnect.
    const auto timeouts = std::count_if(lines.end() - 14, lines.end(),
                                        [](const TraceLine& t) { return t.direction == "--"; });
    EXPECT_GE(timeouts, 6) << ReadFile(records[0]);
}

TEST_F(ReportE2e, JsonReportParsesAndAgreesWithTheSimulatorsCounts) {
    // Replies 7 and 20 are damaged and reply 11 is lost; slot 3 is preset out of service with
    // version 9 and gets no source below.
    Simulator& sim = StartSim({"--erase-ms", "30", "--corrupt-nth", "7,20", "--drop-nth", "11",
                               "--slot3", "out-of-service,2,9"});
    ASSERT_TRUE(sim.ok());
    auto args =
        DownloadArgs(sim.pty(), {Write("en.ini", GeneratedSource(4, 5, 40, 7, 1, "English", "3")),
                                 Write("de.ini", GeneratedSource(3, 5, 40, 8, 8, "German", "4"))});
    args.push_back("--json");
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(sim.stop(), 0);
    // Standard output holds the document alone; the progress went to standard error.
    const auto doc = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << run.out;
    EXPECT_TRUE(Contains(run.err, "Download complete!")) << run.err;
    EXPECT_EQ(doc["tool"], "tabsend-cli");
    EXPECT_EQ(doc["command"], "download");
    EXPECT_EQ(doc["exit_status"], 0);
    ASSERT_EQ(doc["units"].size(), 1u);
    const auto& u = doc["units"][0];

    // The JSON counts must equal those derived from the simulator's own log by the same rules as
    // the trace test.
    const SimView view = ViewOf(sim.entries());
    EXPECT_EQ(u["exchanges"], view.exchanges);
    EXPECT_EQ(u["damaged_replies"], view.damaged);
    EXPECT_EQ(u["timeouts"], view.timeouts);
    EXPECT_EQ(u["retries"], view.retries);
    EXPECT_GE(view.retries, 5);  // two damaged replies, a lost one, two in the connect search
    EXPECT_EQ(u["port"], sim.pty());
    EXPECT_EQ(u["setting"], "19200,e,8,1");
    EXPECT_EQ(u["result"], "done");
    EXPECT_EQ(u["message"], "Download complete!");
    EXPECT_EQ(u["line_baud"], 57600);
    // The share must lie strictly between 0 and 1.
    const double share = u["wire_rate_share"];
    EXPECT_GT(share, 0.0);
    EXPECT_LT(share, 1.0);
    EXPECT_EQ(u["slots_after"][0]["state"], "in operation");
    EXPECT_EQ(u["slots_after"][0]["language"], "English");
    EXPECT_EQ(u["slots_after"][1]["version"], "4");
    EXPECT_EQ(u["slots_after"][2]["state"], "out of operation");
    EXPECT_EQ(u["slots_after"][2]["version"], "9");
}

TEST_F(ReportE2e, UsbSerialThatNoAdapterHasFailsWithItsOwnMessage) {
    // No simulator is started; the port is chosen by serial number, and no adapter has this one.
    const CliRun run = Cli({"read", "--port", "usb:NOPE", "--json"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(Contains(run.err, "No serial adapter with the serial number NOPE")) << run.err;
    const auto doc = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << run.out;
    // Even with no port opened, the document holds one unit with the failure's status and no
    // exchanges.
    EXPECT_EQ(doc["units"][0]["exit_status"], 4);
    EXPECT_EQ(doc["units"][0]["result"], "failed");
    EXPECT_EQ(doc["units"][0]["exchanges"], 0);
}

TEST_F(ReportE2e, VersionAndHelpOfOneCommand) {
    const CliRun version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(Contains(version.out, "tabsend-cli 1.6.0 (build N")) << version.out;
    // Help for one command shows its own "--slot N" option, not the numbered "--slot1" form that
    // download uses.
    const CliRun help = Cli({"help", "toggle"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, "--slot N")) << help.out;
    EXPECT_FALSE(Contains(help.out, "--slot1")) << help.out;
}

}  // namespace
}  // namespace e2e
