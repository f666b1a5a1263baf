#include "download/ReplyLengths.h"

#include "download/DownloadCodec.h"

namespace tabsend {

namespace {
// Address, function code and the two CRC bytes around the data.
constexpr std::size_t kFrameOverhead = 4;
}  // namespace

std::optional<std::size_t> ExpectedReplyFrameBytes(std::span<const std::uint8_t> requestFrame) {
    if (requestFrame.size() < kFrameOverhead + 1) return std::nullopt;
    const std::uint8_t func = requestFrame[1];
    const auto d = requestFrame.subspan(2, requestFrame.size() - kFrameOverhead);
    auto reply = [](std::size_t dataBytes) {
        return std::optional<std::size_t>(dataBytes + kFrameOverhead);
    };
    switch (func) {
        case FuncConnection:
        case FuncLanErase:
            return d.size() == 1 ? reply(1) : std::nullopt;
        case FuncLanRead:
            if (d.size() != 2 || d[0] < 101 || d[0] > 103) return std::nullopt;
            switch (d[1]) {
                case ItemStatus:
                    return reply(3);
                case ItemVersion:
                    return reply(6);
                case ItemLanCode:
                    return reply(4);
                default:
                    return std::nullopt;
            }
        case FuncLanWrite:
            break;
        default:
            return std::nullopt;
    }
    const std::uint8_t target = d[0];
    if (target <= 3) return d.size() >= 2 ? reply(2) : std::nullopt;   // assembly, language info
    if (target <= 6) return d.size() == 12 ? reply(4) : std::nullopt;  // index entry
    if (target <= 9) {
        if (d.size() == 8 && (d[1] & 0x80) != 0) return reply(4);  // head
        const bool single = d.size() >= 8 && d.size() == std::size_t{d[7]} + 8;
        const bool package = d.size() >= 5 && d.size() == std::size_t{d[4]} + 5;
        if (!single && !package) return std::nullopt;
        // Both layouts fit: byte 3 is a package's number (from 1) or a single message's
        // address bits 24..31, which are 0 for every slot area.
        if (single && package) return reply(d[3] == 0 ? 3 : 4);
        return reply(single ? 3 : 4);
    }
    if (target <= 12) return d.size() == 1 ? reply(1) : std::nullopt;  // complete signal
    if (target <= 15) return d.size() == 2 ? reply(2) : std::nullopt;  // toggle
    return std::nullopt;
}

}  // namespace tabsend
