// The frame trace: the names frames get, the retries, timeouts and damaged replies it counts,
// and the flight recorder's window of the last frames.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "download/FrameNames.h"
#include "download/FrameTracer.h"
#include "link/ModBusDll.h"

namespace tabsend {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Address 33, the function code and data, then the CRC as it goes on the wire.
Bytes Frame(std::uint8_t func, Bytes data, std::uint8_t address = 33) {
    // The frame is built byte by byte (address, function code, data, then the CRC low byte first),
    // so each test controls every byte the namer and the tracer see. The reserve of four extra
    // bytes is for the address, the function code and the two CRC bytes.
    Bytes f;
    f.reserve(data.size() + 4);
    f.push_back(address);
    f.push_back(func);
    for (std::uint8_t b : data) f.push_back(b);
    const CrcBytes crc = crc16(f);
    f.push_back(crc.low);
    f.push_back(crc.high);
    return f;
}

Bytes Damaged(Bytes f) {
    // Flipping bits of the last byte, the CRC's high byte, keeps the length but breaks the check.
    // Because 0x55 is not zero, the byte always changes, so the frame still looks complete but no
    // longer passes the CRC.
    f.back() ^= 0x55;
    return f;
}

// The first data byte is 6 + slot, so slot 1 gives 7, the same leading byte as the head in the
// next test. Then come the string number (high byte first), the package number k, the byte count
// and `bytes` fill bytes. Package(1, 12, 3, 255) sends 7, 00, 0C, 03, FF followed by 255 bytes of
// 0xA5.
Bytes Package(int slot, int string, int k, int bytes) {
    Bytes d{static_cast<std::uint8_t>(6 + slot), static_cast<std::uint8_t>(string >> 8),
            static_cast<std::uint8_t>(string & 0xFF), static_cast<std::uint8_t>(k),
            static_cast<std::uint8_t>(bytes)};
    d.resize(d.size() + static_cast<std::size_t>(bytes), 0xA5);
    return Frame(0x5A, d);
}

TEST(FrameNames, RequestsAreNamedInTheDownloadsWords) {
    struct Case {
        Bytes frame;
        const char* name;
    };
    // Each case pairs a request frame with the name it must get; the last case shows that an
    // unknown function is named by its code.
    const Case cases[] = {
        {Frame(0x7E, {1}), "connect"},
        {Frame(0x7E, {0}), "disconnect"},
        {Frame(0x2B, {14, 5, 0}), "read device id"},
        {Frame(0x7D, {2}), "erase slot 2"},
        {Frame(0x5A, {0, 1, 1, 3}), "language count 3"},
        {Frame(0x5A, {2, 2, 4, 0, 0, 0x01, 0x00}), "version of slot 2: 256"},
        {Frame(0x5A, {1, 3, 2, 0, 1}), "language code of slot 1: 1"},
        // String 300 is sent as 01 2C.
        {Frame(0x5A, {4, 100, 0x01, 0x2C, 7, 1, 0, 30, 0, 4, 0, 0}),
         "index entry, slot 1, string 300"},
        {Frame(0x5A, {8, 0, 25, 0, 0x0C, 0, 0, 3, 1, 2, 3}), "bitmap, slot 2, string 25, 3 bytes"},
        {Frame(0x5A, {10}), "complete signal, slot 1"},
        {Frame(0x5A, {15, 4}), "toggle slot 3"},
        {Frame(0x5B, {102, 2}), "read version of slot 2"},
        {Frame(0x5B, {101, 4}), "read status of slot 1"},
        {Frame(0x5B, {103, 3}), "read language code of slot 3"},
        {Frame(0x10, {1}), "function 0x10"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh context. Package names depend on a head seen earlier, so a shared
        // context could carry one case's state into the next.
        FrameContext context;
        EXPECT_EQ(NameRequest(c.frame, context), c.name);
    }
}

TEST(FrameNames, PackagesAreCountedAgainstTheirHead) {
    // The one context is shared by all three calls: the head stores the package count and string
    // that the later packages are named against.
    FrameContext context;
    // Head of string 12 of slot 1 (bit 7 of the high byte set), four packages.
    const Bytes head = Frame(0x5A, {7, 0x80, 12, 0, 4, 0, 0, 4});
    EXPECT_EQ(NameRequest(head, context), "bitmap head, slot 1, string 12, 4 packages");
    EXPECT_EQ(NameRequest(Package(1, 12, 3, 255), context),
              "bitmap package 3 of 4, slot 1, string 12");
    // A package whose length also reads as a single message's (5 + 3 = 8 + 0) follows its
    // head and is a package.
    EXPECT_EQ(NameRequest(Package(1, 12, 4, 3), context),
              "bitmap package 4 of 4, slot 1, string 12");
}

TEST(FrameNames, RepliesSayWhatTheyAnswer) {
    const Bytes read = Frame(0x5B, {102, 2});
    // The value bytes 00 00 01 2C, read high byte first, make 0x012C = 300.
    EXPECT_EQ(NameReply(Frame(0x5B, {102, 0, 0, 0, 1, 0x2C}), read), "version 300");
    EXPECT_EQ(NameReply(Frame(0x5B, {101, 0, 0xFE}), Frame(0x5B, {101, 4})), "status 0xFE");
    EXPECT_EQ(NameReply(Damaged(Frame(0x5B, {102, 0, 0, 0, 1, 0x2C})), read), "damaged reply");
    // Function 0xDB is 0x5B with the high bit set, which is the Modbus exception form. Its one
    // data byte, 4, is the exception code.
    EXPECT_EQ(NameReply(Frame(0xDB, {4}), read), "exception 0x04 to function 0x5B");
    // The reply's first data byte, 103 (0x67), does not match the request's 102, so the reply is
    // named as wrong and that byte is shown.
    EXPECT_EQ(NameReply(Frame(0x5B, {103, 0}), read), "wrong reply, 0x67");
    EXPECT_EQ(NameReply(Frame(0x7E, {2}), Frame(0x7E, {1})), "connected");
    // ReplyAnswers holds for an echo of the same erase, but not when the slot differs or when a
    // connect reply carries another value.
    EXPECT_TRUE(ReplyAnswers(Frame(0x7D, {2}), Frame(0x7D, {2})));
    EXPECT_FALSE(ReplyAnswers(Frame(0x7D, {1}), Frame(0x7D, {2})));
    EXPECT_FALSE(ReplyAnswers(Frame(0x7E, {3}), Frame(0x7E, {1})));
}

TEST(FrameTracer, CountsRetriesTimeoutsAndDamagedRepliesAndNamesTheRetries) {
    std::int64_t now = 1000;
    // The tracer reads time through this function. The lambda captures `now` by reference, so each
    // `now +=` below moves the tracer's clock by exactly that many microseconds.
    FrameTracer tracer([&] { return now; });
    const std::string s = "57600,e,8,1";
    const Bytes erase = Frame(0x7D, {1});
    tracer.FrameSent(erase, s);
    now += 200000;
    tracer.NoReply(s);
    now += 60000;
    tracer.FrameSent(erase, s);  // the same request again after a failed try: a retry
    now += 20000;
    tracer.FrameReceived(Damaged(erase), s);
    // The try after the damaged reply still counts as a retry, because a damaged reply is also a
    // failed try.
    tracer.FrameSent(erase, s);
    tracer.FrameReceived(erase, s);
    tracer.FrameSent(erase, s);  // answered before: a new message, not a retry
    tracer.FrameReceived(erase, s);
    // A resend at another setting is the connect search's next step, not a retry.
    const Bytes connect = Frame(0x7E, {1});
    tracer.FrameSent(connect, "9600,e,8,1");
    tracer.NoReply("9600,e,8,1");
    tracer.FrameSent(connect, "9600,n,8,2");

    const LinkStats& st = tracer.Stats();
    EXPECT_EQ(st.exchanges, 6);
    EXPECT_EQ(st.retries, 2);
    EXPECT_EQ(st.timeouts, 2);
    EXPECT_EQ(st.damagedReplies, 1);
    EXPECT_EQ(st.bytesSent, 6 * 5);

    const auto lines = tracer.RecentLines();
    // The 11 lines are six sends, three received frames and two timeouts, in call order.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_NE(lines[0].find("->  57600,e,8,1  good"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("erase slot 1  [21 7D 01 C1 5A]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("timeout: no reply to erase slot 1"), std::string::npos) << lines[1];
    // The timeout line shows the 200000 µs gap between the send at 1000 and the NoReply at 201000.
    EXPECT_NE(lines[1].find(" 200000  "), std::string::npos) << "gap: " << lines[1];
    EXPECT_NE(lines[2].find("erase slot 1 (retry 1)"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(" bad "), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("damaged reply"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("erase slot 1 (retry 2)"), std::string::npos) << lines[4];
    EXPECT_EQ(lines[6].find("retry"), std::string::npos) << lines[6];
    EXPECT_EQ(lines[10].find("retry"), std::string::npos) << lines[10];
    EXPECT_NE(lines[10].find("->  9600,n,8,2 "), std::string::npos) << lines[10];
    // Microseconds since the tracer started.
    EXPECT_EQ(lines[2].substr(0, 12), "      260000") << lines[2];
}

TEST(FrameTracer, TheRecorderKeepsTheLast500FramesAndTheFileAllOfThem) {
    // The gtest random seed goes into the folder name, so runs with different seeds do not share
    // files.
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("frametrace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    FrameTracer tracer;
    std::string error;
    // TraceTo opens a file that receives every traced line, on top of the in-memory recorder.
    ASSERT_TRUE(tracer.TraceTo((dir / "all.trace").string(), error)) << error;
    // There are 600 index-entry requests, with i as the string number high byte first, so each
    // line's name carries "string i".
    for (int i = 0; i < 600; ++i) {
        tracer.FrameSent(Frame(0x5A, {4, 100, static_cast<std::uint8_t>(i >> 8),
                                      static_cast<std::uint8_t>(i & 0xFF)}),
                         "57600,e,8,1");
    }
    const auto recent = tracer.RecentLines();
    ASSERT_EQ(recent.size(), FrameTracer::kRecorderLines);
    // Of 600 frames, the recorder keeps the last 500, so the oldest one kept is frame 600 − 500 =
    // 100.
    EXPECT_NE(recent.front().find("string 100  "), std::string::npos) << recent.front();
    EXPECT_NE(recent.back().find("string 599  "), std::string::npos) << recent.back();

    ASSERT_TRUE(tracer.WriteRecent((dir / "recent.trace").string()));
    auto countLines = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    };
    EXPECT_EQ(countLines(dir / "recent.trace"), 501);  // heading + 500
    // The full trace holds all 600 frames plus one more line, the same count as the recorder
    // file's heading plus its lines.
    EXPECT_EQ(countLines(dir / "all.trace"), 601);
    // A path in a folder that does not exist must fail and fill `error`.
    EXPECT_FALSE(tracer.TraceTo("/nonexistent-folder/x.trace", error));
    EXPECT_FALSE(error.empty());
    // The trace file may still be open (Windows deletes no open file): leave the folder to
    // the system's cleaning when it cannot go now.
    std::error_code ec;
    // The error_code overload reports a failure through `ec` and does not throw, so the test
    // passes even if the folder stays.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace tabsend
