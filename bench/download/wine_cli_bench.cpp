// wine_cli_bench: the same paced download through tabsend-cli.exe (the Windows build, under
// Wine, through its COM1) and through the Linux tabsend-cli, each against a fresh dexio-sim on
// a pseudo-terminal. Prints the wall time of each, their ratio, and the CPU the Windows program
// used (its own, and the wineserver's share of the run) as a share of one core.
//
//   wine_cli_bench [--strings N] [--runs R]      (needs TABSEND_WIN_BUILD, see WineRig.h)
//
// The machine's load is printed along, since other work on it lengthens both runs.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchProcess.h"
#include "tests/wine/WineRig.h"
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
using tabsend::bench::spawn;
using winetest::WineRig;

// serverCpu is set only for Wine runs, and only when the wineserver was found both before and
// after the program ran.
struct Run {
    int status = -1;
    double wall = 0;
    double cpu = 0;
    std::optional<double> serverCpu;
};

// Every call starts its own simulator with the settings 19200,e,8,1; when no pty name appears
// within 10 s, the default Run (status -1) is returned.
Run download(const fs::path& dir, const std::string& tag, const std::vector<std::string>& cli,
             const WineRig* rig) {
    Run run;
    const pid_t sim = spawn({DEXIO_SIM_PATH, "--settings", "19200,e,8,1"}, dir / (tag + ".sim"),
                            dir / (tag + ".sim.err"));
    const std::string pty =
        tabsend::bench::waitForFirstLine(dir / (tag + ".sim"), std::chrono::seconds(10));
    if (pty.empty()) return run;
    // Under Wine, the program's COM1 is pointed at this simulator's pty; the result of pointCom1At
    // is not checked here.
    if (rig != nullptr) rig->pointCom1At(pty);
    std::vector<std::string> argv = cli;
    // The "@port" placeholder becomes COM1 under Wine and the pty path for the Linux program.
    for (auto& a : argv)
        if (a == "@port") a = rig != nullptr ? "COM1" : pty;
    // The server is sampled before the start and after the end, and the difference is the run's
    // share; if either sample is missing, serverCpu stays empty.
    const auto server0 =
        rig != nullptr ? tabsend::bench::wineserverCpu(rig->prefix()) : std::nullopt;
    const auto start = Clock::now();
    const pid_t pid = spawn(argv, dir / (tag + ".out"), dir / (tag + ".err"));
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // The wall time includes Wine's start-up, because it runs from before the spawn until the
    // reap.
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = cpuOf(usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (rig != nullptr) {
        const auto server1 = tabsend::bench::wineserverCpu(rig->prefix());
        if (server0 && server1) run.serverCpu = *server1 - *server0;
    }
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    // The simulator was stopped and reaped just above, so the next call starts with a fresh one.
    return run;
}

// One-minute load average, or -1 when getloadavg fails.
double loadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int strings = 800;
    int runs = 1;
    // Arguments are read in name/value pairs; unknown names and a trailing lone argument are
    // ignored without any message.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--strings") strings = std::atoi(argv[i + 1]);
        if (a == "--runs") runs = std::atoi(argv[i + 1]);
    }
    std::string why;
    // When the rig is unusable, get leaves the reason in why and the bench exits 2.
    WineRig* rig = WineRig::get(&why);
    if (rig == nullptr) {
        std::fprintf(stderr, "wine_cli_bench: %s\n", why.c_str());
        return 2;
    }
    // The folder is named by the pid, and create_directories reuses it if it already exists.
    const fs::path dir =
        fs::temp_directory_path() / ("wine-cli-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    tabsend::langgen::Options g;
    g.strings = strings;
    g.minLen = 30;
    g.maxLen = 600;
    // The fixed seed makes every invocation generate the same source.
    g.seed = 1;
    const fs::path source = dir / "english.ini";
    std::ofstream(source, std::ios::binary) << tabsend::langgen::GenerateLanguageSource(g);

    // The Linux and Windows programs write separate table files, so neither run reads the other's
    // output.
    const std::vector<std::string> linuxCli{TABSEND_CLI_PATH, "download",
                                            "--port",         "@port",
                                            "--table",        (dir / "linux.ini").string(),
                                            "--slot1",        source.string()};
    // rig->command builds the line that runs the .exe in the rig's prefix; the file paths are
    // converted with windowsPath so the Windows program can open them.
    const std::vector<std::string> windowsCli = rig->command(
        rig->winBuild() / "tools/cli/tabsend-cli.exe",
        {"download", "--port", "@port", "--table", WineRig::windowsPath(dir / "windows.ini"),
         "--slot1", WineRig::windowsPath(source)});

    std::printf("paced download of %d strings (30..600 bytes) to dexio-sim; load %.2f at start\n",
                strings, loadAverage());
    std::printf("%-4s %-22s %8s %8s %10s %12s %6s\n", "run", "program", "wall s", "CPU s",
                "CPU share", "+wineserver", "exit");
    int failed = 0;
    // Each round runs Linux and then Wine, and the linuxN/wineN tags keep every run's files apart.
    for (int r = 1; r <= runs; ++r) {
        const Run onLinux = download(dir, "linux" + std::to_string(r), linuxCli, nullptr);
        const Run onWine = download(dir, "wine" + std::to_string(r), windowsCli, rig);
        std::printf("%-4d %-22s %8.2f %8.2f %9.1f%% %12s %6d\n", r, "tabsend-cli (Linux)",
                    onLinux.wall, onLinux.cpu, 100 * onLinux.cpu / onLinux.wall, "",
                    onLinux.status);
        // Shows "?" when the server share is unknown; otherwise program plus server CPU over wall
        // time, for example (0.4 + 0.2) / 12 s gives 5.0%.
        char server[32] = "?";
        if (onWine.serverCpu)
            std::snprintf(server, sizeof server, "%.1f%%",
                          100 * (onWine.cpu + *onWine.serverCpu) / onWine.wall);
        std::printf("%-4d %-22s %8.2f %8.2f %9.1f%% %12s %6d\n", r, "tabsend-cli.exe (Wine)",
                    onWine.wall, onWine.cpu, 100 * onWine.cpu / onWine.wall, server, onWine.status);
        std::printf(
            "%-4d wall-time ratio Wine/Linux %.3f (target <= 1.05); Windows program "
            "%.1f%% of a core (target <= 10%%)\n",
            r, onWine.wall / onLinux.wall, 100 * onWine.cpu / onWine.wall);
        // Any nonzero exit makes the bench return 1, but all the runs still go ahead.
        if (onLinux.status != 0 || onWine.status != 0) failed = 1;
    }
    std::printf("load %.2f at the end\n", loadAverage());
    // Unlike the fleet bench, the folder is removed even after a failure, using the overload that
    // throws on error.
    fs::remove_all(dir);
    return failed;
}
