// A job over several ports: three simulated units on three pseudo-terminals loaded at once,
// one of them failing by a seeded fault; and Ctrl-C in the middle of a three-unit job.

#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/E2eSupport.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using FleetE2e = E2eTest;

struct SummaryRow {
    std::string port, result;
    long exchanges = -1, retries = -1, timeouts = -1, damaged = -1;
};

// The rows of the summary table, found by the ports named.
std::vector<SummaryRow> Summary(const std::string& out, const std::vector<std::string>& ports) {
    std::vector<SummaryRow> rows;
    std::istringstream in(out.substr(out.rfind("\nPort ") + 1));
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        std::istringstream f(line);
        SummaryRow r;
        f >> r.port >> r.result;
        if (std::find(ports.begin(), ports.end(), r.port) == ports.end()) continue;
        std::string next, time;
        f >> next;
        if (next.front() == '(') {  // "failed (6)"
            r.result += " " + next;
            f >> time;
        }
        f >> r.exchanges >> r.retries >> r.timeouts >> r.damaged;
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> FleetArgs(const std::string& command,
                                   const std::vector<std::string>& ports) {
    std::vector<std::string> args{command};
    for (const std::string& p : ports) args.insert(args.end(), {"--port", p});
    return args;
}

TEST_F(FleetE2e, ThreeUnitsAtOnceTheSecondFailingByASeededFault) {
    const std::vector<fs::path> sources = SmallSlots();
    Simulator& a = StartSim({"--erase-ms", "30", "--seed", "5", "--corrupt-nth", "10"});
    // The second unit falls silent during the index entries.
    Simulator& b = StartSim({"--erase-ms", "30", "--stop-after", "20"});
    Simulator& c = StartSim({"--erase-ms", "30", "--seed", "7", "--drop-nth", "15"});
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    const std::vector<std::string> ports{a.pty(), b.pty(), c.pty()};

    auto args = FleetArgs("download", ports);
    args.insert(args.end(), {"--table", Table().string()});
    for (std::size_t n = 0; n < sources.size(); ++n) {
        args.insert(args.end(), {"--slot" + std::to_string(n + 1), sources[n].string()});
    }
    const auto started = Clock::now();
    const CliRun run = Cli(args);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(run.status, 6) << run.out << run.err;  // the failing unit's status

    // The table was compiled once, by the job, before the units started.
    const auto compiled = [&] {
        std::size_t n = 0;
        for (std::size_t at = 0;
             (at = run.out.find("Create Language 1 Index table", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }();
    EXPECT_EQ(compiled, 1u) << run.out;
    EXPECT_LT(run.out.find("Set complete!"), run.out.find("[" + a.pty() + "] ")) << run.out;

    // A log: plain lines prefixed with the unit's port.
    for (const std::string& p : ports) {
        EXPECT_TRUE(Contains(run.out, "[" + p + "] ")) << run.out;
    }
    EXPECT_TRUE(Contains(run.out, "[" + a.pty() + "] Download complete!")) << run.out;
    EXPECT_TRUE(Contains(run.out, "[" + b.pty() + "] Communication timeout!")) << run.out;

    const auto rows = Summary(run.out, ports);
    ASSERT_EQ(rows.size(), 3u) << run.out;
    EXPECT_EQ(rows[0].port, a.pty());
    EXPECT_EQ(rows[0].result, "done");
    EXPECT_EQ(rows[1].result, "failed (6)");
    EXPECT_EQ(rows[2].result, "done");
    EXPECT_TRUE(Contains(run.out, b.pty() + ": failed, exit status 6: Communication timeout!"))
        << run.out;
    // Each row's counts are its own unit's.
    std::vector<Simulator*> sims{&a, &b, &c};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(rows[i].exchanges, 1) << ports[i];
        EXPECT_EQ(static_cast<std::size_t>(rows[i].exchanges), sims[i]->entries().size())
            << ports[i] << "\n"
            << sims[i]->log();
    }
    EXPECT_EQ(rows[0].damaged, 1);
    EXPECT_EQ(rows[2].damaged, 0);
    EXPECT_GE(rows[1].timeouts, 6);

    for (Simulator* s : sims) EXPECT_TRUE(s->waitUntilLineReleased(std::chrono::seconds(3)));
    ASSERT_EQ(a.stop(), 0);
    ASSERT_EQ(b.stop(), 0);
    ASSERT_EQ(c.stop(), 0);
    // The two good units hold the sources byte for byte.
    EXPECT_TRUE(MemoryHoldsSources(a.memory(), a.indexText(), Table(), sources));
    EXPECT_TRUE(MemoryHoldsSources(c.memory(), c.indexText(), Table(), sources));
    EXPECT_TRUE(Contains(b.indexText(), "completes 0")) << b.indexText();
    // The failed unit left its last frames, named after its port.
    bool record = false;
    for (const auto& e : fs::directory_iterator(Dir())) {
        const std::string name = e.path().filename().string();
        record |= name.rfind("tabsend-failure-", 0) == 0 &&
                  Contains(name, b.pty().substr(b.pty().rfind('/') + 1));
    }
    EXPECT_TRUE(record);
    RecordProperty("fleet_seconds", std::to_string(seconds));
}

TEST_F(FleetE2e, JsonOfAJobHasOneUnitPerPortInOrder) {
    Simulator& a = StartSim({});
    Simulator& b = StartSim({"--slot2", "out-of-service,8,4"});
    ASSERT_TRUE(a.ok() && b.ok());
    auto args = FleetArgs("read", {a.pty(), b.pty()});
    args.push_back("--json");
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << run.out;
    ASSERT_EQ(doc["units"].size(), 2u);
    EXPECT_EQ(doc["command"], "read");
    EXPECT_EQ(doc["units"][0]["port"], a.pty());
    EXPECT_EQ(doc["units"][1]["port"], b.pty());
    EXPECT_EQ(doc["units"][1]["slots_after"][1]["state"], "out of operation");
    EXPECT_EQ(doc["units"][0]["exchanges"], a.entries().size());
    // The summary went to standard error with the progress.
    EXPECT_TRUE(Contains(run.err, "Port ")) << run.err;
}

TEST_F(FleetE2e, CtrlCStopsEveryUnitAndSaysWhatWasCutOff) {
    // A unit left running after the job would come to this process and show below.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::vector<fs::path> sources{
        Write("en.ini", GeneratedSource(60, 20, 300, 41, 1, "English", "1"))};
    Simulator& a = StartSim({"--erase-ms", "30"});
    Simulator& b = StartSim({"--erase-ms", "30"});
    Simulator& c = StartSim({"--erase-ms", "30"});
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    const std::vector<std::string> ports{a.pty(), b.pty(), c.pty()};
    auto args = FleetArgs("download", ports);
    args.insert(args.end(), {"--table", Table().string(), "--slot1", sources[0].string()});
    std::vector<std::string> argv{CliProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    Process cli(argv, Dir() / "cli.out", Dir() / "cli.err");
    ASSERT_TRUE(cli.started());

    // Wait until every unit is in its bitmaps.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    auto inBitmaps = [&] {
        const std::string out = ReadFile(Dir() / "cli.out");
        for (const std::string& p : ports) {
            if (!Contains(out, "[" + p + "] ") ||
                out.find("bitmap data", out.find("[" + p + "] ")) == std::string::npos)
                return false;
        }
        return true;
    };
    bool ready = false;
    while (!ready && Clock::now() < deadline && !cli.wait(Millis(0))) {
        ready = inBitmaps();
        if (!ready) std::this_thread::sleep_for(Millis(10));
    }
    ASSERT_TRUE(ready) << ReadFile(Dir() / "cli.out");

    cli.signal(SIGINT);  // the job alone, as a signal from outside would
    const auto status = cli.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "still running 10 s after Ctrl-C";
    EXPECT_EQ(*status, 130);
    const std::string out = ReadFile(Dir() / "cli.out");
    const auto rows = Summary(out, ports);
    ASSERT_EQ(rows.size(), 3u) << out;
    for (const SummaryRow& r : rows) EXPECT_EQ(r.result, "interrupted") << r.port;
    for (const std::string& p : ports) {
        EXPECT_TRUE(Contains(out, p + ": interrupted, exit status 130: Interrupted: the port is "
                                      "closed. A download that was cut off"))
            << out;
    }
    // No unit outlives the job: the children left are the three simulators.
    EXPECT_EQ(LiveChildren().size(), 3u);
    for (Simulator* s : {&a, &b, &c}) {
        EXPECT_TRUE(s->waitUntilLineReleased(std::chrono::seconds(3))) << s->log();
        ASSERT_EQ(s->stop(), 0);
        EXPECT_TRUE(Contains(s->indexText(), "completes 0")) << s->indexText();
    }
}

}  // namespace
}  // namespace e2e
