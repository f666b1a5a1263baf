// One contract for every serial port layer of the link, run as one table against the Qt
// layer (QtSerialPort on Linux) and the Win32 layer (Win32SerialPort under Wine, through its
// COM1 pointed at the test's pseudo-terminal), so that the two cannot drift apart. The test
// holds the master side of the terminal and plays the device.
//
// The Win32 cases need the Windows build (TABSEND_WIN_BUILD, see tests/wine/WineRig.h) and
// are skipped without it; scripts/dev.sh runs them in its Windows step.

#include <gtest/gtest.h>
#include <termios.h>

#include <QCoreApplication>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/ModBusDll.h"
#include "link/QtEventPump.h"
#include "link/QtSerialPort.h"
#include "link/QtTickTimer.h"
#include "tests/link/qt/PtyPair.h"
#include "tests/wine/WineRig.h"

namespace tabsend {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qttest::PtyPair;

// The port under test, as the contract sees it: the SerialPort calls plus the waits a link
// makes (yields of the event pump, Timer1 ticks).
class PortUnderTest {
  public:
    virtual ~PortUnderTest() = default;
    // The name the layer opens the terminal by (after pointing it there where needed).
    virtual std::string deviceFor(const PtyPair& pty) = 0;
    // A port that does not exist.
    virtual std::string missingDevice() const = 0;
    virtual CommError open(const std::string& device, const std::string& settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() = 0;
    virtual std::string settings() = 0;
    virtual int inBufferCount() = 0;
    virtual int outBufferCount() = 0;
    virtual Bytes input() = 0;
    virtual CommError output(const Bytes& bytes) = 0;
    virtual void discardInput() = 0;
    virtual void discardOutput() = 0;
    virtual CommError takeError() = 0;
    // Yields until `count` bytes wait (at most maxYields); the count then.
    virtual int waitIn(int count, int maxYields) = 0;
    // Yields until nothing is left to send (at most maxYields); what is left then.
    virtual int waitSent(int maxYields) = 0;
    // Runs Timer1 at 10 ms and yields until the port has closed (at most maxTicks); the
    // ticks that came before, -1 when it stayed open.
    virtual int ticksUntilClosed(int maxTicks) = 0;
};

// ---- the Qt layer, in this process ----

class QtPort final : public PortUnderTest {
  public:
    std::string deviceFor(const PtyPair& pty) override { return pty.slavePath(); }
    std::string missingDevice() const override { return "/dev/tabsend-no-such-port"; }
    CommError open(const std::string& d, const std::string& s) override { return port_.open(d, s); }
    void close() override { port_.close(); }
    bool isOpen() override { return port_.isOpen(); }
    std::string settings() override { return port_.settings(); }
    int inBufferCount() override { return port_.inBufferCount(); }
    int outBufferCount() override { return port_.outBufferCount(); }
    Bytes input() override { return port_.input(); }
    CommError output(const Bytes& b) override { return port_.output(b); }
    void discardInput() override { port_.discardInput(); }
    void discardOutput() override { port_.discardOutput(); }
    CommError takeError() override { return port_.takeError(); }
    int waitIn(int count, int maxYields) override {
        for (int i = 0; i < maxYields && port_.inBufferCount() < count; ++i) pump_.yieldOnce();
        return port_.inBufferCount();
    }
    int waitSent(int maxYields) override {
        for (int i = 0; i < maxYields && port_.outBufferCount() > 0; ++i) pump_.yieldOnce();
        return port_.outBufferCount();
    }
    int ticksUntilClosed(int maxTicks) override {
        int ticks = 0;
        timer1_.start(10, [&ticks] { ++ticks; });
        while (port_.isOpen() && ticks < maxTicks) pump_.yieldOnce();
        timer1_.stop();
        return port_.isOpen() ? -1 : ticks;
    }

  private:
    QtEventPump pump_;
    QtTickTimer timer1_;
    QtSerialPort port_;
};

// ---- the Win32 layer, in serial_agent.exe under Wine ----

class Win32Port final : public PortUnderTest {
  public:
    Win32Port(winetest::WineRig& rig, const std::filesystem::path& log)
        : rig_(rig),
          agent_(rig.command(rig.winBuild() / "tests/link/win32/serial_agent.exe", {}), log) {}

