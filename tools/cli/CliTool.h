#pragma once
// The whole of one tabsend-cli run after the command line: the ports command, the choice
// of the port (usb:SERIAL), the frame trace and flight recorder, the JSON report, and a
// job over several ports.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "link/SerialPortInfo.h"
#include "tools/cli/CliOptions.h"
#include "tools/cli/JsonReport.h"

namespace tabsend::cli {

struct ToolContext {
    std::string programDir;   // where the program lives (and LanTable.ini by default)
    std::string programPath;  // the program itself, for the units of a job over several ports
    std::FILE* out = stdout;  // results (and the JSON report)
    std::FILE* err = stderr;  // messages, and progress when the JSON report takes `out`
    // The system's serial ports (systemSerialPorts in the program).
    std::function<std::vector<SerialPortInfo>()> listPorts;
};

// One unit: the port chosen, the command run with the trace observing; what it found.
UnitResult runUnit(const Options& options, const ToolContext& context);

// Runs the parsed command; returns the exit status.
int runTool(const Options& options, const ToolContext& context);

}  // namespace tabsend::cli
