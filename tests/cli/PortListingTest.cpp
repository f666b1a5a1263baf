// The ports command and --port usb:SERIAL over fixture entries of the system's port list.

#include "tools/cli/PortListing.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "link/AccessHint.h"
#include "tools/cli/CliTool.h"

namespace tabsend::cli {
namespace {

// Four ports in a fixed order that the tests index into: the built-in /dev/ttyS0 with no USB ids
// comes first, then three adapters, where the CH340 one has an empty serial number and so can
// never be picked by usb:SERIAL.
std::vector<SerialPortInfo> Fixture() {
    SerialPortInfo ftdi{"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A10K3Z7Q", 0x0403, 0x6001};
    SerialPortInfo ch340{"/dev/ttyUSB1", "USB Serial", "QinHeng", "", 0x1a86, 0x7523};
    SerialPortInfo cp210x{"/dev/ttyUSB2", "CP2102 USB to UART", "Silicon Labs", "0001", 0x10c4,
                          0xea60};
    SerialPortInfo builtIn{"/dev/ttyS0", "", "", "", std::nullopt, std::nullopt};
    return {builtIn, ftdi, ch340, cp210x};
}

// The lambda captures the map by value, so the lookup outlives the argument; a name missing from
// the map reads as an unset variable.
PortMap MapWith(std::map<std::string, std::string> env) {
    return PortMap(PortMap::Naming::Posix,
                   [env](const std::string& name) -> std::optional<std::string> {
                       const auto it = env.find(name);
                       if (it == env.end()) return std::nullopt;
                       return it->second;
                   });
}

#ifndef _WIN32  // device paths and Com entries as Linux names them
TEST(PortListing, TableNamesEachPortsComEntriesUsbIdsAndSerialNumber) {
    const PortMap map =
        MapWith({{"TABSEND_COM3", "/dev/ttyUSB0"}, {"TABSEND_COM5", "/dev/ttyUSB0"}});
    const auto ports = Fixture();
    EXPECT_EQ(ComEntriesFor(ports[0], map), "Com1");  // /dev/ttyS0 by the default naming
    // Two variables pointing at the same device both show up, joined by one space in the order
    // Com3 then Com5.
    EXPECT_EQ(ComEntriesFor(ports[1], map), "Com3 Com5");
    // /dev/ttyUSB1 has no variable pointing at it and gets no name from the default naming, so it
    // has no Com entry.
    EXPECT_EQ(ComEntriesFor(ports[2], map), "");

    const std::string table = PortTable(ports, map);
    std::vector<std::string> lines;
    // Splits the table into its rows at each newline.
    for (std::size_t at = 0; at < table.size();) {
        const auto end = table.find('\n', at);
        lines.push_back(table.substr(at, end - at));
        at = end + 1;
    }
    // One header row plus one row for each of the four fixture ports.
    ASSERT_EQ(lines.size(), 5u) << table;
    // rfind with a start of 0 matches only at the very start, so this checks that the header
    // begins with "Port".
    EXPECT_EQ(lines[0].rfind("Port", 0), 0u) << lines[0];
    // Rows keep the order of the fixture list, so row 2 (after the header and /dev/ttyS0) is the
    // FTDI adapter.
    const std::string& ftdi = lines[2];
    for (const char* part :
         {"/dev/ttyUSB0", "Com3 Com5", "0403:6001", "A10K3Z7Q", "FT232R USB UART (FTDI)"}) {
        EXPECT_NE(ftdi.find(part), std::string::npos) << part << " in " << ftdi;
    }
    EXPECT_NE(lines[3].find("1a86:7523"), std::string::npos) << lines[3];
    EXPECT_NE(lines[1].find("/dev/ttyS0"), std::string::npos);

    // An empty port list gives a message instead of a header alone.
    EXPECT_NE(PortTable({}, map).find("no serial port"), std::string::npos);

    // A Com entry pointed at a device the system does not list is named below the table.
    const PortMap pty = MapWith({{"TABSEND_COM2", "/dev/pts/7"}, {"TABSEND_COM3", "/dev/ttyUSB0"}});
    // Com2 points at /dev/pts/7, which is not in the fixture list, so it gets a line below the
    // table; Com3 points at a listed device, so it gets none.
    const std::string withPty = PortTable(ports, pty);
    EXPECT_NE(withPty.find("Com2 is /dev/pts/7 (set by TABSEND_COM2; not in the system's list)\n"),
              std::string::npos)
        << withPty;
    EXPECT_EQ(withPty.find("Com3 is"), std::string::npos) << "listed above: " << withPty;
    // In the first map every entry points at a listed device, so no line below the table appears.
    EXPECT_EQ(table.find(" is "), std::string::npos) << table;
}

#endif  // _WIN32

TEST(PortListing, JsonListsEveryPortWithNullForUnknownIds) {
    // With an empty environment, the only Com entry comes from the default naming of /dev/ttyS0.
    const auto list = nlohmann::json::parse(PortJson(Fixture(), MapWith({})));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]["device"], "/dev/ttyS0");
    // Ports without USB ids give JSON null rather than an empty string or zero.
    EXPECT_TRUE(list[0]["vendor_id"].is_null());
    EXPECT_EQ(list[1]["vendor_id"], "0403");
    EXPECT_EQ(list[1]["product_id"], "6001");
    EXPECT_EQ(list[1]["serial_number"], "A10K3Z7Q");
    EXPECT_EQ(list[0]["com"], "Com1");
}