    bool started() { return agent_.started() && ask("isopen") == "0"; }

    std::string deviceFor(const PtyPair& pty) override {
        EXPECT_TRUE(rig_.pointCom1At(pty.slavePath()));
        return "COM1";
    }
    std::string missingDevice() const override { return "COM250"; }
    CommError open(const std::string& d, const std::string& s) override {
        return error(ask("open " + d + " " + s));
    }
    void close() override { ask("close"); }
    bool isOpen() override { return ask("isopen") == "1"; }
    std::string settings() override {
        const std::string s = ask("settings");
        return s == "-" ? "" : s;
    }
    int inBufferCount() override { return number(ask("in")); }
    int outBufferCount() override { return number(ask("out")); }
    Bytes input() override {
        const std::string h = ask("input");
        Bytes b;
        if (h == "-") return b;
        for (std::size_t i = 0; i + 1 < h.size(); i += 2)
            b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
        return b;
    }
    CommError output(const Bytes& bytes) override {
        static const char digits[] = "0123456789abcdef";
        std::string h;
        for (std::uint8_t x : bytes) {
            h += digits[x >> 4];
            h += digits[x & 15];
        }
        return error(ask("output " + h));
    }
    void discardInput() override { ask("discardin"); }
    void discardOutput() override { ask("discardout"); }
    CommError takeError() override { return error(ask("takeerror")); }
    int waitIn(int count, int maxYields) override {
        return number(ask("waitin " + std::to_string(count) + " " + std::to_string(maxYields)));
    }
    int waitSent(int maxYields) override {
        return number(ask("waitsent " + std::to_string(maxYields)));
    }
    int ticksUntilClosed(int maxTicks) override {
        std::istringstream in(ask("ticksuntilclosed " + std::to_string(maxTicks)));
        int ticks = -1, open = 1;
        in >> ticks >> open;
        return open != 0 ? -1 : ticks;
    }

  private:
    std::string ask(const std::string& line) {
        const auto answer = agent_.ask(line);
        EXPECT_TRUE(answer.has_value()) << "serial_agent.exe gave no answer to: " << line;
        return answer.value_or("");
    }
    static int number(const std::string& s) {
        try {
            return std::stoi(s);
        } catch (...) {
            ADD_FAILURE() << "not a number: " << s;
            return -1;
        }
    }
    static CommError error(const std::string& answer) {
        if (answer == "ok") return {};
        std::istringstream in(answer);
        std::string word;
        int n = 0;
        in >> word >> n;
        std::string text;
        std::getline(in >> std::ws, text);
        if (word != "err") return {CommErrorNumber::Other, "unexpected answer: " + answer};
        return {static_cast<CommErrorNumber>(n), text};
    }

    winetest::WineRig& rig_;
    winetest::LineChild agent_;
};

// ---- the contract ----

enum class Layer { Qt, Win32 };

std::string layerName(const ::testing::TestParamInfo<Layer>& info) {
    return info.param == Layer::Qt ? "Qt" : "Win32";
}

class SerialContract : public ::testing::TestWithParam<Layer> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pty.ok()) << "no pseudo-terminal available";
        if (GetParam() == Layer::Qt) {
            port = std::make_unique<QtPort>();
            return;
        }
        std::string why;
        winetest::WineRig* rig = winetest::WineRig::get(&why);
        if (rig == nullptr && winetest::WineRig::required()) FAIL() << "no Wine rig: " << why;
        if (rig == nullptr) GTEST_SKIP() << "Win32 layer under Wine not run: " << why;
        auto win = std::make_unique<Win32Port>(*rig, rig->prefix() / "serial_agent.err");
        ASSERT_TRUE(win->started()) << "serial_agent.exe did not start";
        port = std::move(win);
    }

    // Opens the terminal at `settings`, with the test failing when it does not open.
    void openAt(const std::string& settings) {
        const CommError e = port->open(port->deviceFor(pty), settings);
        ASSERT_TRUE(e.ok()) << e.description;
    }

    PtyPair pty;
    std::unique_ptr<PortUnderTest> port;
};

