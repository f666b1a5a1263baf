/*
 * Runs download, read or toggle on several ports at once by starting this program again for each
 * port as a child with --fleet-unit and --json. For download the table is compiled once in this
 * process before any child starts, and each child adopts it. The parent polls each child's two
 * pipes: the JSON report is buffered whole, and the error stream is split into lines that are
 * count lines, progress lines or messages shown through FleetView. Once every pipe has closed,
 * each child is reaped, its report parsed, and a summary plus the first failing unit's status are
 * produced. On Windows the job is refused.
 */
#include "tools/cli/FleetJob.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "tools/cli/CliSession.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tabsend::cli {

namespace {
const char* const kStatsTag = "@@unit-counts ";

// Leading underscores are dropped after replacing, so "/dev/ttyUSB0" gives "dev_ttyUSB0" as the
// trace-file suffix.
std::string sanitized(const std::string& port) {
    std::string s;
    for (char c : port) {
        s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    while (!s.empty() && s.front() == '_') s.erase(0, 1);
    return s;
}

std::string fixed(double v, int decimals) {
    char t[32];
    std::snprintf(t, sizeof t, "%.*f", decimals, v);
    return t;
}
}  // namespace

// The tag, then four counts separated by spaces in the order TakeUnitLine reads them back.
std::string FleetStatsLine(long long exchanges, long long retries, long long timeouts,
                           long long damaged) {
    return std::string(kStatsTag) + std::to_string(exchanges) + " " + std::to_string(retries) +
           " " + std::to_string(timeouts) + " " + std::to_string(damaged);
}

// Returns true for lines it consumes; count fields sscanf cannot read keep their previous values.
// A progress line has '%' at index 3 and two spaces after it: " 42%  Download" gives percent 42
// and phase "Download". Any other line returns false and is treated as a message.
bool TakeUnitLine(FleetUnit& unit, const std::string& line) {
    if (line.rfind(kStatsTag, 0) == 0) {
        std::sscanf(line.c_str() + std::strlen(kStatsTag), "%lld %lld %lld %lld", &unit.exchanges,
                    &unit.retries, &unit.timeouts, &unit.damaged);
        return true;
    }
    // "NNN%  text", the progress of a unit that writes to a log.
    if (line.size() >= 6 && line[3] == '%' && line.compare(4, 2, "  ") == 0) {
        int percent = 0;
        if (std::sscanf(line.c_str(), "%3d%%", &percent) == 1) {
            unit.percent = percent;
            unit.phase = line.substr(6);
            return true;
        }
    }
    return false;
}

void TakeUnitReport(FleetUnit& unit, const std::string& json) {
    // Parsed without exceptions: a malformed or truncated report yields a discarded value and
    // leaves the unit as it was. Only the first entry of "units" is used.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.contains("units") || doc["units"].empty()) return;
    const auto& u = doc["units"][0];
    unit.unitJson = u.dump();
    unit.exchanges = u.value("exchanges", 0LL);
    unit.retries = u.value("retries", 0LL);
    unit.timeouts = u.value("timeouts", 0LL);
    unit.damaged = u.value("damaged_replies", 0LL);
    unit.seconds = u.value("seconds", 0.0);
    unit.wireShare = u.value("wire_rate_share", 0.0);
    const double bytes = u.value("bytes_sent", 0.0) + u.value("bytes_received", 0.0);
    // Example: 12000 bytes in 4.0 seconds gives 3000 bytes per second; zero seconds gives 0
    // instead of dividing.
    unit.bytesPerSecond = unit.seconds > 0 ? bytes / unit.seconds : 0;
    unit.message = u.value("message", std::string());
    unit.exitStatus = u.value("exit_status", unit.exitStatus);
}

// Any command other than download and read becomes toggle with its slot. A language index outside
// 0 to 4 is sent as "en", and each unit traces to its own file named after the port.
std::vector<std::string> UnitArguments(const Options& o, const std::string& port) {
    std::vector<std::string> a;
    switch (o.command) {
        case Command::Download:
            a.push_back("download");
            break;
        case Command::Read:
            a.push_back("read");
            break;
        default:
            a.push_back("toggle");
            a.insert(a.end(), {"--slot", std::to_string(o.toggleSlot)});
            break;
    }
    a.insert(a.end(), {"--port", port, "--fleet-unit", "--json"});
    for (int n = 0; n < 3; ++n) {
        if (!o.slotFile[n].empty()) {
            a.insert(a.end(), {"--slot" + std::to_string(n + 1), o.slotFile[n]});
        }
    }
    if (o.manual) a.insert(a.end(), {"--manual", o.manual->baud + "," + o.manual->parity});
    if (!o.table.empty()) a.insert(a.end(), {"--table", o.table});
    static const char* const codes[] = {"en", "de", "fr", "it", "es"};
    a.insert(a.end(), {"--language", codes[o.language >= 0 && o.language < 5 ? o.language : 0]});
    if (o.fast) a.push_back("--fast");
    if (o.echo == EchoMode::On) a.push_back("--echo");
    if (o.echo == EchoMode::Off) a.push_back("--no-echo");
    // Each unit its own trace: FILE.PORT.
    if (!o.trace.empty()) a.insert(a.end(), {"--trace", o.trace + "." + sanitized(port)});
    return a;
}

std::string FleetSummary(const std::vector<FleetUnit>& units) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%-16s %-12s %8s %9s %7s %8s %7s %8s %5s\n", "Port", "Result",
                  "Time", "Exchanges", "Retries", "Timeouts", "Damaged", "Bytes/s", "Wire");
    out += line;
    for (const FleetUnit& u : units) {
        // A failing unit shows its exit number after the word; success and an interrupt show the
        // word alone. One line per failing unit follows the table, each ended with a newline.
        std::string result = ResultWord(u.exitStatus);
        if (u.exitStatus != ExitOk && u.exitStatus != ExitInterrupted) {
            result += " (" + std::to_string(u.exitStatus) + ")";
        }
        std::snprintf(line, sizeof line, "%-16s %-12s %7ss %9lld %7lld %8lld %7lld %8.0f %4.0f%%\n",
                      u.port.c_str(), result.c_str(), fixed(u.seconds, 1).c_str(), u.exchanges,
                      u.retries, u.timeouts, u.damaged, u.bytesPerSecond, u.wireShare * 100.0);
        out += line;
    }
    for (const FleetUnit& u : units) {
        if (u.exitStatus == ExitOk) continue;
        out += u.port + ": " + ResultWord(u.exitStatus) + ", exit status " +
               std::to_string(u.exitStatus) + ": " +
               (u.message.empty() ? std::string("no report from the unit's run") : u.message);
        if (out.back() != '\n') out += '\n';
    }
    return out;
}

