/*
 * Tests the command-line parser: parseCommandLine turning argument lists into either an Options or
 * an error text, parseManual reading a baud and parity pair, and the usage, help and version
 * texts. Each test passes argument vectors through the local parse wrapper, then checks the fields
 * of the resulting options or that options is empty and error holds a message. Together the cases
 * pin which options each command accepts, the defaults (echo detection, fast off, empty trace, no
 * JSON), the repeat rules for --port and --echo, and the exact wording of complaints.
 */
#include "tools/cli/CliOptions.h"

#include <gtest/gtest.h>

namespace tabsend::cli {
namespace {

// Takes the vector by value so tests can pass brace lists of string literals straight in.
ParseResult parse(std::vector<std::string> args) {
    return parseCommandLine(args);
}

TEST(CliOptions, DownloadTakesPortSlotsManualTableAndLanguage) {
    auto r = parse({"download", "--port", "Com3", "--slot1", "en.ini", "--slot3", "fr.ini",
                    "--manual", "9600,None", "--table", "/tmp/t.ini", "--language", "DE"});
    ASSERT_TRUE(r.options) << r.error;
    const Options& o = *r.options;
    EXPECT_EQ(o.command, Command::Download);
    EXPECT_EQ(o.port, "Com3");
    EXPECT_EQ(o.slotFile[0], "en.ini");
    // --slot2 was not given, so its entry stays empty while slots 1 and 3 keep their files.
    EXPECT_EQ(o.slotFile[1], "");
    EXPECT_EQ(o.slotFile[2], "fr.ini");
    ASSERT_TRUE(o.manual);
    EXPECT_EQ(o.manual->baud, "9600");
    EXPECT_EQ(o.manual->parity, "None");
    EXPECT_EQ(o.table, "/tmp/t.ini");
    // The language name ends up as a number; "DE" gives 1, and FleetJobTest's language 2 goes back
    // out as "fr".
    EXPECT_EQ(o.language, 1);
}

TEST(CliOptions, ManualSettingForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* parity;
    };
    // Parity is accepted as a letter or a word in any case, odd parity is refused, exactly two
    // fields are needed, and the rate must be one a serial port offers with no leading zero.
    const Case cases[] = {
        {"19200,e", true, "Even"},
        {"19200,EVEN", true, "Even"},
        {"9600,n", true, "None"},
        {"9600,none", true, "None"},
        {"9600,o", false, ""},
        {"fast,e", false, ""},
        {"9600", false, ""},
        {",e", false, ""},
        {"19200,e,8,1", false, ""},
        // Only rates a serial port offers.
        {"0,even", false, ""},
        {"9999999,none", false, ""},
        {"12345,e", false, ""},
        {"019200,e", false, ""},
        {"115200,n", true, "None"},
        {"57600,e", true, "Even"},
    };
    for (const auto& c : cases) {
        auto m = parseManual(c.text);
        EXPECT_EQ(m.has_value(), c.ok) << c.text;
        // Parity is compared only when parseManual accepted the text and the case expects it to,
        // so a wrong result never dereferences an empty optional.
        if (m && c.ok) {
            EXPECT_EQ(m->parity, c.parity) << c.text;
        }
    }
}

TEST(CliOptions, RefusesIncompleteOrWrongCommandLines) {
    // Each list must be refused with a non-empty error; the trailing comments give the reason for
    // the less obvious ones.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"flash"},
        {"download", "--slot1", "en.ini"},  // no port
        {"read"},                           // no port
        {"toggle", "--port", "Com1"},       // no slot
        {"toggle", "--port", "Com1", "--slot", "4"},
        {"read", "--port", "Com1", "--slot1", "x"},  // files belong to compile/download
        {"compile", "--slot1"},                      // missing value
        {"compile", "--language", "nl"},
        {"compile", "--colour"},
    };
    for (const auto& args : bad) {
        auto r = parse(args);
        // The label prints the command word, or "(none)" for the empty list, since args[0] would
        // not exist there.
        EXPECT_FALSE(r.options) << (args.empty() ? std::string("(none)") : args[0]);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(CliOptions, CompileNeedsNoPortAndToggleTakesTheSlot) {
    auto c = parse({"compile"});
    ASSERT_TRUE(c.options);
    EXPECT_EQ(c.options->command, Command::Compile);
    // A plain device path is taken as the port, --slot 2 becomes toggleSlot 2, and -q sets quiet.
    auto t = parse({"toggle", "--port", "/dev/pts/4", "--slot", "2", "-q"});
    ASSERT_TRUE(t.options) << t.error;
    EXPECT_EQ(t.options->toggleSlot, 2);
    EXPECT_TRUE(t.options->quiet);
    auto h = parse({"--help"});
    ASSERT_TRUE(h.options);
    EXPECT_EQ(h.options->command, Command::Help);
}

TEST(CliOptions, EchoIsFoundOutUnlessForcedOrForbidden) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        EchoMode echo;
    };
    // Repeating the same echo flag is allowed, giving both flags is refused in either order, and
    // the flag takes no value.
    const Case cases[] = {
        {{"download", "--port", "Com1"}, true, EchoMode::Detect},
        {{"download", "--port", "Com1", "--echo"}, true, EchoMode::On},
        {{"read", "--no-echo", "--port", "/dev/ttyUSB0"}, true, EchoMode::Off},
        {{"toggle", "--port", "Com2", "--slot", "1", "--echo", "--echo"}, true, EchoMode::On},
        {{"read", "--port", "Com1", "--echo", "--no-echo"}, false, EchoMode::Detect},
        {{"read", "--port", "Com1", "--no-echo", "--echo"}, false, EchoMode::Detect},
        {{"read", "--port", "Com1", "--echo=yes"}, false, EchoMode::Detect},
    };
    for (const auto& c : cases) {
        const auto r = parse(c.args);
        const std::string line = ::testing::PrintToString(c.args);
        // ASSERT stops the loop at the first case that parses wrongly, so later cases never read
        // options that are not there.
        ASSERT_EQ(r.options.has_value(), c.ok) << line << ": " << r.error;
        if (c.ok) {
            EXPECT_EQ(r.options->echo, c.echo) << line;
        } else {
            EXPECT_FALSE(r.error.empty()) << line;
        }
    }
    const std::string usage = usageText();
    EXPECT_NE(usage.find("--echo"), std::string::npos);
    EXPECT_NE(usage.find("--no-echo"), std::string::npos);
}

