#pragma once
// Command line of tabsend-cli.

#include <optional>
#include <string>
#include <vector>

namespace tabsend::cli {

// Exit statuses a script can tell apart.
enum ExitStatus : int {
    ExitOk = 0,
    ExitInternal = 1,       // an unexpected failure of the tool itself
    ExitUsage = 2,          // the command line is wrong
    ExitBadInput = 3,       // a language file refused, or the table file cannot be written
    ExitCannotOpen = 4,     // the serial port cannot be opened
    ExitNoConnection = 5,   // the unit did not answer the connect request
    ExitTimeout = 6,        // the unit stopped answering
    ExitDataConflict = 7,   // replies kept arriving damaged
    ExitRefused = 8,        // the unit answered, but refused (wrong state, illegal operation)
    ExitInterrupted = 130,  // Ctrl-C
};

enum class Command { Compile, Download, Read, Toggle, Ports, Help, Version };

// Whether received copies of our own requests are dropped (two-wire RS-485 adapters that
// echo): Detect lets the connect search find out, On forces it, Off forbids it.
enum class EchoMode { Detect, On, Off };

struct ManualSetting {
    std::string baud;    // e.g. "19200"
    std::string parity;  // "Even" or "None"
};

struct Options {
    Command command = Command::Help;
    std::string slotFile[3];         // --slot1..--slot3
    std::string port;                // --port: Com1..Com9, a device path or usb:SERIAL (the first)
    std::vector<std::string> ports;  // every --port, in the order given
    std::optional<ManualSetting> manual;
    int toggleSlot = 0;  // --slot N for toggle
    std::string table;   // --table PATH (empty: see TablePath.h)
    int language = 0;    // UI-language index: 0 en, 1 de, 2 fr, 3 it, 4 es
    bool quiet = false;
    bool fast = false;                 // --fast
    EchoMode echo = EchoMode::Detect;  // --echo / --no-echo
    std::string trace;                 // --trace FILE: every frame, one line each
    bool json = false;                 // --json: one report on standard output at the end
    std::string helpTopic;             // help COMMAND: the command asked about
    bool fleetUnit = false;            // run as one unit of a job over several ports
};

struct ParseResult {
    std::optional<Options> options;
    std::string error;  // set when options is empty
};

// Parses argv[1..]. Never exits; errors come back as text.
ParseResult parseCommandLine(const std::vector<std::string>& args);

// Parses "BAUD,PARITY" where PARITY is e/even or n/none in any case.
std::optional<ManualSetting> parseManual(const std::string& text);

// The overview of all commands (help, --help, a wrong command line).
const char* usageText();
// The help of one command ("download", ...), or the overview for any other topic.
std::string helpText(const std::string& topic);
// "tabsend-cli 1.6.0 (build N)".
std::string versionText();

}  // namespace tabsend::cli