// The first unit in port order that did not succeed decides the job's status.
int FleetExitStatus(const std::vector<FleetUnit>& units) {
    for (const FleetUnit& u : units) {
        if (u.exitStatus != ExitOk) return u.exitStatus;
    }
    return ExitOk;
}

#if defined(_WIN32)

int runFleet(const Options&, const ToolContext& ctx) {
    std::fprintf(ctx.err,
                 "tabsend-cli: several --port options (a job over several units) are not "
                 "supported on Windows; run one tabsend-cli per port\n");
    return ExitUsage;
}

#else

namespace {

struct Child {
    pid_t pid = -1;
    int errFd = -1;  // the unit's progress and messages
    int outFd = -1;  // its JSON report
    std::string errPartial;
    std::string report;
};

// Both pipes are close-on-exec so no child inherits another child's pipe ends; dup2 gives the
// child stdout and stderr copies without that flag. cargv points into argv, which is built before
// the fork.
bool startChild(const std::string& program, const std::vector<std::string>& args, Child& c) {
    int errPipe[2], outPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) return false;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return false;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A unit never outlives the job.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal is armed for the current parent only, so a child whose parent already
        // died before prctl exits at once; 127 means execv failed.
        if (::getppid() != parent) ::_exit(ExitInterrupted);
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::execv(program.c_str(), cargv.data());
        ::_exit(127);
    }
    ::close(errPipe[1]);
    ::close(outPipe[1]);
    // The parent keeps only the read ends; with the write ends closed, a child's exit ends its
    // pipes.
    c.pid = pid;
    c.errFd = errPipe[0];
    c.outFd = outPipe[0];
    return true;
}

