#include "tools/cli/CliTool.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "download/FrameTracer.h"
#include "link/PortMap.h"
#include "tools/cli/CliSession.h"
#include "tools/cli/JsonReport.h"
#include "tools/cli/PortListing.h"

namespace tabsend::cli {

namespace {

int baudOf(const std::string& settings) {
    return std::atoi(settings.c_str());
}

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
void keepFlightRecord(const FrameTracer& tracer, const UnitReport& report, std::FILE* err) {
    if (tracer.Stats().exchanges == 0) return;  // nothing went over the line
    if (!tracer.TracePath().empty()) {
        std::fprintf(err, "The frames of this run are in %s (send it to support).\n",
                     tracer.TracePath().c_str());
        return;
    }
    namespace fs = std::filesystem;
    const std::string name = "tabsend-failure-" + stamp() + ".trace";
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

int runPorts(const Options& o, const ToolContext& ctx) {
    const auto ports = ctx.listPorts ? ctx.listPorts() : std::vector<SerialPortInfo>{};
    const PortMap map;
    std::fputs(o.json ? PortJson(ports, map).c_str() : PortTable(ports, map).c_str(), ctx.out);
    return ExitOk;
}

}  // namespace

UnitResult runUnit(const Options& o, const ToolContext& ctx) {
    std::FILE* out = o.json ? ctx.err : ctx.out;
    UnitResult u;
    u.port = o.port;
    Options unit = o;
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
    const auto start = std::chrono::steady_clock::now();
    u.exitStatus = runCommand(unit, ctx.programDir, out, SessionExtras{&tracer, &u.report});
    u.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    u.stats = tracer.Stats();
    u.lineBaud = baudOf(tracer.LastSettings());
    if (u.exitStatus != ExitOk) keepFlightRecord(tracer, u.report, ctx.err);
    return u;
}

int runTool(const Options& o, const ToolContext& ctx) {
    if (o.command == Command::Ports) return runPorts(o, ctx);
    if (o.ports.size() > 1) {
        std::fprintf(ctx.err, "tabsend-cli: this build loads one unit per run: give one --port\n");
        return ExitUsage;
    }
    const UnitResult u = runUnit(o, ctx);
    if (o.json) {
        std::vector<std::string> units;
        if (o.command != Command::Compile) units.push_back(UnitJson(u));
        std::fputs(ReportJson(o.command, units, u.exitStatus).c_str(), ctx.out);
        std::fflush(ctx.out);
    }
    return u.exitStatus;
}

}  // namespace tabsend::cli
