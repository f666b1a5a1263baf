#include "link/Win32SerialPort.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "link/Win32MessageLoop.h"

namespace tabsend {

namespace {

// The system's words for an error number, with the number: "error 2: The system cannot
// find the file specified."
std::string systemText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string words;
    if (length > 0 && buffer != nullptr) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length),
                                               nullptr, 0, nullptr, nullptr);
        words.resize(static_cast<std::size_t>(std::max(size, 0)));
        ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), words.data(), size,
                              nullptr, nullptr);
    }
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!words.empty() && std::isspace(static_cast<unsigned char>(words.back())))
        words.pop_back();
    std::string text = "error " + std::to_string(error);
    if (!words.empty()) text += ": " + words;
    return text;
}

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), size);
    return w;
}

int clampToInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, std::numeric_limits<int>::max()));
}

BYTE parityOf(Parity p) {
    switch (p) {
        case Parity::Even:
            return EVENPARITY;
        case Parity::Odd:
            return ODDPARITY;
        case Parity::Mark:
            return MARKPARITY;
        case Parity::Space:
            return SPACEPARITY;
        case Parity::None:
            break;
    }
    return NOPARITY;
}

}  // namespace

struct Win32SerialPort::Impl final : win32::LoopClient {
    using Clock = win32::Clock;
    static constexpr DWORD kQuickWriteMs = 2;

    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED writeIo{};
    OVERLAPPED readIo{};
    // The watch read: a read of one byte that waits for the first byte to come, so that its
    // arrival ends a wait of the loop at once (as a socket notifier does in Qt's loop).
    OVERLAPPED watchIo{};
    std::uint8_t watchByte = 0;
    bool watching = false;      // the watch read is pending
    bool watchGivenUp = false;  // it ended without a byte too soon: the ticks look instead
    Clock::time_point watchStarted{};
    std::vector<std::uint8_t> readAhead;  // bytes taken from the driver, not yet given out
    std::vector<std::uint8_t> queued;     // given to output(), not yet handed to the driver
    std::vector<std::uint8_t> inFlight;   // the write the driver is working on
    bool writing = false;
    std::string device;
    std::string settings;
    CommError pending;

    bool open() const { return handle != INVALID_HANDLE_VALUE; }

    void record(CommError e) {
        if (pending.ok()) pending = std::move(e);
    }

    // The line is gone: the port closes, so that nothing fails again on every pass.
    void lose(CommErrorNumber number, DWORD error) {
        record({number, "The line on port " + device + " was lost and the port was closed (" +
                            systemText(error) + ")"});
        closeHandle();
    }

    void closeHandle() {
        win32::detach(this);
        if (open()) {
            if (writing) {
                ::CancelIoEx(handle, &writeIo);
                DWORD done = 0;
                ::GetOverlappedResult(handle, &writeIo, &done, TRUE);
            }
            if (watching) {
                ::CancelIoEx(handle, &watchIo);
                DWORD done = 0;
                ::GetOverlappedResult(handle, &watchIo, &done, TRUE);
            }
            ::CloseHandle(handle);
        }
        handle = INVALID_HANDLE_VALUE;
        watching = false;
        watchGivenUp = false;
        readAhead.clear();
        for (OVERLAPPED* io : {&writeIo, &readIo, &watchIo}) {
            if (io->hEvent != nullptr) ::CloseHandle(io->hEvent);
            *io = OVERLAPPED{};
        }
        writing = false;
        queued.clear();
        inFlight.clear();
    }

