/*
 * Runs one invocation after the command line is parsed. runTool sends the ports command to a
 * listing, a command with more than one port to the job over several ports, and anything else to
 * runUnit. runUnit resolves the port argument against the system's ports, sets up the frame
 * tracer, optionally writing to a trace file, and runs the session with the tracer or a
 * count-echoing wrapper observing. It then collects duration, link counts and the line baud into a
 * UnitResult. On a failed run the tracer's recent frames are kept as a flight record; with --json
 * the human output moves to the error stream and the report goes to the output stream.
 */
#include "tools/cli/CliTool.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "download/FrameTracer.h"
#include "link/PortMap.h"
#include "tools/cli/CliSession.h"
#include "tools/cli/FleetJob.h"
#include "tools/cli/JsonReport.h"
#include "tools/cli/PortListing.h"

namespace tabsend::cli {

namespace {

int baudOf(const std::string& settings) {
    // atoi reads only the leading digits, so "19200,Even" gives 19200 and a string without a
    // leading number gives 0.
    return std::atoi(settings.c_str());
}

// Local time as YYYYMMDD-HHMMSS; the 15 characters and terminator fit the 32-byte buffer.
std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

// After a failed command: the last frames where a field engineer finds them, and where
// they are said on the error stream.
// The port is in the file name, so that the units of one job never share a file.
void keepFlightRecord(const FrameTracer& tracer, const UnitReport& report,
                      const std::string& device, std::FILE* err) {
    if (tracer.Stats().exchanges == 0) return;  // nothing went over the line
    // A trace file named with --trace already holds the frames, so it is named instead of writing
    // a second copy.
    if (!tracer.TracePath().empty()) {
        std::fprintf(err, "The frames of this run are in %s (send it to support).\n",
                     tracer.TracePath().c_str());
        return;
    }
    namespace fs = std::filesystem;
    std::string port;
    // Each non-alphanumeric character becomes '_', so "/dev/ttyUSB0" gives "_dev_ttyUSB0" in the
    // file name.
    for (char c : device) port += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const std::string name =
        "tabsend-failure-" + stamp() + (port.empty() ? "" : "-" + port) + ".trace";
    // First choice is the table file's folder, or the current folder when the table path has none;
    // if writing there fails the system temp folder is tried, and only when both fail is the
    // failure reported.
    fs::path folder = fs::path(report.tablePath).parent_path();
    if (folder.empty()) folder = ".";
    fs::path path = folder / name;
    if (!tracer.WriteRecent(path.string())) {
        std::error_code ec;
        path = fs::temp_directory_path(ec) / name;
        if (ec || !tracer.WriteRecent(path.string())) {
            std::fprintf(err, "The last frames could not be written (%s).\n", name.c_str());
            return;
        }
    }
    std::fprintf(err, "The last frames before the failure are in %s (send it to support).\n",
                 path.string().c_str());
}

// In a unit of a job over several ports: the counts on the error stream whenever a retry, a
// timeout or a damaged reply changes them, for the job's line of this unit.
class CountsEcho final : public FrameObserver {
  public:
    // Each event goes to the tracer before tell reads its stats, so the printed counts include
    // that event.
    CountsEcho(FrameTracer& tracer, std::FILE* to) : tracer_(tracer), to_(to) {}
    void FrameSent(std::span<const std::uint8_t> f, const std::string& s) override {
        tracer_.FrameSent(f, s);
        tell();
    }
    void FrameReceived(std::span<const std::uint8_t> f, const std::string& s) override {
        tracer_.FrameReceived(f, s);
        tell();
    }
    void NoReply(const std::string& s) override {
        tracer_.NoReply(s);
        tell();
    }

