#pragma once
// What a frame on the line is, in the download's own words ("erase slot 2", "index entry,
// slot 1, string 300", "bitmap package 3 of 4, slot 1, string 12"), for the frame trace.
// Pure functions over the frame bytes (address, function code, data, CRC) and the little
// that an earlier frame tells.

#include <cstdint>
#include <span>
#include <string>

namespace tabsend {

// What the frames before this one said that its name needs.
struct FrameContext {
    int headString = -1;   // the string of the last bitmap head
    int headPackages = 0;  // and its number of packages
};

// The name of a request; updates `context` (a bitmap head announces its packages).
std::string NameRequest(std::span<const std::uint8_t> frame, FrameContext& context);

// The name of a reply to `request` (empty when none is known): "reply", the value a read
// gives, "exception ..." or "damaged reply".
std::string NameReply(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request);

// Whether the frame is at least 4 bytes long and ends with its correct CRC.
bool FrameCrcGood(std::span<const std::uint8_t> frame);

// Whether `reply` is the answer the download waits for to `request`: intact, the same
// function code and, for the vendor write, erase and read messages, the echo of the
// request's first data byte.
bool ReplyAnswers(std::span<const std::uint8_t> reply, std::span<const std::uint8_t> request);

}  // namespace tabsend