class FleetView {
  public:
    // On a terminal the unit lines are redrawn in place with escape codes; otherwise progress is
    // written as lines prefixed with the port. Quiet suppresses progress but not messages.
    FleetView(std::FILE* to, bool interactive, bool quiet)
        : to_(to), interactive_(interactive), quiet_(quiet) {}

    void logLine(const FleetUnit& u, const std::string& line) {
        if (quiet_ || interactive_) return;
        std::fprintf(to_, "[%s] %s\n", u.port.c_str(), line.c_str());
        std::fflush(to_);
    }
    // A unit's message (a result, an error, the slot table): on a terminal above the unit
    // lines, which are drawn again below it.
    void message(const std::vector<FleetUnit>& units, const FleetUnit& u, const std::string& line) {
        if (interactive_ && drawn_) {
            // Moves the cursor up over the drawn unit lines and clears to the end of the screen,
            // so the message takes their place and the lines are drawn again under it.
            std::fprintf(to_, "\x1b[%zuA\r\x1b[J", units.size());
            drawn_ = false;
        }
        std::fprintf(to_, "[%s] %s\n", u.port.c_str(), line.c_str());
        if (interactive_) draw(units, true);
        std::fflush(to_);
    }
    void draw(const std::vector<FleetUnit>& units, bool force) {
        if (quiet_ || !interactive_) return;
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most every 100 ms unless forced.
        if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        if (drawn_) std::fprintf(to_, "\x1b[%zuA", units.size());
        for (const FleetUnit& u : units) {
            std::string state = u.finished ? ResultWord(u.exitStatus) : u.phase;
            if (state.size() > 44) state = state.substr(0, 44);
            // A unit that finished successfully shows 100% whatever its last progress; the state
            // is cut to 44 characters.
            std::fprintf(to_, "\r\x1b[K%-16s %3d%%  retries %-4lld %s\n", u.port.c_str(),
                         u.finished && u.exitStatus == ExitOk ? 100 : u.percent, u.retries,
                         state.c_str());
        }
        std::fflush(to_);
        drawn_ = true;
    }

