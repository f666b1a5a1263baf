/*
 * Turns the words after the program name into an Options value for tabsend-cli, or into one error
 * message. parseCommandLine first checks the first word and refuses switches given a value, then
 * parses with a Parser: a CLI11 app with one subcommand per entry of kCommands, where every
 * subcommand writes into one shared RawValues. Unknown words are collected rather than thrown, so
 * the tool words its own complaints; the raw values are then copied into Options and checked.
 * helpText builds a fresh Parser to print one command's help, and usageText and versionText give
 * fixed texts.
 */
#include "tools/cli/CliOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "app/BuildInfo.h"

#ifndef TABSEND_VERSION
#error "TABSEND_VERSION must give the program's version"
#endif

namespace tabsend::cli {

namespace {
// Each byte goes to std::tolower as unsigned char, since a negative char value would be undefined
// input for it.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// An empty string gives false, so "" never passes as a baud rate.
bool allDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}
// The rates serial ports offer: the standard rates of POSIX and Linux terminals and the
// further ones of Windows COM ports.
bool offeredBaudRate(const std::string& digits) {
    // The rates are compared as strings, so "09600" is all digits but matches no entry and is
    // refused.
    static const char* const kRates[] = {
        "50",      "75",      "110",     "134",     "150",     "200",     "300",
        "600",     "1200",    "1800",    "2400",    "4800",    "9600",    "14400",
        "19200",   "38400",   "56000",   "57600",   "115200",  "128000",  "230400",
        "256000",  "460800",  "500000",  "576000",  "921600",  "1000000", "1152000",
        "1500000", "2000000", "2500000", "3000000", "3500000", "4000000"};
    return std::any_of(std::begin(kRates), std::end(kRates),
                       [&](const char* r) { return digits == r; });
}
}  // namespace

// Splits at the first comma. For "19200,Even" the baud is "19200" and the parity is "even" once
// lowered, which gives "Even". For "19200,e,x" the parity text is "e,x", and that fails. Text with
// no comma gives nothing.
std::optional<ManualSetting> parseManual(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    ManualSetting m;
    m.baud = text.substr(0, comma);
    const std::string parity = lower(text.substr(comma + 1));
    if (!allDigits(m.baud) || !offeredBaudRate(m.baud)) return std::nullopt;
    if (parity == "e" || parity == "even") {
        m.parity = "Even";
    } else if (parity == "n" || parity == "none") {
        m.parity = "None";
    } else {
        return std::nullopt;
    }
    return m;
}

namespace {

// Indexes line up with Parser::subs, and both find and the help catch in parseCommandLine rely on
// that order.
const char* const kCommands[] = {"compile", "download", "read", "toggle", "ports", "help"};

// What the parser fills before the values are checked in our own words.
struct RawValues {
    // Index 0 holds --slot1, index 2 holds --slot3.
    std::string slotFile[3];
    std::vector<std::string> ports;
    std::string manual;
    std::string toggleSlot;
    std::string table;
    std::string language;
    std::string trace;
    std::vector<std::string> helpTopic;
    bool quiet = false;
    bool fast = false;
    bool json = false;
    bool fleetUnit = false;
    // Stays Detect unless the --echo or --no-echo callback runs.
    EchoMode echo = EchoMode::Detect;
};

// Which options a command shows in its help; the others it takes quietly as before
// (a file option on read or toggle is refused after parsing, with its own message).
struct Shown {
    // Each field picks whether its options get a group name; an option with an empty group is left
    // out of CLI11's help.
    bool slotFiles, port, manual, toggleSlot, unitOptions;
};

// compile, download, read and toggle all get every option here, bound to the same RawValues.
// Whichever subcommand parses fills the same fields, and the hidden ones are refused later when
// they do not belong.
void addOptions(CLI::App& sub, RawValues& v, const Shown& shown) {
    auto group = [](bool visible, const char* name) { return visible ? name : ""; };
    for (int n = 0; n < 3; ++n) {
        const std::string name = "--slot" + std::to_string(n + 1);
        sub.add_option(name, v.slotFile[n],
                       n == 0 ? "English language file for slot 1"
                              : "language file for slot " + std::to_string(n + 1))
            ->type_name("FILE")
            ->group(group(shown.slotFiles, "Language files"));
    }
    // TakeAll keeps every repetition in command-line order, and no extra args means each --port
    // takes exactly one word.
    sub.add_option("--port", v.ports,
                   "Com1..Com9, a device path or usb:SERIAL; repeat it for several units")
        ->type_name("PORT")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group(shown.port, "Line"));
    sub.add_option("--manual", v.manual,
                   "connect at baud B with parity P (even or none) instead of searching")
        ->type_name("B,P")
        ->group(group(shown.manual, "Line"));
    sub.add_flag("--fast", v.fast, "take a reply as complete as soon as it is whole")
        ->group(group(shown.unitOptions, "Line"));
    CLI::Option* echo = sub.add_flag_callback(
                               "--echo", [&v] { v.echo = EchoMode::On; },
                               "the line echoes every request (two-wire RS-485): drop the echo")
                            ->group(group(shown.unitOptions, "Line"));
    CLI::Option* noEcho = sub.add_flag_callback(
                                 "--no-echo", [&v] { v.echo = EchoMode::Off; },
                                 "the line does not echo: do not look for an echo")
                              ->group(group(shown.unitOptions, "Line"));
    // Giving both --echo and --no-echo is a parse error, so the last callback can never silently
    // win.
    echo->excludes(noEcho);
    sub.add_option("--slot", v.toggleSlot, "the slot to switch in or out of operation (1, 2, 3)")
        ->type_name("N")
        ->group(group(shown.toggleSlot, "Slot"));
    // Always shown, unlike the other options, since every command that has it reads or writes the
    // table.
    sub.add_option("--table", v.table,
                   "the download table (default: LanTable.ini beside the program, or the user's "
                   "copy when the program folder is not writable)")
        ->type_name("PATH")
        ->group("Output");
    sub.add_option("--trace", v.trace, "write every frame to FILE, one line each")
        ->type_name("FILE")
        ->group(group(shown.unitOptions, "Output"));
    sub.add_flag("--json", v.json, "one JSON report on standard output at the end")
        ->group("Output");
    sub.add_option("--language", v.language, "messages in en, de, fr, it or es (default en)")
        ->type_name("L")
        ->group("Output");
    sub.add_flag("-q,--quiet", v.quiet, "no progress output")->group("Output");
    // One unit of a job over several ports: the job's own run of this program.
    sub.add_flag("--fleet-unit", v.fleetUnit)->group("");
}

