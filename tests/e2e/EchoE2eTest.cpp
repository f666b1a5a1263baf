// A line that echoes every request (a two-wire RS-485 adapter without echo suppression),
// simulated by dexio-sim --echo over a real pseudo-terminal: the connect finds the echo and
// the download lands byte for byte; --echo forces the mode, --no-echo forbids it.

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"

namespace e2e {
namespace {

using EchoE2e = E2eTest;

constexpr const char* kEchoText = "Line echo detected!";

long CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

TEST_F(EchoE2e, TheConnectFindsTheEchoAndTheDownloadLandsByteForByte) {
    Simulator& sim = StartSim({"--echo", "--settings", "19200,n,8,2", "--erase-ms", "30"});
    ASSERT_TRUE(sim.ok());
    // Long bitmaps: head and packages of 255 bytes, each heard back before its reply.
    const std::vector<fs::path> sources{
        Write("english.ini", GeneratedSource(20, 200, 600, 31, 1, "English", "4")),
        Write("german.ini", GeneratedSource(8, 1, 300, 32, 8, "German", "5")), fs::path()};

    const CliRun download = Cli(DownloadArgs(sim.pty(), sources));
    ASSERT_EQ(download.status, 0) << download.out << download.err;
    EXPECT_TRUE(Contains(download.out, "Download complete!")) << download.out;
    const auto lines = OutputLines(download.out);
    EXPECT_EQ(CountLines(lines, kEchoText), 1) << download.out;
    auto rows = LastSlotTable(download.out);
    ASSERT_EQ(rows.size(), 3u) << download.out;
    EXPECT_EQ(rows[0].state, "in operation");
    EXPECT_EQ(rows[0].language, "English");
    EXPECT_EQ(rows[1].version, "5");

    // The mode forced: toggle and read back.
    const CliRun toggle =
        Cli({"toggle", "--port", sim.pty(), "--slot", "2", "--echo", "--table", Table().string()});
    ASSERT_EQ(toggle.status, 0) << toggle.out << toggle.err;
    EXPECT_EQ(CountLines(OutputLines(toggle.out), kEchoText), 0) << toggle.out;
    rows = LastSlotTable(toggle.out);
    ASSERT_EQ(rows.size(), 3u) << toggle.out;
    EXPECT_EQ(rows[1].state, "out of operation");
    EXPECT_EQ(rows[1].language, "German");

    ASSERT_EQ(sim.stop(), 0);
    EXPECT_TRUE(MemoryHoldsSources(sim.memory(), sim.indexText(), Table(), sources));
    // The stages go through at their first try: an echo taken for a reply would fail every
    // try and send each request again. A busy machine may make a reply late now and then.
    const auto accepted = sim.accepted();
    std::size_t repeated = 0;
    for (std::size_t i = 1; i < accepted.size(); ++i)
        repeated += accepted[i].request == accepted[i - 1].request ? 1 : 0;
    EXPECT_LT(repeated * 10, accepted.size()) << repeated << " of " << accepted.size();
}

TEST_F(EchoE2e, WithTheModeForbiddenTheConnectFailsAsWithoutIt) {
    Simulator& sim = StartSim({"--echo", "--settings", "19200,e,8,1"});
    ASSERT_TRUE(sim.ok());
    const CliRun read = Cli({"read", "--port", sim.pty(), "--no-echo"});
    EXPECT_EQ(read.status, 5) << read.out << read.err;
    EXPECT_TRUE(Contains(read.out + read.err, "Can not establish the connection!")) << read.out;
    EXPECT_EQ(CountLines(OutputLines(read.out), kEchoText), 0);
}

}  // namespace
}  // namespace e2e
