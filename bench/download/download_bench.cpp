// download_bench: one slot of N strings downloaded by tabsend-cli to dexio-sim over a
// pseudo-terminal, normal and with --fast, at several USB adapter latencies. Prints a table:
// completes, retries, wall time, the share of the wire floor, the ratio to the receive
// rule's model of a real line, and the tool's CPU share; --detail adds the full report of
// each run (phases, floors, per-kind periods).
//
// The simulator paces both directions: it takes a request only when its bytes would have
// arrived on a real line and sends each reply byte at the line's character rate (11 bits
// per byte), so the wall time is that of a real 57600 line. With a latency it releases the
// reply bytes in batches, as a USB serial adapter hands them to the computer.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchProcess.h"
#include "langfiles/IniFile.h"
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
using tabsend::bench::cpuSeconds;
using tabsend::bench::readFile;
using tabsend::bench::spawn;

// The line rate of the download phase, which wireMs divides by; one byte costs 11 × 1000 / 57600 ≈
// 0.191 ms on the wire.
constexpr double kDownloadBaud = 57600;
constexpr double kBitsPerChar = 11;  // start, 8 data, parity, stop
constexpr double kSilenceMs = 20;    // 2 ticks of 10 ms end a reply
// The tick of the receive-rule model in floorsOf: a reply is taken on the second tick after its
// last byte, so the modelled silence lies between 10 and 20 ms rather than a flat kSilenceMs.
constexpr double kTickMs = 10;

// Settings for one bench invocation, filled by parseArgs and read by main and runOnce; when an
// optional is left unset, no flag goes to the simulator, and the figures then assume 2 ms
// turnaround and 1500 ms erase.
struct Options {
    int strings = 800;
    int minLen = 30;
    int maxLen = 600;
    std::uint64_t seed = 1;
    std::string settings = "19200,e,8,1";  // where the unit answers the connect request
    std::optional<int> eraseMs;            // the simulator's default when not given
    std::optional<int> turnaroundMs;
    bool keep = false;
    std::vector<int> latencies{0, 4, 16};  // USB adapter latency of each run, ms
    std::vector<bool> modes{false, true};  // without and with --fast
    bool detail = false;
    std::string cli = TABSEND_CLI_PATH;
    std::string sim = DEXIO_SIM_PATH;
    std::vector<std::string> cliArgs;  // --cli-arg: more arguments for the tool (e.g. --trace F)
};

// Printed by --help, and after the error message for an unknown option.
const char* kUsage =
    R"(usage: download_bench [--strings N] [--min-len A] [--max-len B] [--seed S]
                      [--settings S] [--erase-ms MS] [--turnaround-ms MS] [--keep]
                      [--latencies LIST] [--modes LIST] [--detail] [--cli PATH] [--sim PATH]

Downloads slot 1 (English, N random bitmaps of A..B bytes, default 800 strings of 30..600
bytes, seed 1) with tabsend-cli to dexio-sim over a pseudo-terminal, once per mode and
adapter latency, and prints a table of the figures.
  --latencies LIST    USB adapter latencies in ms, one run each (default 0,4,16)
  --modes LIST        normal, fast or both (default normal,fast)
  --detail            also the full report of every run (phases, floors, kinds, CPU)
  --settings S        line setting the simulated unit answers the connect at (19200,e,8,1)
  --erase-ms MS       the unit's slot erase time (simulator default 1500)
  --turnaround-ms MS  the unit's turnaround (simulator default 2)
  --keep              keep the work folder (source file, table, simulator log)
  --cli-arg ARG       one more argument for tabsend-cli (repeatable), e.g.
                      --cli-arg --trace --cli-arg /tmp/t.trace to measure the frame trace
)";