const char* const kFooter =
    "Slot 1 takes an English language file only.\n"
    "Exit status: 0 done, 2 usage, 3 bad input file, 4 cannot open port, 5 no connection,\n"
    "6 communication timeout, 7 data conflict, 8 refused by the unit, 130 interrupted.";

struct Parser {
    // The help and parse steps both go through this app; subcommands hang off it.
    CLI::App app{"tabsend-cli: compile language files and load them into a DEXIO", "tabsend-cli"};
    RawValues v;
    bool version = false;
    // subs[i] is the subcommand named kCommands[i].
    CLI::App* subs[std::size(kCommands)] = {};

    Parser() {
        app.set_help_flag("-h,--help", "show this help");
        app.add_flag("--version", version, "show the program's version and build");
        // At most one subcommand; with none, only --version or -h can still give a result.
        app.require_subcommand(0, 1);
        app.footer(kFooter);
        subs[0] = app.add_subcommand("compile",
                                     "Compile the language source files into the download table.");
        // The Shown fields are in order slotFiles, port, manual, toggleSlot, unitOptions; compile
        // shows only the slot files.
        addOptions(*subs[0], v, {true, false, false, false, false});
        subs[1] = app.add_subcommand(
            "download", "Compile, connect, download, read the slots back and disconnect.");
        addOptions(*subs[1], v, {true, true, true, false, true});
        subs[2] = app.add_subcommand("read", "Connect and show what each slot of the unit holds.");
        addOptions(*subs[2], v, {false, true, true, false, true});
        subs[3] = app.add_subcommand(
            "toggle", "Switch slot N in or out of operation, then read the slots back.");
        addOptions(*subs[3], v, {false, true, true, true, true});
        subs[4] =
            app.add_subcommand("ports",
                               "List the serial ports: description, USB ids and serial number, and "
                               "which of Com1..Com9 names each.");
        // ports binds only --json, to the same field the other commands use.
        subs[4]->add_flag("--json", v.json, "print the list as JSON");
        subs[5] = app.add_subcommand("help", "Show the help of a command.");
        // Zero or one COMMAND word, so a bare "help" leaves helpTopic empty.
        subs[5]->add_option("COMMAND", v.helpTopic, "the command")->expected(0, 1);
        for (CLI::App* s : subs) s->footer(kFooter);
    }

    // Gives nullptr for a name outside kCommands.
    CLI::App* find(const std::string& name) {
        for (std::size_t i = 0; i < std::size(kCommands); ++i) {
            if (name == kCommands[i]) return subs[i];
        }
        return nullptr;
    }
};