  private:
    std::FILE* to_;
    bool interactive_;
    bool quiet_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int runFleet(const Options& o, const ToolContext& ctx) {
    std::FILE* show = o.json ? ctx.err : ctx.out;
    if (o.command != Command::Download && o.command != Command::Read &&
        o.command != Command::Toggle) {
        std::fprintf(ctx.err,
                     "tabsend-cli: several --port options go with download, read and "
                     "toggle only\n");
        return ExitUsage;
    }
    // The table once, for every unit.
    if (o.command == Command::Download) {
        Options compile = o;
        compile.command = Command::Compile;
        compile.ports.clear();
        compile.port.clear();
        const int rc = runCommand(compile, ctx.programDir, show);
        if (rc != ExitOk) return rc;
    }

    std::vector<FleetUnit> units(o.ports.size());
    std::vector<Child> children(o.ports.size());
    FleetView view(show, ::isatty(::fileno(show)) != 0, o.quiet);
    for (std::size_t i = 0; i < o.ports.size(); ++i) {
        units[i].port = o.ports[i];
        units[i].phase = "starting";
        // A child that cannot start is finished with ExitInternal; its pid stays -1, so it is
        // neither signalled nor waited for.
        if (!startChild(ctx.programPath, UnitArguments(o, o.ports[i]), children[i])) {
            units[i].finished = true;
            units[i].exitStatus = ExitInternal;
            units[i].message = "The unit's run could not be started";
        }
    }

    bool stopping = false;
    for (;;) {
        // stopping makes the SIGTERM go to each child only once.
        if (g_interrupted && !stopping) {
            // Every unit stops in order and says what it cut off (a Ctrl-C on the terminal
            // has reached them already; a signal to the job alone is passed on).
            stopping = true;
            for (const Child& c : children) {
                if (c.pid > 0) ::kill(c.pid, SIGTERM);
            }
        }
        // Rebuilt each pass from the pipes still open; the loop ends when every pipe of every
        // child has closed, and the 200 ms timeout lets the interrupt flag and the redraw be
        // checked while nothing arrives.
        std::vector<pollfd> fds;
        std::vector<std::pair<std::size_t, bool> > owners;  // unit, is the error stream
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i].errFd >= 0) {
                fds.push_back({children[i].errFd, POLLIN, 0});
                owners.emplace_back(i, true);
            }
            if (children[i].outFd >= 0) {
                fds.push_back({children[i].outFd, POLLIN, 0});
                owners.emplace_back(i, false);
            }
        }
        if (fds.empty()) break;
        const int n = ::poll(fds.data(), fds.size(), 200);
        // A poll broken by a signal just starts the next pass, where the interrupt is seen.
        if (n < 0 && errno != EINTR) break;
        for (std::size_t k = 0; n > 0 && k < fds.size(); ++k) {
            if (fds[k].revents == 0) continue;
            const auto [i, isErr] = owners[k];
            Child& c = children[i];
            char buf[4096];
            const ssize_t got = ::read(fds[k].fd, buf, sizeof buf);
            // End of file or an error closes that pipe and marks it -1, dropping it from the next
            // pass.
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                ::close(fds[k].fd);
                (isErr ? c.errFd : c.outFd) = -1;
                continue;
            }
            if (!isErr) {
                c.report.append(buf, static_cast<std::size_t>(got));
                continue;
            }
            c.errPartial.append(buf, static_cast<std::size_t>(got));
            // Both '\r' and '\n' end a line, so in-place progress counts as lines; the empty piece
            // between "\r\n" is skipped, and an unfinished tail waits for more data.
            for (std::size_t nl; (nl = c.errPartial.find_first_of("\r\n")) != std::string::npos;) {
                std::string line = c.errPartial.substr(0, nl);
                c.errPartial.erase(0, nl + 1);
                if (line.empty()) continue;
                if (TakeUnitLine(units[i], line)) {
                    // Count lines start with '@' and update the unit without being logged.
                    if (line[0] != '@') view.logLine(units[i], line);
                } else {
                    units[i].message = line;
                    view.message(units, units[i], line);
                }
            }
        }
        view.draw(units, false);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        Child& c = children[i];
        if (c.pid <= 0) continue;
        int status = 0;
        // Retried when a signal breaks the wait.
        while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        FleetUnit& u = units[i];
        u.finished = true;
        // A child killed by a signal gets 128 plus the signal number, so SIGTERM gives 143.
        u.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const int exitStatus = u.exitStatus;
        TakeUnitReport(u, c.report);
        // The report's exit status is overwritten by the process's own.
        u.exitStatus = exitStatus;  // what the process said goes
    }
    view.draw(units, true);
    std::fputs("\n", show);
    std::fputs(FleetSummary(units).c_str(), show);
    std::fflush(show);
    const int rc = FleetExitStatus(units);
    if (o.json) {
        std::vector<std::string> objects;
        // A unit without a parsed report gets an entry built from its port, status and last
        // message.
        for (const FleetUnit& u : units) {
            if (!u.unitJson.empty()) {
                objects.push_back(u.unitJson);
                continue;
            }
            UnitResult missing;
            missing.port = u.port;
            missing.exitStatus = u.exitStatus;
            missing.report.message = u.message;
            objects.push_back(UnitJson(missing));
        }
        std::fputs(ReportJson(o.command, objects, rc).c_str(), ctx.out);
        std::fflush(ctx.out);
    }
    return rc;
}

#endif

}  // namespace tabsend::cli