    // Sees whether the write in flight has finished; gives false when the line is gone.
    bool finishWrite() {
        if (!writing) return true;
        DWORD done = 0;
        if (::GetOverlappedResult(handle, &writeIo, &done, FALSE)) {
            writing = false;
            // A write that ended short (a driver's write timeout) leaves the rest to send.
            if (done < inFlight.size()) {
                queued.insert(queued.begin(), inFlight.begin() + done, inFlight.end());
            }
            inFlight.clear();
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return true;
        lose(CommErrorNumber::WriteFailed, error);
        return false;
    }

    // Hands the queued output to the driver when no write is in flight; gives false when
    // the line is gone.
    bool startWrite() {
        if (!finishWrite()) return false;
        if (writing || queued.empty()) return true;
        inFlight = std::move(queued);
        queued.clear();
        ::ResetEvent(writeIo.hEvent);
        const auto size = static_cast<DWORD>(inFlight.size());
        if (::WriteFile(handle, inFlight.data(), size, nullptr, &writeIo)) {
            writing = true;  // finished already; finishWrite collects the count
            return finishWrite();
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            writing = true;
            // A driver that only queues the bytes (Wine, USB adapters) finishes within a
            // moment: waited for here, the caller sees the count fall without a pass of the
            // loop. A driver that finishes with the last byte on the wire is left to do so.
            ::WaitForSingleObject(writeIo.hEvent, kQuickWriteMs);
            return finishWrite();
        }
        lose(CommErrorNumber::WriteFailed, error);
        return false;
    }

    // The driver's counts; nothing when the line is gone (the port is closed then).
    bool status(COMSTAT& stat) {
        DWORD errors = 0;
        // Line errors (framing, parity, overrun) are only cleared here: a damaged byte
        // shows as a damaged reply, which the link checks by its CRC.
        if (::ClearCommError(handle, &errors, &stat)) return true;
        lose(CommErrorNumber::ReadFailed, ::GetLastError());
        return false;
    }

    // Starts the watch read, first taking in what waits in the driver (so that the read
    // waits for the next byte). Gives false when the line is gone.
    bool watchInput() {
        for (int round = 0; round < 4; ++round) {
            if (watching || watchGivenUp || !open()) return true;
            COMSTAT stat{};
            if (!status(stat)) return false;
            if (stat.cbInQue > 0) {
                if (!drain()) return false;
                continue;
            }
            ::ResetEvent(watchIo.hEvent);
            watchStarted = Clock::now();
            if (::ReadFile(handle, &watchByte, 1, nullptr, &watchIo)) {
                watching = true;  // a byte came in between: taken, and round again
                if (!collectWatch(false)) return false;
                continue;
            }
            const DWORD error = ::GetLastError();
            if (error == ERROR_IO_PENDING) {
                watching = true;
                return true;
            }
            lose(CommErrorNumber::ReadFailed, error);
            return false;
        }
        return true;  // bytes keep coming: the next pass starts it
    }

    // Takes the watch read's byte when it has finished; with `wait`, waits for it (only done
    // when the driver already holds bytes, so it finishes at once). Gives false when the line
    // is gone.
    bool collectWatch(bool wait) {
        if (!watching) return true;
        DWORD got = 0;
        if (!::GetOverlappedResult(handle, &watchIo, &got, wait ? TRUE : FALSE)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_IO_INCOMPLETE) return true;
            watching = false;
            if (error == ERROR_OPERATION_ABORTED) return true;
            lose(CommErrorNumber::ReadFailed, error);
            return false;
        }
        watching = false;
        if (got > 0) {
            readAhead.push_back(watchByte);
        } else if (Clock::now() - watchStarted < std::chrono::seconds(1)) {
            // Not the read's own timeout: a driver that does not wait for the first byte (or
            // a line that hung up, which status() tells). Started again, it would only end
            // again at once.
            watchGivenUp = true;
        }
        return true;
    }

    // Brings the watch read and the driver's queue in order: after it, a byte the driver
    // holds is not also owed to a pending watch read. Gives the driver's counts; false when
    // the line is gone.
    bool settle(COMSTAT& stat) {
        if (!collectWatch(false) || !status(stat)) return false;
        if (watching && stat.cbInQue > 0) {
            if (!collectWatch(true) || !status(stat)) return false;
        }
        return true;
    }

    // Moves what the driver holds now into readAhead, without waiting.
    bool drain() {
        COMSTAT stat{};
        if (!settle(stat)) return false;
        if (stat.cbInQue == 0) return true;
        const std::size_t at = readAhead.size();
        readAhead.resize(at + stat.cbInQue);
        ::ResetEvent(readIo.hEvent);
        DWORD got = 0;
        if (!::ReadFile(handle, readAhead.data() + at, stat.cbInQue, nullptr, &readIo) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            readAhead.resize(at);
            lose(CommErrorNumber::ReadFailed, ::GetLastError());
            return false;
        }
        // The bytes are there: the read finishes at once.
        if (!::GetOverlappedResult(handle, &readIo, &got, TRUE)) {
            readAhead.resize(at);
            lose(CommErrorNumber::ReadFailed, ::GetLastError());
            return false;
        }
        readAhead.resize(at + got);
        return true;
    }