// The parser's own complaints, said as this tool has always said them.
std::string ourWords(const CLI::ParseError& e, const std::vector<std::string>& args) {
    // For ArgumentMismatch, the text before the first colon gets " needs a value". Without a
    // colon, it uses the first word of args that starts with "--" and appears in the message. Any
    // other error keeps CLI11's message.
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        const auto colon = what.find(':');
        if (colon != std::string::npos) return what.substr(0, colon) + " needs a value";
        for (const std::string& a : args) {
            if (what.find(a) != std::string::npos && a.rfind("--", 0) == 0) {
                return a + " needs a value";
            }
        }
    }
    return what;
}

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult r;
    if (args.empty()) {
        r.error = "no command given";
        return r;
    }
    const std::string& first = args[0];
    // A first word such as "foo" stops here as "unknown command 'foo'"; a word starting with '-'
    // goes on to the parser.
    if (first.rfind("-", 0) != 0 &&
        std::find(std::begin(kCommands), std::end(kCommands), first) == std::end(kCommands)) {
        r.error = "unknown command '" + first + "'";
        return r;
    }
    // The switches are on or off by being there; a value after them is a mistake.
    for (const std::string& a : args) {
        // Every word is checked, so "--json=1" anywhere gives "--json takes no value": strlen
        // minus one drops the '='.
        for (const char* flag : {"--fast=", "--echo=", "--no-echo=", "--json=", "--quiet="}) {
            if (a.rfind(flag, 0) == 0) {
                r.error = std::string(flag, std::strlen(flag) - 1) + " takes no value";
                return r;
            }
        }
    }

    Parser p;
    // With extras allowed, unknown words land in remaining() instead of throwing, and are reported
    // below in this tool's words.
    for (CLI::App* s : p.subs) s->allow_extras();
    // CLI11's vector overload of parse takes the words in reverse order, as it takes them off the
    // back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    Options o;
    try {
        p.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        o.command = Command::Help;
        for (std::size_t i = 0; i < std::size(kCommands); ++i) {
            if (p.subs[i]->parsed()) o.helpTopic = kCommands[i];
        }
        r.options = o;
        return r;
    } catch (const CLI::ParseError& e) {
        r.error = ourWords(e, args);
        return r;
    }
    // Words the top-level app could not place, such as an unknown option before the command.
    if (!p.app.remaining().empty()) {
        r.error = "unknown option '" + p.app.remaining().front() + "'";
        return r;
    }
    CLI::App* chosen = nullptr;
    // require_subcommand(0, 1) allows at most one parsed subcommand, so this finds the one chosen.
    for (CLI::App* s : p.subs) {
        if (s->parsed()) chosen = s;
    }
    if (chosen == nullptr) {
        // "--version" alone gives Version; with no command and no --version, the error is "no
        // command given".
        if (p.version) {
            o.command = Command::Version;
            r.options = o;
            return r;
        }
        r.error = "no command given";
        return r;
    }
    // A leftover starting with '-' is an unknown option; any other is a stray argument.
    if (const auto extra = chosen->remaining(); !extra.empty()) {
        r.error =
            (extra.front().rfind("-", 0) == 0 ? "unknown option '" : "unexpected argument '") +
            extra.front() + "'";
        return r;
    }
    // --version together with a command still gives Version, but only after every word was
    // accepted.
    if (p.version) {
        o.command = Command::Version;
        r.options = o;
        return r;
    }

    const std::string name = chosen->get_name();
    const RawValues& v = p.v;
    o.command = name == "compile"    ? Command::Compile
                : name == "download" ? Command::Download
                : name == "read"     ? Command::Read
                : name == "toggle"   ? Command::Toggle
                : name == "ports"    ? Command::Ports
                                     : Command::Help;
    // "help read" gives topic "read", a bare "help" an empty topic, and "help foo" an error.
    if (o.command == Command::Help) {
        o.helpTopic = v.helpTopic.empty() ? std::string() : v.helpTopic.front();
        if (!o.helpTopic.empty() && p.find(o.helpTopic) == nullptr) {
            r.error = "unknown command '" + o.helpTopic + "'";
            return r;
        }
        r.options = o;
        return r;
    }
    for (int n = 0; n < 3; ++n) o.slotFile[n] = v.slotFile[n];
    o.ports = v.ports;
    // The first --port stays in port for code that takes one unit; ports keeps them all.
    if (!o.ports.empty()) o.port = o.ports.front();
    o.table = v.table;
    o.quiet = v.quiet;
    o.fast = v.fast;
    o.echo = v.echo;
    o.trace = v.trace;
    o.json = v.json;
    o.fleetUnit = v.fleetUnit;
    // ports has only --json, so none of the checks below apply to it.
    if (o.command == Command::Ports) {
        r.options = o;
        return r;
    }
    // The count catches "--manual" given an empty value, which would otherwise skip the check.
    if (!v.manual.empty() || chosen->count("--manual") > 0) {
        o.manual = parseManual(v.manual);
        if (!o.manual) {
            r.error = "--manual takes BAUD,PARITY such as 19200,even or 9600,none";
            return r;
        }
    }
    if (chosen->count("--slot") > 0) {
        // Only the exact words "1", "2" and "3" pass, so "01" or "1.0" is refused.
        if (v.toggleSlot != "1" && v.toggleSlot != "2" && v.toggleSlot != "3") {
            r.error = "--slot takes 1, 2 or 3";
            return r;
        }
        o.toggleSlot = v.toggleSlot[0] - '0';
    }
    if (chosen->count("--language") > 0) {
        // The index is the language number: "DE" is lowered to "de" and gives 1.
        static const char* codes[] = {"en", "de", "fr", "it", "es"};
        const auto* it = std::find(std::begin(codes), std::end(codes), lower(v.language));
        if (it == std::end(codes)) {
            r.error = "--language takes en, de, fr, it or es";
            return r;
        }
        o.language = static_cast<int>(it - std::begin(codes));
    }

    // download, read and toggle each talk to a unit.
    const bool needsPort = o.command != Command::Compile && o.command != Command::Ports;
    if (needsPort && o.port.empty()) {
        r.error = "this command needs --port";
        return r;
    }
    // The checks run in this order, so a missing --port is reported before a missing --slot.
    if (o.command == Command::Toggle && o.toggleSlot == 0) {
        r.error = "toggle needs --slot 1, 2 or 3";
        return r;
    }
    // Refused only after parsing, since read and toggle take the file options quietly so they can
    // give this message.
    if ((o.command == Command::Read || o.command == Command::Toggle) &&
        (!o.slotFile[0].empty() || !o.slotFile[1].empty() || !o.slotFile[2].empty())) {
        r.error = "--slot1..--slot3 belong to compile and download";
        return r;
    }
    // A fleet unit is one process per port, so it takes exactly one.
    if (o.ports.size() > 1 && o.fleetUnit) {
        r.error = "--fleet-unit takes one --port";
        return r;
    }
    r.options = o;
    return r;
}