TEST(CliOptions, PortRepeatsInOrderAndTheFirstIsThePort) {
    // --port may repeat; every value is kept in ports in the order given, and port holds the first
    // one.
    auto r = parse({"download", "--port", "/dev/pts/3", "--slot1", "en.ini", "--port", "usb:FT1234",
                    "--port", "Com2"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->ports, (std::vector<std::string>{"/dev/pts/3", "usb:FT1234", "Com2"}));
    EXPECT_EQ(r.options->port, "/dev/pts/3");
    EXPECT_EQ(r.options->slotFile[0], "en.ini");
}

TEST(CliOptions, LineAndOutputOptionsReachTheirFields) {
    // One read line sets fast, echo off, a trace file and JSON output all at once.
    auto r = parse({"read", "--port", "Com1", "--fast", "--no-echo", "--trace", "t.txt", "--json"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_TRUE(r.options->fast);
    EXPECT_EQ(r.options->echo, EchoMode::Off);
    EXPECT_EQ(r.options->trace, "t.txt");
    EXPECT_TRUE(r.options->json);
    auto e = parse({"toggle", "--port", "Com1", "--slot", "3", "--echo"});
    ASSERT_TRUE(e.options) << e.error;
    EXPECT_EQ(e.options->echo, EchoMode::On);
    EXPECT_FALSE(e.options->fast);
    // With none of those options: echo is detected, the trace is empty and JSON is off.
    auto d = parse({"read", "--port", "Com1"});
    ASSERT_TRUE(d.options);
    EXPECT_EQ(d.options->echo, EchoMode::Detect);
    EXPECT_TRUE(d.options->trace.empty());
    EXPECT_FALSE(d.options->json);
}

TEST(CliOptions, HelpVersionAndPortsNeedNoPort) {
    struct Case {
        std::vector<std::string> args;
        Command command;
        std::string topic;
    };
    const Case cases[] = {
        {{"help"}, Command::Help, ""},
        {{"help", "download"}, Command::Help, "download"},
        {{"toggle", "--help"}, Command::Help, "toggle"},
        {{"-h"}, Command::Help, ""},
        {{"--version"}, Command::Version, ""},
        {{"ports"}, Command::Ports, ""},
    };
    for (const auto& c : cases) {
        auto r = parse(c.args);
        ASSERT_TRUE(r.options) << c.args[0] << ": " << r.error;
        EXPECT_EQ(r.options->command, c.command) << c.args[0];
        EXPECT_EQ(r.options->helpTopic, c.topic) << c.args[0];
    }
    // Help for an unknown topic is refused like an unknown command.
    EXPECT_FALSE(parse({"help", "flash"}).options);
    EXPECT_NE(helpText("toggle").find("--slot N"), std::string::npos);
    EXPECT_NE(helpText("toggle").find("Usage: tabsend-cli toggle [OPTIONS]"), std::string::npos);
    EXPECT_NE(helpText("download").find("--trace"), std::string::npos);
    EXPECT_NE(versionText().find("1.6.0"), std::string::npos);
}

TEST(CliOptions, ComplaintsKeepTheirWording) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The error text must match word for word, not just be present.
    const Case cases[] = {
        {{"compile", "--slot1"}, "--slot1 needs a value"},
        {{"read", "--port"}, "--port needs a value"},
        {{"compile", "--colour"}, "unknown option '--colour'"},
        {{"flash"}, "unknown command 'flash'"},
        {{"read"}, "this command needs --port"},
        {{"toggle", "--port", "Com1"}, "toggle needs --slot 1, 2 or 3"},
        {{"read", "--port", "Com1", "--slot2", "x"},
         "--slot1..--slot3 belong to compile and download"},
        {{"read", "--port", "Com1", "--manual", "9600,o"},
         "--manual takes BAUD,PARITY such as 19200,even or 9600,none"},
    };
    for (const auto& c : cases) {
        auto r = parse(c.args);
        EXPECT_FALSE(r.options) << c.args[0];
        EXPECT_EQ(r.error, c.error) << c.args[0];
    }
}

TEST(CliOptions, FastTurnaroundIsOffUnlessAsked) {
    auto normal = parse({"download", "--port", "/dev/pts/4"});
    ASSERT_TRUE(normal.options) << normal.error;
    EXPECT_FALSE(normal.options->fast);
    for (const char* command : {"download", "read", "toggle"}) {
        std::vector<std::string> args{command, "--port", "/dev/pts/4", "--fast"};
        // toggle also needs --slot, or the command line would be refused before --fast is checked.
        if (std::string(command) == "toggle") args.insert(args.end(), {"--slot", "1"});
        auto r = parse(args);
        ASSERT_TRUE(r.options) << command << ": " << r.error;
        EXPECT_TRUE(r.options->fast) << command;
    }
}

}  // namespace
}  // namespace tabsend::cli