// Reads argv left to right, so a repeated option overrides the earlier one, except --cli-arg,
// which appends. Returns false on an unknown option, a bad mode or an out-of-range count; --help
// exits with 0 and a missing value exits with 2 directly.
bool parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument as this option's value by advancing i, so the loop skips it;
        // when none is left it exits with status 2 instead of returning false.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "download_bench: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--strings") {
            // atoi gives 0 for non-numeric text, which the range check at the end rejects for
            // --strings, --min-len and --max-len alike.
            o.strings = std::atoi(value());
        } else if (a == "--min-len") {
            o.minLen = std::atoi(value());
        } else if (a == "--max-len") {
            o.maxLen = std::atoi(value());
        } else if (a == "--seed") {
            // A non-numeric seed becomes 0 and is passed to the generator unchecked.
            o.seed = std::strtoull(value(), nullptr, 10);
        } else if (a == "--settings") {
            o.settings = value();
        } else if (a == "--erase-ms") {
            o.eraseMs = std::atoi(value());
        } else if (a == "--turnaround-ms") {
            o.turnaroundMs = std::atoi(value());
        } else if (a == "--keep") {
            o.keep = true;
        } else if (a == "--cli-arg") {
            o.cliArgs.push_back(value());
        } else if (a == "--detail") {
            o.detail = true;
        } else if (a == "--latencies") {
            // A given list replaces the default runs entirely; each comma-separated item becomes
            // one latency, a non-number reads as 0 (no batching), and an empty value leaves no
            // latencies and so no runs.
            o.latencies.clear();
            std::istringstream in(value());
            std::string item;
            while (std::getline(in, item, ',')) o.latencies.push_back(std::atoi(item.c_str()));
        } else if (a == "--modes") {
            o.modes.clear();
            std::istringstream in(value());
            std::string item;
            // Each item must be exactly "normal" or "fast"; duplicates are kept, so "fast,fast"
            // runs every latency twice in fast mode.
            while (std::getline(in, item, ',')) {
                if (item != "normal" && item != "fast") {
                    std::fprintf(stderr, "download_bench: --modes takes normal and fast\n");
                    return false;
                }
                o.modes.push_back(item == "fast");
            }
        } else if (a == "--cli") {
            o.cli = value();
        } else if (a == "--sim") {
            o.sim = value();
        } else {
            std::fprintf(stderr, "download_bench: unknown option '%s'\n\n%s", a.c_str(), kUsage);
            return false;
        }
    }
    // Checked only after all options are read, so --min-len and --max-len may come in either
    // order; --min-len 700 alone still fails because the default maximum is 600.
    if (o.strings < 1 || o.strings > 32767 || o.minLen < 1 || o.maxLen < o.minLen ||
        o.maxLen > 1000) {
        std::fprintf(stderr, "download_bench: strings 1..32767, lengths 1 <= A <= B <= 1000\n");
        return false;
    }
    return true;
}

// ---- child processes ----

// ---- simulator log ----

struct Exchange {
    // Read with strtod from the very start of the log line; runOnce uses only differences of these
    // values, as per-kind periods and the unit's span.
    double ms = 0;  // when the unit took the request
    int number = 0;
    // Compared against "device-id", "complete" and "erase" by runOnce and floorsOf; any other kind
    // only feeds the per-kind table.
    std::string kind;
    std::size_t requestBytes = 0;
    std::size_t replyBytes = 0;
    // Text after "  faults: ", empty when the line has none; runOnce counts the exchanges where it
    // is non-empty.
    std::string faults;
};

// Counts leading whitespace-separated tokens that have two characters and a hex digit first,
// stopping at the first that does not, so trailing text ends the count; "02 1A ok" gives 2.
std::size_t hexCount(const std::string& s) {
    std::istringstream in(s);
    std::size_t n = 0;
    std::string tok;
    while (in >> tok) {
        if (tok.size() != 2 || !std::isxdigit(static_cast<unsigned char>(tok[0]))) break;
        ++n;
    }
    return n;
}

