// wine_window_bench: the download driven through the Win32 main window of Tabsend.exe (the
// Windows build's Normal/Tabsend.exe under Wine, scripted with TABSEND_AUTOMATE: "Done",
// Select1 with the source file, Compile, Connect, Download, quit) beside tabsend-cli.exe
// downloading the same table, each against a fresh dexio-sim on a pseudo-terminal through
// Wine's COM1. Prints for each the download's wall time (from the unit's first device
// identification request to its complete signal, on the simulator's clock), the ratio of the
// two, and the CPU the program used during the download as a share of one core, alone and
// with the wineserver's share.
//
//   wine_window_bench [--strings N] [--runs R] [--exe PATH]
//
// Needs TABSEND_WIN_BUILD (see tests/wine/WineRig.h) and a display for the window (run it
// under xvfb-run -a). The machine's load is printed along, since other work on it lengthens
// both runs. Whether the progress bar repainted at every step cannot be seen from outside the
// program: it is not measured here.

#include <signal.h>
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

#ifndef DEXIO_SIM_PATH
#error "DEXIO_SIM_PATH must name the built dexio-sim program"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tabsend::bench::cpuOf;
using tabsend::bench::cpuSeconds;
using tabsend::bench::readFile;
using tabsend::bench::spawn;
using winetest::WineRig;

// A point of the download as the bench saw it: when, the program's CPU so far and the
// wineserver's, and the simulator's own time stamp of the exchange (ms).
struct Mark {
    bool seen = false;
    Clock::time_point at;
    double cpu = 0;
    std::optional<double> serverCpu;
    double simMs = 0;
};

struct Run {
    int status = -1;
    double totalWall = 0;  // the whole program run
    double totalCpu = 0;
    Mark first;  // the first device identification request
    Mark last;   // the last complete signal
    std::string err;

    bool measured() const { return first.seen && last.seen && last.simMs > first.simMs; }
    double wall() const { return (last.simMs - first.simMs) / 1000.0; }
    double cpuShare() const {
        const double s = std::chrono::duration<double>(last.at - first.at).count();
        return s > 0 ? (last.cpu - first.cpu) / s : 0;
    }
    std::optional<double> withServerShare() const {
        if (!first.serverCpu || !last.serverCpu) return std::nullopt;
        const double s = std::chrono::duration<double>(last.at - first.at).count();
        return s > 0 ? (last.cpu - first.cpu + *last.serverCpu - *first.serverCpu) / s : 0;
    }
};

