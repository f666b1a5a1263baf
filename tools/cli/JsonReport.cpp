/*
 * Builds the --json output. UnitJson turns one unit's port, adapter entry, slot readings, link
 * counts, timing and result into compact JSON text. ReportJson wraps a list of such texts with the
 * tool name, version, build letter, command and overall result, and prints the whole as one
 * indented document. ReportJson parses each unit text back with exceptions turned off, so a text
 * that is not JSON does not throw there. ResultWord and WireRateShare feed both levels.
 */
#include "tools/cli/JsonReport.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/BuildInfo.h"

namespace tabsend::cli {

namespace {
// Writes a USB id as four lowercase hex digits (0x403 gives "0403"), or JSON null when unknown.
// Eight chars hold the at most four digits of a 16-bit value and the terminator.
nlohmann::json idText(const std::optional<std::uint16_t>& id) {
    if (!id) return nullptr;
    char t[8];
    std::snprintf(t, sizeof t, "%04x", static_cast<unsigned>(*id));
    return t;
}
}  // namespace

// Zero or negative baud or seconds gives 0, so a unit with no frame (lineBaud 0) never divides by
// zero. Example: 1000 bytes in all at 9600 baud over 2 s gives 11000 / 19200 ≈ 0.57.
double WireRateShare(const LinkStats& stats, int baud, double seconds) {
    if (baud <= 0 || seconds <= 0) return 0;
    const double bits = static_cast<double>(stats.bytesSent + stats.bytesReceived) * 11.0;
    return bits / (static_cast<double>(baud) * seconds);
}

// Any status other than ExitOk and ExitInterrupted reads "failed".
const char* ResultWord(int exitStatus) {
    if (exitStatus == ExitOk) return "done";
    if (exitStatus == ExitInterrupted) return "interrupted";
    return "failed";
}

std::string CommandWord(Command command) {
    switch (command) {
        case Command::Compile:
            return "compile";
        case Command::Download:
            return "download";
        case Command::Read:
            return "read";
        case Command::Toggle:
            return "toggle";
        case Command::Ports:
            return "ports";
        case Command::Help:
            return "help";
        case Command::Version:
            return "version";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::string UnitJson(const UnitResult& u) {
    nlohmann::json j;
    j["port"] = u.port;
    j["device"] = u.device;
    if (u.adapter) {
        j["adapter"] = {{"description", u.adapter->description},
                        {"manufacturer", u.adapter->manufacturer},
                        {"serial_number", u.adapter->serialNumber},
                        {"vendor_id", idText(u.adapter->vendorId)},
                        {"product_id", idText(u.adapter->productId)}};
    } else {
        j["adapter"] = nullptr;
    }
    // The setting is reported only when the unit connected; otherwise it is null.
    j["setting"] = u.report.connected ? nlohmann::json(u.report.setting) : nlohmann::json();
    nlohmann::json slotList = nlohmann::json::array();
    // Slots are numbered from 1. A slot that was not read carries only its number and read=false,
    // with no state, version or language.
    for (std::size_t i = 0; i < u.report.slotRows.size(); ++i) {
        const SlotReport& s = u.report.slotRows[i];
        if (!s.read) {
            slotList.push_back({{"slot", i + 1}, {"read", false}});
            continue;
        }
        slotList.push_back({{"slot", i + 1},
                            {"read", true},
                            {"state", s.state},
                            {"version", s.version},
                            {"language", s.language}});
    }
    j["slots_after"] = slotList;
    j["exchanges"] = u.stats.exchanges;
    j["retries"] = u.stats.retries;
    j["timeouts"] = u.stats.timeouts;
    j["damaged_replies"] = u.stats.damagedReplies;
    j["bytes_sent"] = u.stats.bytesSent;
    j["bytes_received"] = u.stats.bytesReceived;
    j["seconds"] = u.seconds;
    j["line_baud"] = u.lineBaud;
    j["wire_rate_share"] = WireRateShare(u.stats, u.lineBaud, u.seconds);
    j["result"] = ResultWord(u.exitStatus);
    j["exit_status"] = u.exitStatus;
    j["message"] = u.report.message;
    // Compact text, since ReportJson parses it again and does the indenting.
    return j.dump();
}

std::string ReportJson(Command command, const std::vector<std::string>& unitObjects,
                       int exitStatus) {
    nlohmann::json j;
    j["tool"] = "tabsend-cli";
    j["version"] = TABSEND_VERSION;
    j["build"] = std::string(1, BuildLetter());
    j["command"] = CommandWord(command);
    nlohmann::json units = nlohmann::json::array();
    for (const std::string& u : unitObjects) {
        units.push_back(nlohmann::json::parse(u, nullptr, false));
    }
    j["units"] = units;
    j["result"] = ResultWord(exitStatus);
    j["exit_status"] = exitStatus;
    return j.dump(2) + "\n";
}

}  // namespace tabsend::cli