// Accepted requests ("#N") of the --log output.
std::vector<Exchange> parseLog(const std::string& log) {
    std::vector<Exchange> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // A line counts only if it has both "] #" and " <- "; the layout read is time, "] #",
        // number, space, kind, " <- ", request hex, an optional "  -> " with reply hex, and an
        // optional "  faults: " text.
        const auto close = line.find("] #");
        const auto arrow = line.find(" <- ");
        if (close == std::string::npos || arrow == std::string::npos) continue;
        Exchange e;
        e.ms = std::strtod(line.c_str(), nullptr);
        // head is "N kind"; if it holds no space, sp + 1 wraps to 0 and kind becomes the whole
        // head.
        const std::string head = line.substr(close + 3, arrow - close - 3);
        const auto sp = head.find(' ');
        e.number = std::atoi(head.substr(0, sp).c_str());
        e.kind = head.substr(sp + 1);
        std::string rest = line.substr(arrow + 4);
        // The faults text is cut off before the reply is split out, so its words are never counted
        // as reply bytes.
        if (const auto f = rest.find("  faults: "); f != std::string::npos) {
            e.faults = rest.substr(f + 10);
            rest = rest.substr(0, f);
        }
        // Without a "  -> " part the reply count stays 0, and the whole rest is taken as the
        // request.
        const auto rep = rest.find("  -> ");
        e.requestBytes = hexCount(rest.substr(0, rep));
        if (rep != std::string::npos) e.replyBytes = hexCount(rest.substr(rep + 5));
        out.push_back(e);
    }
    return out;
}

// For example, 10 bytes take 10 × 11 × 1000 / 57600 = 1.91 ms.
double wireMs(std::size_t bytes) {
    return static_cast<double>(bytes) * kBitsPerChar * 1000.0 / kDownloadBaud;
}

// Four lower bounds for one exchange in ms, summed over the download by runOnce and compared with
// the measured wall time.
struct Floors {
    double line = 0;       // request + reply on the wire + turnaround (+ erase) + 20 ms silence
    double rig = 0;        // the same without the request's wire time (the pty moves it at once)
    double model = 0;      // the receive rule on this rig: sent on a tick, the reply taken on the
                           // second tick after its last byte
    double lineModel = 0;  // the same rule on a real line, the request on the wire first
};

// Worked example with turnaround 2 ms, a 10-byte request (1.91 ms) and a 20-byte reply (3.82 ms):
// line = 1.91 + 3.82 + 2 + 20 = 27.73, rig = 25.82, model = (floor(5.82 / 10) + 2) × 10 = 20,
// lineModel = (floor(7.73 / 10) + 2) × 10 = 20.
Floors floorsOf(const Exchange& e, double turnaroundMs, double eraseMs) {
    // The unit's own time: the turnaround, plus the erase time for "erase" exchanges only; with a
    // 1500 ms erase, the model becomes (150 + 2) × 10 = 1520 ms.
    const double unit = turnaroundMs + (e.kind == "erase" ? eraseMs : 0.0);
    const double reply = wireMs(e.replyBytes);
    Floors f;
    f.line = wireMs(e.requestBytes) + reply + unit + kSilenceMs;
    f.rig = reply + unit + kSilenceMs;
    const double lastByte = unit + reply;
    // Assumes the request leaves on a tick at time 0; the reply is taken on the second tick
    // boundary after its last byte, so a last byte at 13 ms gives 30 ms.
    f.model = (std::floor(lastByte / kTickMs) + 2) * kTickMs;
    const double lastByteOnLine = wireMs(e.requestBytes) + lastByte;
    // On a real line the reply can only start after the request's bytes have arrived, so their
    // wire time is added before the ticks are counted.
    f.lineModel = (std::floor(lastByteOnLine / kTickMs) + 2) * kTickMs;
    return f;
}

// A line of the tool's output with the time its read chunk arrived; all lines from one read share
// that time.
struct Line {
    double t;  // seconds since the tool started
    std::string text;
};

// Returns the time of the earliest line containing part; runOnce treats nullopt as a stage the
// tool never reached.
std::optional<double> firstLine(const std::vector<Line>& lines, const std::string& part) {
    for (const Line& l : lines)
        if (l.text.find(part) != std::string::npos) return l.t;
    return std::nullopt;
}

