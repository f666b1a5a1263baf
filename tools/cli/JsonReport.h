#pragma once
// The --json report: one document on standard output at the end of a run.

#include <optional>
#include <string>
#include <vector>

#include "download/FrameTracer.h"
#include "link/SerialPortInfo.h"
#include "tools/cli/CliOptions.h"
#include "tools/cli/UnitReport.h"

namespace tabsend::cli {

struct UnitResult {
    std::string port;                       // as given on the command line
    std::string device;                     // what was opened
    std::optional<SerialPortInfo> adapter;  // the system's entry for the device, when listed
    UnitReport report;
    LinkStats stats;
    double seconds = 0;  // wall time of the unit's run
    int lineBaud = 0;    // the baud rate of the last frame (0: no frame)
    int exitStatus = 0;
};

// The share of the line's wire rate that the run's bytes took: bytes × 11 bits (start, 8
// data bits, parity or a second stop bit, stop) over baud × seconds; 0 without frames.
double WireRateShare(const LinkStats& stats, int baud, double seconds);

// "done", "interrupted" or "failed".
const char* ResultWord(int exitStatus);

std::string CommandWord(Command command);

// One unit as a JSON object (text), and the whole document over the units.
std::string UnitJson(const UnitResult& unit);
std::string ReportJson(Command command, const std::vector<std::string>& unitObjects,
                       int exitStatus);

}  // namespace tabsend::cli