    // ---- on every pass of the loop ----
    Clock::time_point due() const override { return Clock::time_point::max(); }
    bool onPass(Clock::time_point) override {
        if (!open()) return false;
        const bool wrote = writing;
        const std::size_t had = readAhead.size();
        COMSTAT stat{};
        // The port closed (the line is gone): an event.
        if (!startWrite() || !settle(stat) || !watchInput()) return true;
        // Bytes came, or a write has finished.
        return readAhead.size() > had || (wrote && !writing);
    }
    int waitHandles(void** handles, int max) override {
        int n = 0;
        if (open() && watching && n < max) handles[n++] = watchIo.hEvent;
        if (open() && writing && n < max) handles[n++] = writeIo.hEvent;
        return n;
    }
};

Win32SerialPort::Win32SerialPort() : impl_(std::make_unique<Impl>()) {}

Win32SerialPort::~Win32SerialPort() {
    impl_->closeHandle();
}

std::wstring Win32SerialPort::systemPath(const std::string& device) {
    const std::string_view name = trimBlanks(device);
    std::string_view digits = name.size() > 3 ? name.substr(3) : std::string_view();
    if (!digits.empty() && digits.back() == ':') digits.remove_suffix(1);
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    const bool comName = name.size() > 3 && lower(name[0]) == 'c' && lower(name[1]) == 'o' &&
                         lower(name[2]) == 'm' && !digits.empty() && digits.size() <= 3 &&
                         std::all_of(digits.begin(), digits.end(), [](char c) {
                             return std::isdigit(static_cast<unsigned char>(c)) != 0;
                         });
    if (comName) return L"\\\\.\\COM" + widen(std::string(digits));
    return widen(std::string(name));
}

CommError Win32SerialPort::open(const std::string& device, const std::string& settings) {
    Impl& d = *impl_;
    if (d.open())
        return {CommErrorNumber::PortAlreadyOpen, "Port " + d.device + " is already open"};
    const auto line = parseLineSettings(settings);
    if (!line) {
        return {CommErrorNumber::BadSettings,
                "The line settings \"" + settings + "\" are not valid (baud,parity,data,stop)"};
    }
    if (trimBlanks(device).empty()) return {CommErrorNumber::DeviceNotFound, "No port given"};

    const std::wstring path = systemPath(device);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        switch (error) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:
                return {CommErrorNumber::DeviceNotFound,
                        "Port " + device + " does not exist (" + systemText(error) + ")"};
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                // What Windows answers when another program has the port open.
                return {
                    CommErrorNumber::PortBusy,
                    "Port " + device + " is in use by another program (" + systemText(error) + ")"};
            default:
                return {CommErrorNumber::Other,
                        "Cannot open port " + device + " (" + systemText(error) + ")"};
        }
    }
    auto refuse = [h](CommError e) {
        ::CloseHandle(h);
        return e;
    };

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb)) {
        // A file or another device that has no line settings at all.
        return refuse({CommErrorNumber::Other, "Port " + device + " is not a serial device (" +
                                                   systemText(::GetLastError()) + ")"});
    }
    ::SetupComm(h, 4096, 4096);  // a wish to the driver; the link never holds that much
    dcb.BaudRate = static_cast<DWORD>(line->baud);
    dcb.ByteSize = static_cast<BYTE>(line->dataBits);
    dcb.Parity = parityOf(line->parity);
    dcb.StopBits = line->stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = line->parity == Parity::None ? FALSE : TRUE;
    // No flow control. DTR and RTS are raised, as a terminal does on Linux when it opens:
    // some RS-485 adapters take their power or their direction from them.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // Otherwise a framing or parity error would stop all reads and writes until cleared.
    dcb.fAbortOnError = FALSE;
    bool applied = ::SetCommState(h, &dcb) != 0;
    DWORD refusal = applied ? 0 : ::GetLastError();
    if (!applied && dcb.fParity) {
        // Under Wine a pseudo-terminal stands in for the port. It has no parity bit, and a
        // request whose character format changes nothing else on it (the line was left at
        // these very settings) is refused as an invalid parameter. Through the other stop
        // bits first, the request changes the format and goes through; a port that truly
        // refuses the settings refuses them again.
        DCB other = dcb;
        other.StopBits = dcb.StopBits == ONESTOPBIT ? TWOSTOPBITS : ONESTOPBIT;
        if (::SetCommState(h, &other)) applied = ::SetCommState(h, &dcb) != 0;
    }
    if (!applied) {
        return refuse({CommErrorNumber::BadSettings,
                       "Port " + device + " does not accept the line settings \"" + settings +
                           "\" (" + systemText(refusal) + ")"});
    }
    // A read returns at once with what is waiting, and when nothing waits, with the first
    // byte that comes (or after a minute with none): the watch read waits so, every other
    // read asks only for bytes that wait.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = 60'000;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!::SetCommTimeouts(h, &timeouts)) {
        return refuse({CommErrorNumber::Other, "Cannot set the timeouts of port " + device + " (" +
                                                   systemText(::GetLastError()) + ")"});
    }
    HANDLE writeEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE readEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE watchEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (writeEvent == nullptr || readEvent == nullptr || watchEvent == nullptr) {
        const DWORD error = ::GetLastError();
        for (HANDLE e : {writeEvent, readEvent, watchEvent})
            if (e != nullptr) ::CloseHandle(e);
        return refuse({CommErrorNumber::Other,
                       "Cannot open port " + device + " (" + systemText(error) + ")"});
    }
    // Stale input from before the open is not taken for a reply.
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);

    d.handle = h;
    d.writeIo.hEvent = writeEvent;
    d.readIo.hEvent = readEvent;
    d.watchIo.hEvent = watchEvent;
    d.device = device;
    d.settings = settings;
    d.pending = {};
    win32::attach(&d);
    d.watchInput();
    return {};
}