// The eight settings of the Automatic search and the download's 57600,e,8,1, as the line sees
// them. A pseudo-terminal keeps the baud rate and the stop bits but has no parity: only the
// stop bits tell "…,e,8,1" from "…,n,8,2" there.
TEST_P(SerialContract, EachSearchSettingReachesTheLine) {
    struct Case {
        const char* settings;
        speed_t speed;
        bool twoStopBits;
    };
    const Case cases[] = {
        {"9600,e,8,1", B9600, false},   {"9600,n,8,2", B9600, true},
        {"19200,e,8,1", B19200, false}, {"19200,n,8,2", B19200, true},
        {"38400,e,8,1", B38400, false}, {"38400,n,8,2", B38400, true},
        {"57600,e,8,1", B57600, false}, {"57600,n,8,2", B57600, true},
        {"57600,E,8,1", B57600, false},  // the download's setting, as Manual mode spells it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const CommError e = port->open(port->deviceFor(pty), c.settings);
        ASSERT_TRUE(e.ok()) << e.description;
        EXPECT_TRUE(port->isOpen());
        EXPECT_EQ(port->settings(), c.settings);
        const termios tio = pty.slaveTermios();
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << "no flow control";
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u) << "no flow control";
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << "raw bytes";
        port->close();
        EXPECT_FALSE(port->isOpen());
    }
}

// The connect exchange both ways, and the counts on the way.
TEST_P(SerialContract, RequestAndReplyMakeTheRoundTrip) {
    openAt("57600,e,8,1");
    const Bytes request = buildFrame(0x21, 0x7E, Bytes{0x01});
    const Bytes reply = buildFrame(0x21, 0x7E, Bytes{0x02});
    ASSERT_TRUE(port->output(request).ok());
    EXPECT_EQ(port->waitSent(300), 0);
    EXPECT_EQ(pty.read(request.size(), 5000), request);
    EXPECT_EQ(port->inBufferCount(), 0);
    ASSERT_TRUE(pty.write(reply));
    EXPECT_EQ(port->waitIn(static_cast<int>(reply.size()), 300), static_cast<int>(reply.size()));
    EXPECT_EQ(port->input(), reply);
    EXPECT_EQ(port->inBufferCount(), 0);
    EXPECT_TRUE(port->input().empty());
    EXPECT_TRUE(port->takeError().ok());
}

// The largest request of the download (a bitmap block, 267 bytes) leaves whole and in order,
// and the output count falls to 0 once the line has it; input is counted byte for byte.
TEST_P(SerialContract, QueueCountsFollowTheBytes) {
    openAt("57600,e,8,1");
    Bytes data(263);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes frame = buildFrame(0x21, 0x5A, data);
    ASSERT_EQ(frame.size(), 267u);
    ASSERT_TRUE(port->output(frame).ok());
    const int right = port->outBufferCount();
    EXPECT_GE(right, 0);
    EXPECT_LE(right, 267);
    EXPECT_EQ(pty.read(frame.size(), 5000), frame);
    EXPECT_EQ(port->waitSent(300), 0);

    for (int part : {1, 7, 255}) {
        SCOPED_TRACE(part);
        ASSERT_TRUE(pty.write(Bytes(static_cast<std::size_t>(part), 0x5A)));
        EXPECT_EQ(port->waitIn(part, 300), part);
        EXPECT_EQ(port->inBufferCount(), part) << "no more than came";
        EXPECT_EQ(port->input().size(), static_cast<std::size_t>(part));
    }
    EXPECT_TRUE(port->takeError().ok());
}

// Discarded input is gone and what comes later is kept; discarded output never reaches the
// line once discarded, and the count is 0.
TEST_P(SerialContract, DiscardsDropWhatWaits) {
    openAt("57600,e,8,1");
    ASSERT_TRUE(pty.write(Bytes{1, 2, 3, 4}));
    ASSERT_EQ(port->waitIn(4, 300), 4);
    port->discardInput();
    EXPECT_EQ(port->inBufferCount(), 0);
    EXPECT_TRUE(port->input().empty());
    ASSERT_TRUE(pty.write(Bytes{9}));
    EXPECT_EQ(port->waitIn(1, 300), 1);
    EXPECT_EQ(port->input(), Bytes{9});

    ASSERT_TRUE(port->output(Bytes{7, 7, 7}).ok());
    EXPECT_EQ(pty.read(3, 5000), (Bytes{7, 7, 7}));
    port->discardOutput();
    EXPECT_EQ(port->outBufferCount(), 0);
    // The port goes on after a discard.
    ASSERT_TRUE(port->output(Bytes{8}).ok());
    EXPECT_EQ(pty.read(1, 5000), Bytes{8});
    EXPECT_TRUE(port->takeError().ok());
}

