/*
 * Turns each frame the link reports into one trace line and keeps the run's counts. FrameSent
 * treats a frame as a retry when it repeats the last unanswered request at the same settings; a
 * retry keeps that request's name and gets a retry number. FrameReceived records whether the reply
 * answers the stored request, and NoReply leaves the request unanswered, so an identical frame
 * sent next counts as a retry. writeLine stamps every line with the time since construction and
 * the gap since the previous line, writes it to the trace file when one is open, and keeps it in a
 * bounded in-memory deque.
 */
#include "download/FrameTracer.h"

#include <cinttypes>

namespace tabsend {

namespace {
// The default Clock. Only differences from start_ and last_ are printed, so the epoch of the
// steady clock does not matter.
std::int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Upper-case hex with one space between bytes, so {0x01, 0xAB} gives "01 AB". An empty span gives
// an empty string, which NoReply relies on.
std::string hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}
}  // namespace

// An empty clock falls back to steadyMicros. start_ is taken here, so the first column counts from
// construction.
FrameTracer::FrameTracer(Clock clock) : clock_(clock ? std::move(clock) : Clock(steadyMicros)) {
    start_ = clock_();
}

FrameTracer::~FrameTracer() {
    if (file_ != nullptr) std::fclose(file_);
}

std::string FrameTracer::Heading() {
    return "#         us dir settings     crc        gap us  frame  [bytes]";
}

bool FrameTracer::TraceTo(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        error = "Cannot write the trace file " + path;
        return false;
    }
    // The previous file is closed only after the new one has opened, so a failed TraceTo keeps
    // tracing to the old file.
    if (file_ != nullptr) std::fclose(file_);
    file_ = f;
    tracePath_ = path;
    std::fprintf(file_, "%s\n", Heading().c_str());
    std::fflush(file_);
    return true;
}

void FrameTracer::writeLine(const char* direction, const std::string& settings, const char* crc,
                            std::span<const std::uint8_t> bytes, const std::string& name) {
    const std::int64_t now = clock_();
    // last_ starts at -1, so the first line of a run shows a gap of 0.
    const std::int64_t gap = last_ < 0 ? 0 : now - last_;
    last_ = now;
    char head[96];
    std::snprintf(head, sizeof head, "%12" PRId64 " %-3s %-12s %-4s %9" PRId64 "  ", now - start_,
                  direction, settings.c_str(), crc, gap);
    std::string line = head;
    line += name;
    line += "  [";
    line += hex(bytes);
    line += ']';
    if (file_ != nullptr) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);  // a run cut off keeps every frame up to the cut
    }
    recent_.push_back(std::move(line));
    // Once more than kRecorderLines are held, the oldest line is dropped.
    if (recent_.size() > kRecorderLines) recent_.pop_front();
}

void FrameTracer::FrameSent(std::span<const std::uint8_t> frame, const std::string& settings) {
    // answered_ starts true, so the first frame of a run is never a retry.
    const bool again = !answered_ && settings == requestSettings_ &&
                       std::equal(frame.begin(), frame.end(), request_.begin(), request_.end());
    ++stats_.exchanges;
    stats_.bytesSent += static_cast<std::int64_t>(frame.size());
    if (again) {
        ++stats_.retries;
        ++tryNumber_;
    } else {
        tryNumber_ = 1;
        // NameRequest runs only for a new request. A retry reuses the stored name and leaves
        // context_ as the first try left it.
        requestName_ = NameRequest(frame, context_);
    }
    request_.assign(frame.begin(), frame.end());
    requestSettings_ = settings;
    answered_ = false;
    std::string name = requestName_;
    if (tryNumber_ > 1) name += " (retry " + std::to_string(tryNumber_ - 1) + ")";
    writeLine("->", settings, FrameCrcGood(frame) ? "good" : "bad", frame, name);
}

void FrameTracer::FrameReceived(std::span<const std::uint8_t> frame, const std::string& settings) {
    stats_.bytesReceived += static_cast<std::int64_t>(frame.size());
    const bool good = FrameCrcGood(frame);
    if (!good) ++stats_.damagedReplies;
    // This decides whether an identical frame sent next counts as a retry.
    answered_ = ReplyAnswers(frame, request_);
    writeLine("<-", settings, good ? "good" : "bad", frame,
              NameReply(frame, request_) + " (" + requestName_ + ")");
}

void FrameTracer::NoReply(const std::string& settings) {
    ++stats_.timeouts;
    answered_ = false;
    writeLine("--", settings, "-", {}, "timeout: no reply to " + requestName_);
}

std::vector<std::string> FrameTracer::RecentLines() const {
    return {recent_.begin(), recent_.end()};
}

bool FrameTracer::WriteRecent(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "%s\n", Heading().c_str());
    for (const std::string& line : recent_) std::fprintf(f, "%s\n", line.c_str());
    return std::fclose(f) == 0;
}

}  // namespace tabsend