  private:
    // Prints only when the sum of retries, timeouts and damaged replies changes; clean exchanges
    // alone never print. Example: the first retry moves the sum from 0 to 1 and prints one line;
    // later clean exchanges print nothing.
    void tell() {
        const LinkStats& st = tracer_.Stats();
        const long long troubles = st.retries + st.timeouts + st.damagedReplies;
        if (troubles == told_) return;
        told_ = troubles;
        std::fprintf(
            to_, "%s\n",
            FleetStatsLine(st.exchanges, st.retries, st.timeouts, st.damagedReplies).c_str());
        std::fflush(to_);
    }
    FrameTracer& tracer_;
    std::FILE* to_;
    long long told_ = 0;
};

int runPorts(const Options& o, const ToolContext& ctx) {
    // Without a lister the table or JSON is printed for an empty list.
    const auto ports = ctx.listPorts ? ctx.listPorts() : std::vector<SerialPortInfo>{};
    const PortMap map;
    std::fputs(o.json ? PortJson(ports, map).c_str() : PortTable(ports, map).c_str(), ctx.out);
    return ExitOk;
}

}  // namespace

UnitResult runUnit(const Options& o, const ToolContext& ctx) {
    // With --json the session's results and progress go to the error stream, leaving the output
    // stream for the report alone.
    std::FILE* out = o.json ? ctx.err : ctx.out;
    UnitResult u;
    u.port = o.port;
    Options unit = o;
    // Compile needs no port and an empty --port is left to the session. Ports are listed only for
    // a USB-serial name or for JSON, which reports the adapter; a choice error ends the unit as
    // ExitCannotOpen without running.
    if (o.command != Command::Compile && !o.port.empty()) {
        std::vector<SerialPortInfo> ports;
        if ((NamesUsbSerial(o.port) || o.json) && ctx.listPorts) ports = ctx.listPorts();
        const PortChoice choice = ChoosePort(o.port, ports, PortMap());
        if (!choice.error.empty()) {
            std::fprintf(ctx.err, "%s\n", choice.error.c_str());
            u.report.message = choice.error;
            u.exitStatus = ExitCannotOpen;
            return u;
        }
        // The session runs with the resolved device as its only port.
        unit.port = choice.device;
        unit.ports = {choice.device};
        u.device = choice.device;
        for (const SerialPortInfo& p : ports) {
            if (p.device == choice.device) u.adapter = p;
        }
    }
    FrameTracer tracer;
    if (!o.trace.empty()) {
        std::string error;
        if (!tracer.TraceTo(o.trace, error)) {
            std::fprintf(ctx.err, "%s\n", error.c_str());
            u.report.message = error;
            u.exitStatus = ExitBadInput;
            return u;
        }
    }
    CountsEcho counts(tracer, ctx.err);
    // A job unit echoes counts on the error stream for the parent to read; otherwise the tracer
    // observes directly. Either way the tracer holds the stats read below.
    FrameObserver* observer = o.fleetUnit ? static_cast<FrameObserver*>(&counts) : &tracer;
    const auto start = std::chrono::steady_clock::now();
    u.exitStatus = runCommand(unit, ctx.programDir, out, SessionExtras{observer, &u.report});
    u.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    u.stats = tracer.Stats();
    u.lineBaud = baudOf(tracer.LastSettings());
    // The flight record is kept only for a failed run and only if any frame went over the line.
    if (u.exitStatus != ExitOk) keepFlightRecord(tracer, u.report, u.device, ctx.err);
    return u;
}

int runTool(const Options& o, const ToolContext& ctx) {
    if (o.command == Command::Ports) return runPorts(o, ctx);
    if (o.ports.size() > 1) return runFleet(o, ctx);
    const UnitResult u = runUnit(o, ctx);
    if (o.json) {
        std::vector<std::string> units;
        // A compile has no unit to report, so its JSON lists no units.
        if (o.command != Command::Compile) units.push_back(UnitJson(u));
        std::fputs(ReportJson(o.command, units, u.exitStatus).c_str(), ctx.out);
        std::fflush(ctx.out);
    }
    return u.exitStatus;
}

}  // namespace tabsend::cli
