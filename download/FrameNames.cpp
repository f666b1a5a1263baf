/*
 * Names download frames for logs, where a frame is address, function code, data and a two-byte CRC
 * sent low byte first. NameRequest names a request by its function code and data; NameReply names
 * a reply from the request it answers; ReplyAnswers decides whether a reply matches a request. All
 * three check the CRC through FrameCrcGood and read the data through dataOf. FrameContext carries
 * the last bitmap head's string and package count from one request to the next, so requests must
 * be named in the order they were sent for package totals to show.
 */
#include "download/FrameNames.h"

#include <cstdio>

#include "download/DownloadCodec.h"
#include "link/ModBusDll.h"

namespace tabsend {

namespace {

// Only the low byte is kept, for example 0x1A3 prints as "0xA3".
std::string hexByte(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", v & 0xFFu);
    return t;
}

// The data bytes of a frame: after address and function code, before the CRC.
std::span<const std::uint8_t> dataOf(std::span<const std::uint8_t> frame) {
    // A frame shorter than 4 bytes cannot hold address, function and CRC, so it has no data; a
    // frame of exactly 4 bytes has empty data.
    if (frame.size() < 4) return {};
    return frame.subspan(2, frame.size() - 4);
}

// Reads n bytes big-endian from position at, taking bytes past the end as 0; for example 0x01 0x2C
// gives 300.
std::uint32_t be(std::span<const std::uint8_t> d, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v = (v << 8) | (at + i < d.size() ? d[at + i] : 0u);
    }
    return v;
}

std::string slotText(int slot) {
    return "slot " + std::to_string(slot);
}

// The first data byte is a target that selects the meaning: 0 is the language count, then groups
// of three (1–3, 4–6, 7–9, 10–12, 13–15), with the slot equal to the target minus the group's
// base.
std::string nameWrite(std::span<const std::uint8_t> d, FrameContext& ctx) {
    if (d.empty()) return "language write without data";
    const int target = d[0];
    if (target == 0) {
        return "language count " + std::to_string(d.size() > 3 ? d[3] : 0);
    }
    if (target >= 1 && target <= 3) {
        const int item = d.size() > 1 ? d[1] : 0;
        // The value's length comes from d[2]; for example, length 2 with bytes 0x00 0x05 gives 5,
        // and a length over 4 keeps only the last four bytes.
        const std::uint32_t value = be(d, 3, d.size() > 2 ? d[2] : 0);
        switch (item) {
            case 1:
                return "string count of " + slotText(target) + ": " + std::to_string(value);
            case 2:
                return "version of " + slotText(target) + ": " + std::to_string(value);
            case 3:
                return "language code of " + slotText(target) + ": " + std::to_string(value);
            default:
                return "language information of " + slotText(target) + ", item " +
                       std::to_string(item);
        }
    }
    if (target >= 4 && target <= 6) {
        return "index entry, " + slotText(target - 3) + ", string " + std::to_string(be(d, 2, 2));
    }
    if (target >= 7 && target <= 9) {
        const int slot = target - 6;
        // The top bit of d[1] marks a head, and the string number is the low 15 bits of d[1..2];
        // for example 0x80 0x07 is the head of string 7.
        const bool head = d.size() > 1 && (d[1] & 0x80) != 0;
        const int string = static_cast<int>(be(d, 1, 2) & 0x7FFF);
        if (head) {
            // The head is remembered so that the packages which follow it can show their total.
            ctx.headString = string;
            ctx.headPackages = d.size() > 7 ? d[7] : 0;
            return "bitmap head, " + slotText(slot) + ", string " + std::to_string(string) + ", " +
                   std::to_string(ctx.headPackages) + " packages";
        }
        // The length decides the kind: a single bitmap when the size is d[7]+8, a package when it
        // is d[4]+5. When both fit, the frame is a package only if it continues the remembered
        // head's string.
        const bool single = d.size() >= 8 && d.size() == static_cast<std::size_t>(d[7]) + 8;
        const bool package = d.size() >= 5 && d.size() == static_cast<std::size_t>(d[4]) + 5;
        if (package && (!single || ctx.headString == string)) {
            // The total is shown as "?" when this string's head was not seen.
            return "bitmap package " + std::to_string(d[3]) + " of " +
                   (ctx.headString == string ? std::to_string(ctx.headPackages) : "?") + ", " +
                   slotText(slot) + ", string " + std::to_string(string);
        }
        return "bitmap, " + slotText(slot) + ", string " + std::to_string(string) + ", " +
               std::to_string(d.size() > 7 ? d[7] : 0) + " bytes";
    }
    if (target >= 10 && target <= 12) return "complete signal, " + slotText(target - 9);
    if (target >= 13 && target <= 15) return "toggle " + slotText(target - 12);
    return "language write, target " + std::to_string(target);
}

// Names the item byte of a read request; unknown codes become "item".
const char* readItem(int item) {
    switch (item) {
        case 4:
            return "status";
        case 2:
            return "version";
        case 3:
            return "language code";
        default:
            return "item";
    }
}
}  // namespace