// What one run gives for the table.
struct RunFigures {
    bool completed = false;
    // The log's count of exchanges minus the count main derives from the table; a negative value
    // is not clamped.
    long retries = 0;      // requests beyond those the table needs
    double wall = 0;       // seconds, identification to "Download complete!"
    // The line floor without its 20 ms of silence per exchange.
    double wireFloor = 0;  // seconds: requests and replies on the wire, turnaround, erase
    double lineModel = 0;  // seconds: the receive rule on a real line
    double cpuShare = 0;   // of one core during the download
};

// The language file and what its download needs.
struct Job {
    fs::path dir;
    fs::path source;
    fs::path table;
    long singles = 0, heads = 0, packages = 0, bitmapBytes = 0;
    // strings + singles + heads + packages + fixedStages, set in main.
    long expected = 0;
    static constexpr long fixedStages = 7;  // identification, erase, assembly, 3 x info, complete
};

// One download at the given adapter latency, with or without the fast turnaround; with
// `detail` the full report of the run is printed too.
RunFigures runOnce(const Options& opt, const Job& job, int latencyMs, bool fast, bool detail) {
    RunFigures fig;
    const fs::path& dir = job.dir;
    const fs::path& source = job.source;
    const fs::path& table = job.table;
    const long singles = job.singles, heads = job.heads, packages = job.packages;
    const long bitmapBytes = job.bitmapBytes, expected = job.expected;
    const long fixedStages = Job::fixedStages;
    // The simulated unit.
    std::vector<std::string> simArgs{opt.sim, "--log", "--settings", opt.settings};
    // Options left unset pass no flag, so the simulator uses its own defaults; the figures further
    // down assume these are 2 and 1500 ms.
    if (opt.eraseMs) simArgs.insert(simArgs.end(), {"--erase-ms", std::to_string(*opt.eraseMs)});
    if (opt.turnaroundMs)
        simArgs.insert(simArgs.end(), {"--turnaround-ms", std::to_string(*opt.turnaroundMs)});
    // Latency 0 passes no --latency flag at all.
    if (latencyMs > 0) simArgs.insert(simArgs.end(), {"--latency", std::to_string(latencyMs)});
    // O_TRUNC empties sim.out so that a previous run's pty path is not read.
    const int simOut = ::open((dir / "sim.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t sim = spawn(simArgs, simOut, dir / "sim.log");
    ::close(simOut);
    std::string pty;
    // Polls sim.out up to 1000 times, 5 ms apart (about 5 s), until a full first line appears;
    // that line is passed to the tool as --port.
    for (int i = 0; i < 1000 && pty.empty(); ++i) {
        const std::string out = readFile(dir / "sim.out");
        if (const auto nl = out.find('\n'); nl != std::string::npos) pty = out.substr(0, nl);
        if (pty.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // On timeout the simulator is killed and reaped, so it does not outlive the failed run.
    if (pty.empty()) {
        std::fprintf(stderr, "download_bench: the simulator did not start\n%s",
                     readFile(dir / "sim.log").c_str());
        ::kill(sim, SIGKILL);
        ::waitpid(sim, nullptr, 0);
        return fig;
    }

    // The tool; its output lines are time-stamped as they come.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return fig;
    // Taken before the spawn, so every line time and total includes the tool's start-up.
    const auto start = Clock::now();
    std::vector<std::string> cliArgv{opt.cli,   "download",     "--port",  pty,
                                     "--table", table.string(), "--slot1", source.string()};
    if (fast) cliArgv.push_back("--fast");
    cliArgv.insert(cliArgv.end(), opt.cliArgs.begin(), opt.cliArgs.end());
    const pid_t cli = spawn(cliArgv, pipeFds[1], dir / "cli.err");
    ::close(pipeFds[1]);
    std::vector<Line> lines;
    std::string partial;
    std::optional<double> cpuAtConnect, cpuAtStart, cpuAtEnd;
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // Reads until end of file, retrying on EINTR; any other error also ends the loop. A last line
    // with no newline stays in partial and is dropped.
    for (;;) {
        char buf[4096];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const double t = now();
        partial.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos) {
            lines.push_back({t, partial.substr(0, nl)});
            partial.erase(0, nl + 1);
            const std::string& text = lines.back().text;
            // CPU is sampled at the first sight of each marker, while the tool is still running;
            // the end sample also fires on "Communication" or "Illegal", so the span closes when a
            // download fails too.
            if (!cpuAtConnect && text.find("Connection start....") != std::string::npos)
                cpuAtConnect = cpuSeconds(cli);
            if (!cpuAtStart && text.find("Read Device ID") != std::string::npos)
                cpuAtStart = cpuSeconds(cli);
            if (!cpuAtEnd && (text.find("Download complete!") != std::string::npos ||
                              text.find("Communication") != std::string::npos ||
                              text.find("Illegal") != std::string::npos))
                cpuAtEnd = cpuSeconds(cli);
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage cliUsage{};
    ::wait4(cli, &status, 0, &cliUsage);
    const double total = now();
    ::kill(sim, SIGTERM);
    rusage simUsage{};
    ::wait4(sim, nullptr, 0, &simUsage);

    // Exit code, or 128 plus the signal number if the tool was killed.
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const auto tConnect = firstLine(lines, "Connection start....");
    const auto tConnected = firstLine(lines, "Connection established!");
    const auto tDownload = firstLine(lines, "Read Device ID");
    const auto tDone = firstLine(lines, "Download complete!");
    // Any missing marker or CPU sample, or a non-zero exit, leaves fig at its defaults.
    if (rc != 0 || !tConnect || !tConnected || !tDownload || !tDone || !cpuAtConnect ||
        !cpuAtStart || !cpuAtEnd) {
        std::fprintf(stderr, "download_bench: the download did not complete (exit %d)\n", rc);
        for (const Line& l : lines) std::fprintf(stderr, "  %s\n", l.text.c_str());
        std::fprintf(stderr, "work folder kept: %s\n", dir.c_str());
        return fig;
    }

    // The download's exchanges as the unit took them: identification .. complete signal.
    const std::vector<Exchange> all = parseLog(readFile(dir / "sim.log"));
    // all.size() means "not found"; exchanges before the first "device-id", such as the connect
    // search, are left out of the floors.
    std::size_t first = all.size(), last = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (first == all.size() && all[i].kind == "device-id") first = i;
        if (all[i].kind == "complete") last = i;
    }
    if (first >= all.size() || last >= all.size()) {
        std::fprintf(stderr, "download_bench: the simulator log lacks the download\n");
        return fig;
    }
    // Must equal the simulator's defaults, since unset options were never passed to it.
    const double turnaround = opt.turnaroundMs.value_or(2);
    const double erase = opt.eraseMs.value_or(1500);
    Floors floor;
    // periodMs sums the gaps from each exchange to the next accepted request, and timed counts
    // those gaps.
    struct KindFigures {
        long count = 0;
        double periodMs = 0;  // request to next request, as the unit saw it
        long timed = 0;
        Floors floor;
    };
    std::map<std::string, KindFigures> kinds;
    long faults = 0;
    double wireRequestMs = 0, wireReplyMs = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const Exchange& e = all[i];
        const Floors f = floorsOf(e, turnaround, erase);
        floor.line += f.line;
        floor.rig += f.rig;
        floor.model += f.model;
        floor.lineModel += f.lineModel;
        wireRequestMs += wireMs(e.requestBytes);
        wireReplyMs += wireMs(e.replyBytes);
        if (!e.faults.empty()) ++faults;
        KindFigures& k = kinds[e.kind];
        ++k.count;
        k.floor.line += f.line;
        k.floor.rig += f.rig;
        k.floor.model += f.model;
        // The last exchange has no successor inside the window, so it gets no period.
        if (i < last) {
            k.periodMs += all[i + 1].ms - e.ms;
            ++k.timed;
        }
    }
    // Includes retried and faulted exchanges, which is why retries is counted minus expected.
    const long counted = static_cast<long>(last - first + 1);
    // Taken from the tool's output arrival times, whereas unitSpan comes from the simulator's own
    // clock.
    const double wall = *tDone - *tDownload;
    const double unitSpan = (all[last].ms - all[first].ms) / 1000.0;
    // CPU between the samples taken at the "Read Device ID" and end markers, the same span as
    // wall.
    const double cpu = *cpuAtEnd - *cpuAtStart;

    fig.completed = true;
    fig.retries = counted - expected;
    fig.wall = wall;
    // Strips the silence: with 1000 exchanges, 20 s comes off the line floor.
    fig.wireFloor = (floor.line - kSilenceMs * static_cast<double>(counted)) / 1000.0;
    fig.lineModel = floor.lineModel / 1000.0;
    // A fraction of one core; 0.05 is printed as 5 %.
    fig.cpuShare = cpu / wall;
    // Without detail, the report below is skipped and only the row figures are returned.
    if (!detail) return fig;

    std::printf(
        "download_bench: slot 1, %d strings of %d..%d bytes (seed %llu), %ld bitmap "
        "bytes\n",
        opt.strings, opt.minLen, opt.maxLen, static_cast<unsigned long long>(opt.seed),
        bitmapBytes);
    std::printf(
        "unit: connect at %s, turnaround %.0f ms, erase %.0f ms, replies paced at the "
        "line rate\n\n",
        opt.settings.c_str(), turnaround, erase);

    std::printf("Wall time (seconds, as the tool's output lines arrived)\n");
    std::printf("  start to first connect try  %8.3f   (compile of LanTable.ini, CPU %.3f s)\n",
                *tConnect, *cpuAtConnect);
    std::printf("  connect search              %8.3f\n", *tConnected - *tConnect);
    std::printf(
        "  download (17 steps)         %8.3f   unit's view, first to last request: "
        "%.3f\n",
        wall, unitSpan);
    std::printf("  read-back and disconnect    %8.3f\n", total - *tDone);
    std::printf("  whole run                   %8.3f\n\n", total);

    std::printf("Exchanges of the download\n");
    std::printf("  from the simulator log      %8ld   (%ld with a fault)\n", counted, faults);
    std::printf(
        "  from the table              %8ld   = %d index entries + %ld single bitmaps + "
        "%ld heads + %ld packages + %ld fixed\n",
        expected, opt.strings, singles, heads, packages, fixedStages);
    std::printf(
        "  wire time at 57600 baud     %8.3f s requests, %.3f s replies (11 bits per "
        "byte)\n\n",
        wireRequestMs / 1000.0, wireReplyMs / 1000.0);

    std::printf("Protocol floor of the download (sum over its exchanges)\n");
    std::printf("  line: request + reply on the wire + turnaround + 20 ms silence (+ erase)\n");
    std::printf("                              %8.3f s   wall/floor %.3f\n", floor.line / 1000.0,
                wall / (floor.line / 1000.0));
    std::printf("  this rig: the pty moves the request at once, so without its wire time\n");
    std::printf("                              %8.3f s   wall/floor %.3f\n", floor.rig / 1000.0,
                wall / (floor.rig / 1000.0));
    std::printf(
        "  receive rule on this rig: request sent on a tick, reply taken at the 2nd tick\n"
        "  after its last byte (10..20 ms of silence)\n");
    std::printf("                              %8.3f s   wall/model %.3f\n", floor.model / 1000.0,
                wall / (floor.model / 1000.0));
    std::printf("  the same rule on a real 57600 line (request on the wire before the reply)\n");
    std::printf("                              %8.3f s   model/line floor %.3f\n\n",
                floor.lineModel / 1000.0, floor.lineModel / floor.line);

    std::printf("Per kind (ms per exchange: measured request-to-request at the unit; floors)\n");
    std::printf("  %-10s %6s %9s %9s %9s %9s\n", "kind", "count", "measured", "line", "rig",
                "model");
    // std::map orders the kinds by name; "-" stands where no gap was timed, for example a kind
    // whose only exchange is the last one.
    for (const auto& [name, k] : kinds) {
        char measured[32] = "-";
        if (k.timed)
            std::snprintf(measured, sizeof measured, "%.2f",
                          k.periodMs / static_cast<double>(k.timed));
        std::printf("  %-10s %6ld %9s %9.2f %9.2f %9.2f\n", name.c_str(), k.count, measured,
                    k.floor.line / static_cast<double>(k.count),
                    k.floor.rig / static_cast<double>(k.count),
                    k.floor.model / static_cast<double>(k.count));
    }

    std::printf("\nCPU time\n");
    std::printf("  tabsend-cli, download       %8.3f s = %.2f %% of one core\n", cpu,
                100.0 * cpu / wall);
    std::printf(
        "  tabsend-cli, whole run      %8.3f s = %.2f %% of one core (user %.3f, system "
        "%.3f)\n",
        cpuOf(cliUsage), 100.0 * cpuOf(cliUsage) / total,
        static_cast<double>(cliUsage.ru_utime.tv_sec) +
            static_cast<double>(cliUsage.ru_utime.tv_usec) / 1e6,
        static_cast<double>(cliUsage.ru_stime.tv_sec) +
            static_cast<double>(cliUsage.ru_stime.tv_usec) / 1e6);
    std::printf("  dexio-sim, whole run        %8.3f s\n\n", cpuOf(simUsage));

    // Both ratios must be at most 1.10 for "met", since the larger one is tested.
    const double ratioLine = wall / (floor.line / 1000.0);
    const double ratioRig = wall / (floor.rig / 1000.0);
    std::printf(
        "Targets: wall/floor <= 1.10: %.3f against the line floor, %.3f against this "
        "rig's floor (%s); CPU <= 10 %% of one core: %.2f %% (%s)\n",
        ratioLine, ratioRig, std::max(ratioLine, ratioRig) <= 1.10 ? "met" : "NOT met",
        100.0 * cpu / wall, 100.0 * cpu / wall <= 10.0 ? "met" : "NOT met");
    if (ratioLine < 1.0 || ratioRig < 1.0)
        std::printf(
            "  (a ratio below 1: the pty carries no request wire time, and two ticks of "
            "10 ms end a reply\n   10..20 ms after its last byte, not 20 ms)\n");
    if (counted != expected)
        std::printf("note: %ld exchanges in the log, %ld expected from the table (retries)\n",
                    counted, expected);
    return fig;
}

}  // namespace

// Generates the language source once, counts the exchanges it needs, and runs one download per
// mode and latency. It then prints the table and removes the work folder unless --keep is given,
// exiting with 1 if any run failed.
int main(int argc, char** argv) {
    Options opt;
    if (!parseArgs(argc, argv, opt)) return 2;
    ::signal(SIGPIPE, SIG_IGN);

    // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's real path.
    std::string pattern = (fs::temp_directory_path() / "download-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("download_bench: mkdtemp");
        return 1;
    }
    Job job;
    job.dir = pattern;
    job.source = job.dir / "english.ini";
    job.table = job.dir / "LanTable.ini";
    {
        tabsend::langgen::Options g;
        g.strings = opt.strings;
        g.minLen = opt.minLen;
        g.maxLen = opt.maxLen;
        g.seed = opt.seed;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is read back below.
        std::ofstream(job.source, std::ios::binary) << tabsend::langgen::GenerateLanguageSource(g);
    }

    // Exchanges the download must make, from the bitmap lengths.
    for (int i = 0; i < opt.strings; ++i) {
        // Reads each string's bitmap length back from the written source, key "StrNBMLen" in
        // section "LanStrcodeBM"; a non-numeric value counts as 0 bytes and one single.
        const long len =
            std::atol(tabsend::GetFromini("LanStrcodeBM", "Str" + std::to_string(i) + "BMLen",
                                          job.source.string())
                          .c_str());
        job.bitmapBytes += len;
        // Lengths up to 255 need one exchange; longer ones need a head plus ceiling(len / 255)
        // packages, so 600 bytes give 1 head and (600 + 254) / 255 = 3 packages, and 256 bytes
        // give 2.
        if (len <= 255) {
            ++job.singles;
        } else {
            ++job.heads;
            job.packages += (len + 254) / 255;
        }
    }
    // For example, two strings of 200 and 600 bytes give 2 + 1 + 1 + 3 + 7 = 14 exchanges.
    job.expected = opt.strings + job.singles + job.heads + job.packages + Job::fixedStages;

    std::printf(
        "download_bench: slot 1, %d strings of %d..%d bytes (seed %llu), %ld bitmap bytes, "
        "%ld exchanges\n",
        opt.strings, opt.minLen, opt.maxLen, static_cast<unsigned long long>(opt.seed),
        job.bitmapBytes, job.expected);
    std::printf(
        "dexio-sim on a pseudo-terminal: connect at %s, then 57600,e,8,1; requests taken and "
        "replies sent at the line rate (11 bits per byte), turnaround %d ms, erase %d ms;\n"
        "adapter latency: reply bytes released every N ms\n\n",
        opt.settings.c_str(), opt.turnaroundMs.value_or(2), opt.eraseMs.value_or(1500));
    // Pushes the header out before the runs, which can take long.
    std::fflush(stdout);

    struct Row {
        bool fast;
        int latency;
        RunFigures fig;
    };
    std::vector<Row> rows;
    // Modes form the outer loop, so with the default lists every normal run comes before every
    // fast one.
    for (bool fast : opt.modes) {
        for (int latency : opt.latencies) {
            if (opt.detail)
                std::printf("==== %s, adapter latency %d ms ====\n", fast ? "--fast" : "normal",
                            latency);
            rows.push_back({fast, latency, runOnce(opt, job, latency, fast, opt.detail)});
            std::fflush(stdout);
        }
    }

    std::printf("Download (identification to \"Download complete!\")\n");
    std::printf("  %-7s %8s %9s %8s %9s %11s %11s %10s %10s %6s\n", "mode", "latency", "completes",
                "retries", "wall s", "wire floor", "floor/wall", "rule model", "wall/model", "CPU");
    bool allDone = true;
    // A single failed run makes the bench exit with 1 after printing all rows.
    for (const Row& r : rows) {
        const RunFigures& f = r.fig;
        allDone = allDone && f.completed;
        if (!f.completed) {
            std::printf("  %-7s %5d ms %9s\n", r.fast ? "fast" : "normal", r.latency, "no");
            continue;
        }
        // floor/wall is the percentage of the wall time the wire floor accounts for, and
        // wall/model is the measured time over the rule model.
        std::printf("  %-7s %5d ms %9s %8ld %9.2f %9.2f s %10.1f%% %8.2f s %10.3f %5.1f%%\n",
                    r.fast ? "fast" : "normal", r.latency, "yes", f.retries, f.wall, f.wireFloor,
                    100.0 * f.wireFloor / f.wall, f.lineModel, f.wall / f.lineModel,
                    100.0 * f.cpuShare);
    }
    std::printf(
        "\n  wire floor: request and reply bytes at 11 bits each at 57600 baud, plus the unit's "
        "turnaround and erase\n"
        "  rule model: the receive rule on a real line, each request sent on a tick and its "
        "reply taken\n  at the 2nd tick after its last byte (no adapter latency in the model)\n");

    // Without --keep the folder is removed even after a failed run, and any removal error is
    // ignored through ec.
    if (opt.keep) {
        std::printf("work folder: %s\n", job.dir.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(job.dir, ec);
    }
    return allDone ? 0 : 1;
}