// Bytes the device sent before the port opened are not taken for a reply.
TEST_P(SerialContract, OpenStartsWithNoStaleInput) {
    openAt("57600,e,8,1");
    ASSERT_TRUE(pty.write(Bytes{0x55, 0x66}));
    ASSERT_EQ(port->waitIn(2, 300), 2);
    port->close();
    openAt("57600,e,8,1");
    port->waitIn(1, 3);
    EXPECT_EQ(port->inBufferCount(), 0);
}

TEST_P(SerialContract, OpenWhileOpenIsRefusedAndChangesNothing) {
    openAt("9600,n,8,2");
    const CommError again = port->open(port->deviceFor(pty), "57600,e,8,1");
    EXPECT_EQ(again.number, CommErrorNumber::PortAlreadyOpen) << again.description;
    EXPECT_EQ(port->settings(), "9600,n,8,2");
    const termios tio = pty.slaveTermios();
    EXPECT_EQ(cfgetospeed(&tio), B9600);
}

TEST_P(SerialContract, MalformedSettingsGive8015AndLeaveThePortClosed) {
    for (const char* text : {"57600", "57600,e,8", "57600,x,8,1", "57600,e,9,1", "57600,e,8,3",
                             "0,e,8,1", "fast,e,8,1", "57600,e,8,1,1"}) {
        SCOPED_TRACE(text);
        const CommError e = port->open(port->deviceFor(pty), text);
        EXPECT_EQ(static_cast<int>(e.number), 8015) << e.description;
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(port->settings(), "");
    }
}

TEST_P(SerialContract, MissingPortIsNotFoundAndNamed) {
    const std::string missing = port->missingDevice();
    const CommError e = port->open(missing, "57600,e,8,1");
    EXPECT_EQ(e.number, CommErrorNumber::DeviceNotFound) << e.description;
    EXPECT_NE(e.description.find(missing), std::string::npos) << e.description;
    EXPECT_FALSE(port->isOpen());
}

// The other side goes away (a USB adapter pulled, the simulator killed): the port notices
// within one tick of Timer1 without being asked, closes itself, says so once, and refuses
// further work. The error names the lost line.
TEST_P(SerialContract, LostLineIsNoticedWithinOneTick) {
    openAt("57600,e,8,1");
    pty.closeMaster();
    const int ticks = port->ticksUntilClosed(200);
    ASSERT_GE(ticks, 0) << "still open after 200 ticks";
    EXPECT_LE(ticks, 1);
    std::printf("[ figures  ] lost line noticed after %d tick(s)\n", ticks);
    const CommError e = port->takeError();
    EXPECT_EQ(e.number, CommErrorNumber::ReadFailed) << e.description;
    EXPECT_NE(e.description.find("lost"), std::string::npos) << e.description;
    EXPECT_TRUE(port->takeError().ok()) << "told once";
    EXPECT_EQ(port->output(Bytes{1, 2, 3}).number, CommErrorNumber::PortNotOpen);
    EXPECT_EQ(port->inBufferCount(), 0);
    EXPECT_EQ(port->outBufferCount(), 0);
    EXPECT_TRUE(port->input().empty());

    // A new line opens cleanly, without the old error.
    PtyPair fresh;
    ASSERT_TRUE(fresh.ok());
    const CommError reopened = port->open(port->deviceFor(fresh), "57600,e,8,1");
    ASSERT_TRUE(reopened.ok()) << reopened.description;
    EXPECT_TRUE(port->takeError().ok());
    ASSERT_TRUE(port->output(Bytes{0x21}).ok());
    EXPECT_EQ(fresh.read(1, 5000), Bytes{0x21});
}

INSTANTIATE_TEST_SUITE_P(Layers, SerialContract, ::testing::Values(Layer::Qt, Layer::Win32),
                         layerName);

}  // namespace
}  // namespace tabsend

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