TEST(PortListing, UsbSerialPicksTheAdapterWithThatNumber) {
    const PortMap map = MapWith({{"TABSEND_COM2", "/dev/pts/9"}});
    // An empty device means that no port is chosen, and an empty errorPart means that no error is
    // expected.
    struct Case {
        std::string argument;
        std::string device;
        std::string errorPart;
    };
    const Case cases[] = {
        {"usb:A10K3Z7Q", "/dev/ttyUSB0", ""},
        {"usb:0001", "/dev/ttyUSB2", ""},
        {"usb:a10k3z7q", "", "No serial adapter with the serial number a10k3z7q"},
        {"usb:NOPE", "", "No serial adapter with the serial number NOPE is connected"},
        {"usb:", "", "needs the adapter's serial number"},
        {"Com2", "/dev/pts/9", ""},
        {"/dev/ttyACM0", "/dev/ttyACM0", ""},
    };
    for (const Case& c : cases) {
        const PortChoice choice = ChoosePort(c.argument, Fixture(), map);
        EXPECT_EQ(choice.device, c.device) << c.argument;
        if (c.errorPart.empty()) {
            EXPECT_TRUE(choice.error.empty()) << c.argument << ": " << choice.error;
        } else {
            EXPECT_NE(choice.error.find(c.errorPart), std::string::npos)
                << c.argument << ": " << choice.error;
        }
    }
    // Two adapters with one number: the choice would depend on the order they came up in.
    auto twins = Fixture();
    // twins[2] is /dev/ttyUSB1 (the CH340), which is given the FTDI adapter's serial number, so
    // two adapters now match.
    twins[2].serialNumber = "A10K3Z7Q";
    const PortChoice both = ChoosePort("usb:A10K3Z7Q", twins, map);
    EXPECT_TRUE(both.device.empty());
    // The error names both matching devices, in list order, and no device is chosen.
    EXPECT_NE(both.error.find("/dev/ttyUSB0 and /dev/ttyUSB1"), std::string::npos) << both.error;
}

#ifndef _WIN32  // device groups are POSIX
TEST(AccessHint, NamesTheDevicesGroupAndTheCommandThatJoinsIt) {
    // The process id in the name keeps test runs that happen at the same time from sharing one
    // file.
    const auto file =
        std::filesystem::temp_directory_path() / ("access-hint-" + std::to_string(::getpid()));
    std::ofstream(file) << "x";
    // A newly created file belongs to the process's own group, which the hint then names.
    const std::string hint = AccessHint(file.string());
    std::filesystem::remove(file);
    // The file belongs to our own group; the hint names it, whatever it is called here.
    ASSERT_FALSE(hint.empty());
    const auto at = hint.find("sudo usermod -aG ");
    ASSERT_NE(at, std::string::npos) << hint;
    // 17 is the length of "sudo usermod -aG "; the group name runs from there to the next space.
    const std::string group = hint.substr(at + 17, hint.find(' ', at + 17) - at - 17);
    EXPECT_EQ(hint, AccessHintForGroup(group));
    EXPECT_EQ(AccessHintForGroup("dialout"),
              "The device belongs to the group dialout. Add yourself to it with: sudo usermod "
              "-aG dialout $USER (then log out and in again).");
    // A path that does not exist gives no hint.
    EXPECT_EQ(AccessHint("/nonexistent/ttyUSB9"), "");
}

}  // namespace
}  // namespace tabsend::cli

namespace tabsend::cli {
namespace {

// The run of one unit takes the port from the system's list through the seam: usb:SERIAL
// becomes that adapter's device, and the adapter goes into the report.
#endif  // _WIN32

TEST(PortListing, AUnitRunOpensTheAdapterTheSerialNumberNames) {
    Options o;
    o.command = Command::Read;
    o.port = "usb:FT77";
    o.ports = {o.port};
    o.quiet = true;
    o.json = true;
    // Both output streams go to one temporary file, so the run prints nothing to the console.
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    ToolContext ctx;
    ctx.out = sink;
    ctx.err = sink;
    int listed = 0;
    // This replaces the system's port list; the counter shows that the single run asks for the
    // list exactly once.
    ctx.listPorts = [&] {
        ++listed;
        return std::vector<SerialPortInfo>{
            {"/nonexistent/ttyUSB7", "FT232R USB UART", "FTDI", "FT77", 0x0403, 0x6001}};
    };
    const UnitResult u = runUnit(o, ctx);
    std::fclose(sink);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(u.device, "/nonexistent/ttyUSB7");
    EXPECT_EQ(u.exitStatus, ExitCannotOpen);  // the device is not there
    ASSERT_TRUE(u.adapter);
    EXPECT_EQ(u.adapter->serialNumber, "FT77");
    const auto j = nlohmann::json::parse(UnitJson(u));
    EXPECT_EQ(j["adapter"]["vendor_id"], "0403");
    EXPECT_EQ(j["device"], "/nonexistent/ttyUSB7");
    EXPECT_EQ(j["port"], "usb:FT77");
    // No exchanges are counted because the device never opens.
    EXPECT_EQ(j["exchanges"], 0);

    // The second run reuses ctx, including the seam, and asks for a serial number that the seam's
    // one adapter lacks.
    o.port = "usb:NOPE";
    o.ports = {o.port};
    sink = std::tmpfile();
    ctx.out = ctx.err = sink;
    const UnitResult none = runUnit(o, ctx);
    std::fclose(sink);
    EXPECT_EQ(none.exitStatus, ExitCannotOpen);
    // When no adapter matches, no device is chosen and the failure is reported as a failure to
    // open.
    EXPECT_TRUE(none.device.empty());
    EXPECT_NE(none.report.message.find("serial number NOPE"), std::string::npos);
}

}  // namespace
}  // namespace tabsend::cli