// The CRC covers everything except the last two bytes.
bool FrameCrcGood(std::span<const std::uint8_t> frame) {
    if (frame.size() < 4) return false;
    const CrcBytes crc = crc16(frame.first(frame.size() - 2));
    return crc.low == frame[frame.size() - 2] && crc.high == frame[frame.size() - 1];
}

std::string NameRequest(std::span<const std::uint8_t> frame, FrameContext& ctx) {
    if (frame.size() < 2) return "short frame";
    const std::span<const std::uint8_t> d = dataOf(frame);
    switch (frame[1]) {
        case FuncConnection:
            if (!d.empty() && d[0] == 1) return "connect";
            if (!d.empty() && d[0] == 0) return "disconnect";
            return "connection request";
        case FuncDeviceId:
            return "read device id";
        case FuncLanErase:
            return "erase " + slotText(d.empty() ? 0 : d[0]);
        case FuncLanWrite:
            return nameWrite(d, ctx);
        case FuncLanRead: {
            // The read's slot byte is offset by 100, so 101 means slot 1, and a read without data
            // shows slot 0.
            const int slot = d.empty() ? 0 : d[0] - 100;
            const int item = d.size() > 1 ? d[1] : 0;
            return std::string("read ") + readItem(item) + " of " + slotText(slot);
        }
        default:
            return "function " + hexByte(frame[1]);
    }
}

// Erase, write and read replies must echo the first data byte of the request. An exception reply
// carries function|0x80, so it already fails the function test; other functions match on CRC and
// function code alone.
bool ReplyAnswers(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
    if (!FrameCrcGood(reply) || request.size() < 2 || reply[1] != request[1]) return false;
    const std::span<const std::uint8_t> rd = dataOf(reply);
    const std::span<const std::uint8_t> qd = dataOf(request);
    switch (request[1]) {
        case FuncLanErase:
        case FuncLanWrite:
        case FuncLanRead:
            return !rd.empty() && !qd.empty() && rd[0] == qd[0];
        case FuncConnection:
            // The connect request is answered with 2; the disconnect with whatever the unit says.
            if (!qd.empty() && qd[0] == 1) return !rd.empty() && rd[0] == 2;
            return true;
        default:
            return true;
    }
}

std::string NameReply(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request) {
    // A good CRC also guarantees at least 4 bytes, so reply[1] can be read below.
    if (!FrameCrcGood(reply)) return "damaged reply";
    const std::span<const std::uint8_t> d = dataOf(reply);
    // For example, function 0x86 with data 0x02 gives "exception 0x02 to function 0x06".
    if ((reply[1] & 0x80) != 0) {
        return "exception " + hexByte(d.empty() ? 0 : d[0]) + " to function " +
               hexByte(reply[1] & 0x7Fu);
    }
    if (request.size() < 2) return "reply, function " + hexByte(reply[1]);
    if (reply[1] != request[1]) return "wrong reply, function " + hexByte(reply[1]);
    if (!ReplyAnswers(reply, request)) {
        return "wrong reply, " + hexByte(d.empty() ? 0 : d[0]);
    }
    // request[2] is the request's first data byte, and 1 means a connect.
    if (request[1] == FuncConnection)
        return request.size() > 2 && request[2] == 1 ? "connected" : "reply";
    if (request[1] == FuncLanRead) {
        const std::span<const std::uint8_t> q = dataOf(request);
        const int item = q.size() > 1 ? q[1] : 0;
        // The values start at data byte 2: status is one byte, version four bytes and language
        // code two bytes.
        if (item == 4) return "status " + hexByte(d.size() > 2 ? d[2] : 0);
        if (item == 2) return "version " + std::to_string(be(d, 2, 4));
        if (item == 3) return "language code " + std::to_string(be(d, 2, 2));
    }
    // Every other matching reply, such as an erase or write acknowledgement, is named "done".
    return "done";
}

}  // namespace tabsend
