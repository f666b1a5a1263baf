#pragma once
// A job over several ports: the table compiled once, then one unit per port, each in a
// process of its own (this program run again with that one port, --fleet-unit and --json),
// shown as one line per unit on a terminal or as lines prefixed with the port in a log, and
// summed up in a table at the end. POSIX systems only.

#include <string>
#include <vector>

#include "tools/cli/CliTool.h"

namespace tabsend::cli {

// What the job shows of one unit, from its progress, its counts so far and its report.
struct FleetUnit {
    std::string port;
    std::string phase;  // the last progress text
    int percent = 0;
    long long exchanges = 0, retries = 0, timeouts = 0, damaged = 0;
    bool finished = false;
    int exitStatus = -1;
    double seconds = 0;
    double bytesPerSecond = 0;
    double wireShare = 0;
    std::string message;
    std::string unitJson;  // the unit's object of its JSON report ("" when none came)
};

// The line a unit prints on its error stream after each retry, timeout or damaged reply,
// for the job to show the counts as they grow.
std::string FleetStatsLine(long long exchanges, long long retries, long long timeouts,
                           long long damaged);
// Takes one line of a unit's error stream into `unit`: a progress line ("NNN%  text"), a
// counts line, or another message. False for a line that is neither progress nor counts
// (a message the job passes on).
bool TakeUnitLine(FleetUnit& unit, const std::string& line);
// Takes the unit's JSON report (its standard output) into `unit`.
void TakeUnitReport(FleetUnit& unit, const std::string& json);

// The arguments of the unit run for `port`.
std::vector<std::string> UnitArguments(const Options& options, const std::string& port);

// The summary table: port, result, time, exchanges, retries, timeouts, damaged replies,
// bytes per second and the share of the wire rate; then, per unit that did not finish,
// its status and message.
std::string FleetSummary(const std::vector<FleetUnit>& units);

// 0 when every unit is done, else the status of the first unit (in the order of the
// --port options) that is not.
int FleetExitStatus(const std::vector<FleetUnit>& units);

int runFleet(const Options& options, const ToolContext& context);

}  // namespace tabsend::cli