// Runs `argv` (in `cwd`) against a fresh simulator and follows the simulator's log while it
// runs: the first device identification and the last complete signal are marked with the
// program's and the wineserver's CPU at that moment.
Run download(const fs::path& dir, const std::string& tag, const std::vector<std::string>& argv,
             const fs::path& cwd, const WineRig& rig) {
    Run run;
    const fs::path simLog = dir / (tag + ".simlog");
    const pid_t sim =
        spawn({DEXIO_SIM_PATH, "--settings", "19200,e,8,1", "--log"}, dir / (tag + ".sim"), simLog);
    const std::string pty =
        tabsend::bench::waitForFirstLine(dir / (tag + ".sim"), std::chrono::seconds(10));
    if (pty.empty() || !rig.pointCom1At(pty)) {
        ::kill(sim, SIGTERM);
        ::waitpid(sim, nullptr, 0);
        return run;
    }
    const fs::path home = fs::current_path();
    fs::current_path(cwd);
    const auto start = Clock::now();
    const pid_t pid = spawn(argv, dir / (tag + ".out"), dir / (tag + ".err"));
    fs::current_path(home);

    std::ifstream log;
    std::string partial;
    int status = 0;
    rusage usage{};
    auto mark = [&](Mark& m, const std::string& line) {
        m.seen = true;
        m.at = Clock::now();
        m.cpu = cpuSeconds(pid);
        m.serverCpu = tabsend::bench::wineserverCpu(rig.prefix());
        m.simMs = std::atof(line.c_str());
    };
    for (;;) {
        if (!log.is_open()) log.open(simLog);
        if (log.is_open()) {
            log.clear();
            char buf[8192];
            while (log.read(buf, sizeof buf) || log.gcount() > 0) {
                partial.append(buf, static_cast<size_t>(log.gcount()));
                if (log.eof()) break;
            }
            size_t nl;
            while ((nl = partial.find('\n')) != std::string::npos) {
                const std::string line = partial.substr(0, nl);
                partial.erase(0, nl + 1);
                if (!run.first.seen && line.find(" device-id <- ") != std::string::npos)
                    mark(run.first, line);
                if (run.first.seen && line.find(" complete <- ") != std::string::npos &&
                    line.find(" -> ") != std::string::npos)
                    mark(run.last, line);
            }
        }
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.totalWall = std::chrono::duration<double>(Clock::now() - start).count();
    run.totalCpu = cpuOf(usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = readFile(dir / (tag + ".err"));
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    return run;
}

double loadAverage() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

void print(int r, const char* program, const Run& run) {
    char server[32] = "?";
    if (const auto s = run.withServerShare())
        std::snprintf(server, sizeof server, "%.1f%%", 100 * *s);
    if (!run.measured()) {
        std::printf("%-4d %-24s %8s %10s %12s %8.2f %6d  (download not seen in the unit's log)\n",
                    r, program, "-", "-", "-", run.totalWall, run.status);
        return;
    }
    std::printf("%-4d %-24s %8.2f %9.1f%% %12s %8.2f %6d\n", r, program, run.wall(),
                100 * run.cpuShare(), server, run.totalWall, run.status);
}

}  // namespace

int main(int argc, char** argv) {
    int strings = 800;
    int runs = 1;
    std::string exe;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--strings" && i + 1 < argc) {
            strings = std::atoi(argv[++i]);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--exe" && i + 1 < argc) {
            exe = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: wine_window_bench [--strings N] [--runs R] [--exe PATH]\n");
            return 2;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "wine_window_bench: no display (run it under xvfb-run -a)\n");
        return 2;
    }
    std::string why;
    WineRig* rig = WineRig::get(&why);
    if (rig == nullptr) {
        std::fprintf(stderr, "wine_window_bench: %s\n", why.c_str());
        return 2;
    }
    const fs::path tabsendExe =
        exe.empty() ? rig->winBuild() / "Normal" / "Tabsend.exe" : fs::path(exe);
    if (!fs::is_regular_file(tabsendExe)) {
        std::fprintf(stderr, "wine_window_bench: no %s (build the Windows Tabsend.exe)\n",
                     tabsendExe.c_str());
        return 2;
    }
    // Wine draws the frames itself: without a window manager every window that hides would
    // otherwise cost about 2 s.
    std::system(
        "wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f "
        ">/dev/null 2>&1");

    const fs::path dir =
        fs::temp_directory_path() / ("wine-window-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    tabsend::langgen::Options g;
    g.strings = strings;
    g.minLen = 30;
    g.maxLen = 600;
    g.seed = 1;
    const fs::path source = dir / "english.ini";
    std::ofstream(source, std::ios::binary) << tabsend::langgen::GenerateLanguageSource(g);

    // The program in a folder of its own: it writes LanTable.ini beside itself, and starts
    // only where a LanTable.ini is in its working folder.
    const fs::path appDir = dir / "Normal";
    fs::create_directories(appDir);
    fs::copy_file(tabsendExe, appDir / "Tabsend.exe", fs::copy_options::overwrite_existing);
    std::ofstream(appDir / "LanTable.ini").flush();
    const std::vector<std::string> window = rig->command(appDir / "Tabsend.exe", {});
    const std::string script =
        "Command1;Select1=" + WineRig::windowsPath(source) + ";Setbtn;PortOpenbtn;Downloadbtn;quit";
    const std::vector<std::string> cli = rig->command(
        rig->winBuild() / "tools/cli/tabsend-cli.exe",
        {"download", "--port", "COM1", "--table", WineRig::windowsPath(dir / "cli.ini"), "--slot1",
         WineRig::windowsPath(source)});

    std::printf(
        "download of %d strings (30..600 bytes, seed 1) to dexio-sim through Wine's COM1; "
        "load %.2f at start\n",
        strings, loadAverage());
    std::printf("%-4s %-24s %8s %10s %12s %8s %6s\n", "run", "program", "wall s", "CPU share",
                "+wineserver", "total s", "exit");
    int failed = 0;
    for (int r = 1; r <= runs; ++r) {
        ::setenv("TABSEND_AUTOMATE", script.c_str(), 1);
        const Run onWindow = download(dir, "window" + std::to_string(r), window, appDir, *rig);
        ::unsetenv("TABSEND_AUTOMATE");
        const Run onCli = download(dir, "cli" + std::to_string(r), cli, dir, *rig);
        print(r, "Tabsend.exe (window)", onWindow);
        print(r, "tabsend-cli.exe", onCli);
        const bool complete = onWindow.err.find("message: Download complete!") != std::string::npos;
        if (onWindow.measured() && onCli.measured()) {
            std::printf(
                "%-4d wall-time ratio window/cli %.3f (target <= 1.05); Tabsend.exe %.1f%% of a "
                "core during the download (target <= 10%%)\n",
                r, onWindow.wall() / onCli.wall(), 100 * onWindow.cpuShare());
        }
        if (!complete) {
            std::printf("%-4d Tabsend.exe did not report \"Download complete!\"; its messages:\n%s",
                        r, onWindow.err.c_str());
        }
        if (onWindow.status != 0 || onCli.status != 0 || !complete) failed = 1;
    }
    std::printf("load %.2f at the end\n", loadAverage());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return failed;
}
