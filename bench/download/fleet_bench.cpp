// fleet_bench: one download job over several simulated units against the same download on
// one unit. Prints the wall time of each, their ratio and the CPU time of the whole job (the
// job and its unit processes) and of the simulators.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchProcess.h"
#include "tools/langgen/LangGen.h"

#ifndef TABSEND_CLI_PATH
#error "TABSEND_CLI_PATH must name the built tabsend-cli program"
#endif
#ifndef DEXIO_SIM_PATH
#error "DEXIO_SIM_PATH must name the built dexio-sim program"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tabsend::bench::cpuOf;
using tabsend::bench::readFile;
using tabsend::bench::spawn;

// Printed to standard output for --help and to standard error when an option is unknown or comes
// without a value.
const char* kUsage = R"(usage: fleet_bench [--units N] [--strings S] [--erase-ms MS]

Downloads slot 1 (English, S random bitmaps of 30..600 bytes, default 300) with tabsend-cli to
one dexio-sim, then in one job to N of them at once (default 4), replies paced at the line
rate, and prints both wall times, their ratio and the job's CPU time.
)";

// Outcome of one tool run; status is the exit code, or 128 plus the signal number when a signal
// ended it.
struct Run {
    int status = -1;
    double seconds = 0;
    double cpu = 0;  // the tool and every unit process it waited for
};

// Times from just before the spawn until wait4 has reaped the tool, so the wall time includes the
// tool's start-up; output goes to dir/name.out and dir/name.err.
Run runCli(const std::vector<std::string>& argv, const fs::path& dir, const std::string& name) {
    Run r;
    const auto start = Clock::now();
    const pid_t pid = spawn(argv, dir / (name + ".out"), dir / (name + ".err"));
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // For example, exit(3) gives 3, and a SIGKILL (9) gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.cpu = cpuOf(ru);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int units = 4;
    int strings = 300;
    int eraseMs = 100;
    // --help is checked before the value test, so it also works as the last argument; any other
    // last argument without a value ends with usage and exit 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        if (a == "--units") {
            // atoi gives 0 for text that is not a number, and the clamp below then turns that 0
            // into 2.
            units = std::atoi(argv[++i]);
        } else if (a == "--strings") {
            strings = std::atoi(argv[++i]);
        } else if (a == "--erase-ms") {
            eraseMs = std::atoi(argv[++i]);
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // The job run needs two or more ports to be a fleet at all, so smaller values become 2.
    if (units < 2) units = 2;
    ::signal(SIGPIPE, SIG_IGN);

    // mkdtemp rewrites the six X's inside the string's own buffer, which is why the path is built
    // from pattern afterwards; on failure the bench exits 1 without a message.
    std::string pattern = (fs::temp_directory_path() / "fleet-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    const fs::path source = dir / "english.ini";
    {
        // The same generated source goes to both runs, so they download identical content.
        tabsend::langgen::Options g;
        g.strings = strings;
        g.minLen = 30;
        g.maxLen = 600;
        std::ofstream(source, std::ios::binary) << tabsend::langgen::GenerateLanguageSource(g);
    }

    std::vector<pid_t> sims;
    std::vector<std::string> ptys;
    // Each simulator prints its pseudo-terminal's name as its first output line; the file is
    // polled up to 1000 times at 5 ms, about 5 s per unit.
    for (int u = 0; u < units; ++u) {
        const std::string n = "sim" + std::to_string(u + 1);
        sims.push_back(spawn({DEXIO_SIM_PATH, "--erase-ms", std::to_string(eraseMs)},
                             dir / (n + ".out"), dir / (n + ".err")));
        std::string pty;
        for (int i = 0; i < 1000 && pty.empty(); ++i) {
            const std::string out = readFile(dir / (n + ".out"));
            // Only text ending in a newline counts, so a half-written name keeps the loop polling.
            if (const auto nl = out.find('\n'); nl != std::string::npos) pty = out.substr(0, nl);
            if (pty.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The failed simulator is already in sims, so it is killed along with all the ones started
        // before it; the work folder is left in place.
        if (pty.empty()) {
            std::fprintf(stderr, "fleet_bench: a simulator did not start\n");
            for (pid_t p : sims) ::kill(p, SIGKILL);
            return 1;
        }
        ptys.push_back(pty);
    }

    // Both runs are given the same table path and the same source.
    const std::vector<std::string> common{"--table", (dir / "LanTable.ini").string(), "--slot1",
                                          source.string()};
    // The single run uses the first simulator, and the job run uses it again together with the
    // others.
    std::vector<std::string> one{TABSEND_CLI_PATH, "download", "--port", ptys[0]};
    one.insert(one.end(), common.begin(), common.end());
    const Run single = runCli(one, dir, "one");

    std::vector<std::string> job{TABSEND_CLI_PATH, "download"};
    // One --port pair per simulator, in start order.
    for (const std::string& p : ptys) job.insert(job.end(), {"--port", p});
    job.insert(job.end(), common.begin(), common.end());
    const Run fleet = runCli(job, dir, "job");

    // The simulators are stopped only after both runs, so simCpu covers both; wait4 reaps each one
    // and returns its usage.
    double simCpu = 0;
    for (pid_t p : sims) {
        ::kill(p, SIGTERM);
        rusage ru{};
        ::wait4(p, nullptr, 0, &ru);
        simCpu += cpuOf(ru);
    }

    std::printf("fleet_bench: slot 1, %d strings of 30..600 bytes, erase %d ms, paced replies\n",
                strings, eraseMs);
    std::printf("  one unit                 %8.2f s   exit %d   CPU %.3f s\n", single.seconds,
                single.status, single.cpu);
    // For example, 0.9 s of CPU over 12 s of wall time prints 7.5 %; a zero wall time prints 0.
    std::printf(
        "  %d units in one job       %8.2f s   exit %d   CPU %.3f s (job and units), "
        "%.1f %% of one core\n",
        units, fleet.seconds, fleet.status, fleet.cpu,
        fleet.seconds > 0 ? 100.0 * fleet.cpu / fleet.seconds : 0.0);
    // For example, a 11.5 s job against a 10 s single run gives 1.150, which is within the target.
    std::printf("  job / one                %8.3f   (target <= 1.15)\n",
                single.seconds > 0 ? fleet.seconds / single.seconds : 0.0);
    std::printf("  simulators, both runs    CPU %.3f s\n", simCpu);
    // The .out and .err files of a failed run stay in the kept folder for inspection.
    if (single.status != 0 || fleet.status != 0) {
        std::printf("work folder kept: %s\n", dir.c_str());
        return 1;
    }
    // The error_code overload keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