void Win32SerialPort::close() {
    impl_->closeHandle();
}

bool Win32SerialPort::isOpen() const {
    return impl_->open();
}

std::string Win32SerialPort::settings() const {
    return impl_->settings;
}

std::string Win32SerialPort::device() const {
    return impl_->device;
}

int Win32SerialPort::inBufferCount() {
    Impl& d = *impl_;
    if (!d.open()) return 0;
    COMSTAT stat{};
    if (!d.settle(stat)) return 0;
    return clampToInt(d.readAhead.size() + stat.cbInQue);
}

void Win32SerialPort::discardInput() {
    Impl& d = *impl_;
    if (!d.open()) return;
    // What waits is read and dropped rather than purged: a purge would also end the pending
    // watch read (under Wine it then ends without a byte, again and again).
    if (!d.drain()) return;
    d.readAhead.clear();
    d.watchInput();
}

void Win32SerialPort::discardOutput() {
    Impl& d = *impl_;
    if (!d.open()) return;
    d.queued.clear();
    if (d.writing) {
        ::CancelIoEx(d.handle, &d.writeIo);
        DWORD done = 0;
        ::GetOverlappedResult(d.handle, &d.writeIo, &done, TRUE);
        d.writing = false;
        d.inFlight.clear();
    }
    ::PurgeComm(d.handle, PURGE_TXCLEAR | PURGE_TXABORT);
}

std::vector<std::uint8_t> Win32SerialPort::input() {
    Impl& d = *impl_;
    if (!d.open()) return {};
    d.drain();
    std::vector<std::uint8_t> bytes = std::move(d.readAhead);
    d.readAhead.clear();
    d.watchInput();
    return bytes;
}

CommError Win32SerialPort::output(std::span<const std::uint8_t> bytes) {
    Impl& d = *impl_;
    if (!d.open()) return {CommErrorNumber::PortNotOpen, "The port is not open"};
    if (bytes.empty()) return {};
    d.queued.insert(d.queued.end(), bytes.begin(), bytes.end());
    if (!d.startWrite()) return takeError();  // the write found the line gone
    return {};
}

int Win32SerialPort::outBufferCount() {
    Impl& d = *impl_;
    if (!d.open()) return 0;
    if (!d.startWrite()) return 0;
    COMSTAT stat{};
    if (!d.status(stat)) return 0;
    // A write the driver has not finished counts in full until the driver counts it in its
    // queue; bytes it has taken are in cbOutQue.
    std::size_t unsent = d.queued.size() + stat.cbOutQue;
    if (d.writing && stat.cbOutQue == 0) unsent += d.inFlight.size();
    return clampToInt(unsent);
}

CommError Win32SerialPort::takeError() {
    CommError e = std::move(impl_->pending);
    impl_->pending = {};
    return e;
}

}  // namespace tabsend