// Also what helpText gives for an unknown topic or for "help" itself.
const char* usageText() {
    return R"(Usage: tabsend-cli COMMAND [OPTIONS]
       tabsend-cli help COMMAND      the options of one command
       tabsend-cli --version

Commands:
  compile  [--slot1 FILE] [--slot2 FILE] [--slot3 FILE]
           Compile the language source files into the download table.
  download --port PORT... [--manual BAUD,PARITY] [--slot1 FILE] [--slot2 FILE] [--slot3 FILE]
           Compile, connect, download, read the slots back and disconnect.
  read     --port PORT... [--manual BAUD,PARITY]
           Connect and show what each slot of the unit holds.
  toggle   --port PORT... --slot N [--manual BAUD,PARITY]
           Switch slot N in or out of operation, then read the slots back.
  ports    List the serial ports: description, USB ids, serial number, Com1..Com9.

Options:
  --port PORT        Com1..Com9 (see TABSEND_COM1..9), a device path such as /dev/ttyUSB0,
                     or usb:SERIAL (the USB adapter with that serial number)
  --manual B,P       connect at baud B with parity P (even or none) instead of searching
  --fast             fast turnaround: take a reply as soon as it is whole (its length known
                     from the request, good CRC) and send the next request 3.5 characters
                     later instead of after 20 ms of silence; anything unexpected falls back
                     to the normal rule (off by default)
  --echo, --no-echo  the line echoes every request (two-wire RS-485), or does not
                     (default: found out while connecting)
  --table PATH       the download table (default: named at the end of this help)
  --trace FILE       every frame, one line each, into FILE
  --json             one JSON report on standard output at the end
  --language L       messages in en, de, fr, it or es (default en)
  --quiet            no progress output

Slot 1 takes an English language file only. Several --port options load the units at once,
one process per port, with a summary table at the end (not in the Windows build); the exit
status is then that of the first unit, in --port order, that is not done.

Exit status: 0 done, 2 usage, 3 bad input file, 4 cannot open port, 5 no connection,
6 communication timeout, 7 data conflict, 8 refused by the unit, 130 interrupted.
)";
}

// Builds a new Parser on each call, so help never depends on a previous parse.
std::string helpText(const std::string& topic) {
    Parser p;
    CLI::App* sub = p.find(topic);
    if (sub == nullptr || topic == "help") return usageText();
    std::string text = sub->help();
    // The parser names the command alone; the program's name goes in front.
    const std::string usage = "Usage: " + topic;
    // Only the first "Usage: <topic>" is changed.
    if (const auto at = text.find(usage); at != std::string::npos) {
        text.replace(at, usage.size(), "Usage: tabsend-cli " + topic);
    }
    return text;
}

// Joins the compile-time TABSEND_VERSION with BuildLetter() and BuildName().
std::string versionText() {
    return std::string("tabsend-cli ") + TABSEND_VERSION + " (build " + BuildLetter() + ", " +
           BuildName() + ")";
}

}  // namespace tabsend::cli
