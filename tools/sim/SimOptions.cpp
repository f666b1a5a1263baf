/*
 * Turns dexio-sim's command line into a SimOptions value, and holds its usage text.
 * parseSimOptions builds two tables, one for options that take a value and one for flags; their
 * entries hold references into the local SimOptions and its fault config and write straight into
 * them. Each argument is looked up in order, and the first unknown name or bad value ends the
 * parse with a reason and no options. Numbers go through small helpers for decimal or 0x hex with
 * a maximum, for milliseconds turned into microseconds, and for comma lists. A repeated option
 * overwrites its earlier value, except the -nth lists and the filters, which add up.
 */
#include "tools/sim/SimOptions.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace dexsim {

namespace {

// Accepts decimal, or hex after a 0x or 0X prefix, and only when the whole text is digits of that
// base and the value is at most max: "0x1F" gives 31 and "33" gives 33, while "33a", "-1" and ""
// give nothing.
std::optional<std::uint64_t> toUnsigned(std::string_view t, std::uint64_t max) {
    int base = 10;
    // The prefix needs a digit after it; a bare "0x" stays decimal and then fails on the x.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t.remove_prefix(2);
        base = 16;
    }
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // A value above max is refused rather than cut short, so callers may cast the result to a
    // narrower type.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v > max) return {};
    return v;
}

// std::stod throws when there is no number or the value is out of range, and each exception
// becomes nothing. Trailing text is refused by the count of characters used, and text that stod
// reads as infinity or NaN is refused by isfinite.
std::optional<double> toDouble(const std::string& t) {
    if (t.empty()) return {};
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(t, &used);
    } catch (...) {
        return {};
    }
    if (used != t.size() || !std::isfinite(v)) return {};
    return v;
}

// Takes milliseconds from 0 to 3,600,000, fractions allowed, rounded to whole microseconds: "2.5"
// gives 2500, "0.0004" gives 0, and "-1" gives nothing.
std::optional<std::int64_t> msToUs(const std::string& t) {
    auto v = toDouble(t);
    if (!v || *v < 0 || *v > 3'600'000) return {};
    return static_cast<std::int64_t>(std::llround(*v * 1000.0));
}

// Each comma-separated item must be a positive number: "3,7" gives {3,7}, while "3,,7", "3," and
// "0" fail, because an empty item or a zero is refused.
std::optional<std::vector<std::uint64_t>> toList(const std::string& t) {
    std::vector<std::uint64_t> out;
    std::string_view rest = t;
    while (true) {
        const auto comma = rest.find(',');
        auto n = toUnsigned(rest.substr(0, comma), UINT64_MAX);
        if (!n || *n == 0) return {};
        out.push_back(*n);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// Unlike toList, this keeps empty parts: "a,,b" gives three parts with an empty middle one, and ""
// gives one empty part, so the result is never empty.
std::vector<std::string> split(const std::string& t, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = t.find(sep, start);
        parts.push_back(t.substr(start, at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

// Reads STATE[,CODE[,VERSION]] and refuses more than three parts. The state is a name from the
// table, where both spellings of a state map to the same value, or else a raw status byte up to
// 0xFF kept in rawStatus, with state left unset. So "in-service,2" gives InOperation with language
// code 2, and "0xEF" gives rawStatus 0xEF.
std::optional<SlotPreset> parseSlotPreset(const std::string& text) {
    const auto parts = split(text, ',');
    if (parts.size() > 3) return {};
    SlotPreset p;
    static const std::map<std::string, SlotState, std::less<>> states = {
        {"empty", SlotState::Empty},
        {"in-service", SlotState::InOperation},
        {"in-operation", SlotState::InOperation},
        {"out-of-service", SlotState::OutOfOperation},
        {"out-of-operation", SlotState::OutOfOperation},
        {"locked", SlotState::NotSwitchable},
        {"not-switchable", SlotState::NotSwitchable},
    };
    // parts[0] always exists because split never returns an empty list; an empty state text
    // matches no name and also fails as a number.
    if (auto it = states.find(parts[0]); it != states.end()) {
        p.state = it->second;
    } else if (auto raw = toUnsigned(parts[0], 0xFF)) {
        p.rawStatus = static_cast<std::uint8_t>(*raw);
    } else {
        return {};
    }
    // The code and the version are optional, and fields not given keep the SlotPreset defaults; an
    // empty code, as in "empty,", fails.
    if (parts.size() >= 2) {
        auto code = toUnsigned(parts[1], 0xFFFF);
        if (!code) return {};
        p.languageCode = static_cast<std::uint16_t>(*code);
    }
    if (parts.size() == 3) {
        auto version = toUnsigned(parts[2], 0xFFFFFFFF);
        if (!version) return {};
        p.version = static_cast<std::uint32_t>(*version);
    }
    return p;
}

// Arguments are taken left to right. An argument starting with "--" is split at its first '=' into
// name and value; otherwise an option that needs a value takes the next argument, even one that
// begins with "--".
SimOptionsResult parseSimOptions(const std::vector<std::string>& args) {
    SimOptions o;
    FaultConfig& f = o.device.faults;
    auto fail = [](std::string why) { return SimOptionsResult{std::nullopt, std::move(why)}; };

    using Setter = std::function<bool(const std::string&)>;
    // Each of these factories returns a setter bound by reference to one field of o; the maps that
    // hold the setters are local to this call, so o outlives every setter.
    auto probability = [](FaultRule& r) -> Setter {
        return [&r](const std::string& v) {
            auto p = toDouble(v);
            // Both ends count: 0 and 1 are accepted, while 1.5 or -0.1 is refused and leaves the
            // rule unchanged.
            if (!p || *p < 0 || *p > 1) return false;
            r.probability = *p;
            return true;
        };
    };
    auto nth = [](FaultRule& r) -> Setter {
        return [&r](const std::string& v) {
            auto list = toList(v);
            if (!list) return false;
            // The numbers are appended, so "--drop-nth 3 --drop-nth 7" builds the same list as
            // "--drop-nth 3,7".
            r.nth.insert(r.nth.end(), list->begin(), list->end());
            return true;
        };
    };
    auto duration = [](std::int64_t& target) -> Setter {
        return [&target](const std::string& v) {
            auto us = msToUs(v);
            if (!us) return false;
            target = *us;
            return true;
        };
    };
    auto code = [](std::uint8_t& target) -> Setter {
        return [&target](const std::string& v) {
            auto c = toUnsigned(v, 0xFF);
            if (!c) return false;
            target = static_cast<std::uint8_t>(*c);
            return true;
        };
    };
    auto filters = [](std::vector<MessageFilter>& target) -> Setter {
        return [&target](const std::string& v) {
            auto flt = parseMessageFilter(v);
            if (!flt) return false;
            target.push_back(*flt);
            return true;
        };
    };
    // slot(n) serves --slot1 to --slot3 with indexes 0 to 2 of device.slots; a bad preset leaves
    // the slot as it was.
    auto slot = [&o](std::size_t n) -> Setter {
        return [&o, n](const std::string& v) {
            auto p = parseSlotPreset(v);
            if (!p) return false;
            o.device.slots[n] = *p;
            return true;
        };
    };

    const std::map<std::string, Setter, std::less<>> withValue = {
        {"--settings",
         [&o](const std::string& v) {
             auto s = tabsend::parseLineSettings(v);
             if (!s) return false;
             o.device.line = *s;
             return true;
         }},
        {"--address", code(o.device.address)},
        {"--turnaround-ms", duration(o.device.turnaroundUs)},
        {"--erase-ms", duration(o.device.eraseUs)},
        {"--latency", duration(o.latencyUs)},
        {"--seed",
         [&o](const std::string& v) {
             auto s = toUnsigned(v, 0xFFFFFFFF);
             if (!s) return false;
             o.device.seed = static_cast<std::uint32_t>(*s);
             return true;
         }},
        {"--drop", probability(f.drop)},
        {"--drop-nth", nth(f.drop)},
        {"--corrupt", probability(f.corrupt)},
        {"--corrupt-nth", nth(f.corrupt)},
        {"--exception", probability(f.exception)},
        {"--exception-nth", nth(f.exception)},
        {"--exception-code", code(f.exceptionCode)},
        {"--wrong-echo", probability(f.wrongEcho)},
        {"--wrong-echo-nth", nth(f.wrongEcho)},
        {"--split", probability(f.split)},
        {"--split-nth", nth(f.split)},
        {"--split-gap-ms", duration(f.splitGapUs)},
        {"--late", probability(f.late)},
        {"--late-nth", nth(f.late)},
        {"--late-ms", duration(f.lateUs)},
        {"--foreign", probability(f.foreign)},
        {"--foreign-nth", nth(f.foreign)},
        {"--foreign-address", code(f.foreignAddress)},
        {"--short", probability(f.shortReply)},
        {"--short-nth", nth(f.shortReply)},
        {"--stop-after",
         [&f](const std::string& v) {
             auto k = toUnsigned(v, UINT64_MAX);
             if (!k) return false;
             f.stopAfter = *k;
             return true;
         }},
        {"--refuse", filters(f.refuse)},
        {"--refuse-code", code(f.refuseCode)},
        {"--ignore", filters(f.ignore)},
        {"--dump-dir",
         [&o](const std::string& v) {
             // An empty folder is refused, because main reads an empty dumpDir as "no dump".
             if (v.empty()) return false;
             o.dumpDir = v;
             return true;
         }},
        {"--slot1", slot(0)},
        {"--slot2", slot(1)},
        {"--slot3", slot(2)},
    };
    const std::map<std::string, std::function<void()>, std::less<>> flags = {
        {"--pace", [&o] { o.pace = true; }},
        {"--no-pace", [&o] { o.pace = false; }},
        {"--request-pacing", [&o] { o.requestPacing = true; }},
        {"--no-request-pacing", [&o] { o.requestPacing = false; }},
        {"--log", [&o] { o.log = true; }},
        {"--echo", [&o] { o.echo = true; }},
        {"--require-connect", [&o] { o.device.requireConnect = true; }},
        {"--help", [&o] { o.help = true; }},
        {"-h", [&o] { o.help = true; }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // rfind("--", 0) == 0 tests for the prefix, so "-h=1" is not split and is then reported as
        // an unknown option.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (auto fl = flags.find(name); fl != flags.end()) {
            // A flag never takes the next argument; only an attached "=value" can reach it, and
            // that is refused.
            if (value) return fail("option " + name + " takes no value");
            fl->second();
            continue;
        }
        auto op = withValue.find(name);
        if (op == withValue.end()) return fail("unknown option " + name);
        if (!value) {
            // A value option given as the last argument fails instead of being set to nothing.
            if (i + 1 >= args.size()) return fail("option " + name + " needs a value");
            value = args[++i];
        }
        // The reason quotes the value as given, so "--drop 2" reports "bad value for --drop: '2'".
        if (!op->second(*value)) return fail("bad value for " + name + ": '" + *value + "'");
    }
    return SimOptionsResult{o, {}};
}

// The defaults named in this text are not set by parseSimOptions; an option left out keeps
// whatever SimOptions and its device config start with.
std::string simUsage() {
    return R"(Usage: dexio-sim [options]

Stands in for a DEXIO operator unit on a pseudo-terminal. Prints the terminal's device path
(e.g. /dev/pts/5) on the first line of standard output, then serves until SIGINT or SIGTERM.
SIGUSR1 writes the memory dump (with --dump-dir) without stopping.

Line and timing:
  --settings S          line setting the unit answers at (default 19200,e,8,1); after a
                        connect it also answers at 57600,e,8,1 until a disconnect
  --address N           unit address (default 33)
  --turnaround-ms MS    silence before each reply (default 2)
  --erase-ms MS         time a slot erase takes (default 1500); the unit is deaf meanwhile
  --pace / --no-pace    send replies at the line's character rate (default on)
  --request-pacing / --no-request-pacing
                        take a request only when its bytes would have arrived on a real
                        line (11 bits per byte at the setting in force, from its first
                        byte); a pseudo-terminal moves them at once (default on)
  --latency MS          stand for a USB serial adapter with this latency timer: reply
                        bytes are held and released together every MS ms (default 0)
  --require-connect     answer only connect/disconnect until connected (others: exception 04)
  --echo                the line echoes: every request comes back to the host as it is
                        sent, before the reply (a two-wire RS-485 adapter without echo
                        suppression)

Slots at start:
  --slot1 / --slot2 / --slot3 STATE[,CODE[,VERSION]]
                        STATE: empty (status 0xFF), in-service (0xFE), out-of-service
                        (0xFC), locked (0x00), or a raw status byte such as 0xEF;
                        CODE and VERSION: what a present slot reports (default 1,1)

Faults (P is a probability 0..1; LIST is request numbers such as 3,7; requests are counted
from 1 over the frames the unit accepts; all random choices come from --seed):
  --seed N              seed of the fault generator (default 1)
  --drop P / --drop-nth LIST              carry the request out, lose the reply
  --corrupt P / --corrupt-nth LIST        damage the reply's CRC
  --exception P / --exception-nth LIST    answer with an exception instead (not carried out)
  --exception-code C                      its exception code (default 4)
  --wrong-echo P / --wrong-echo-nth LIST  alter the reply's first data byte
  --split P / --split-nth LIST            cut the reply in two with a silence
  --split-gap-ms MS                       that silence (default 30)
  --late P / --late-nth LIST              answer late
  --late-ms MS                            by this much (default 300)
  --foreign P / --foreign-nth LIST        answer from another address (a second device)
  --foreign-address A                     that address (default 7)
  --short P / --short-nth LIST            cut the reply to its first data byte
  --stop-after K        answer the first K requests, then nothing
  --refuse KIND         answer KIND with an exception (default code 4); repeatable
  --refuse-code C       exception code of refused requests
  --ignore KIND         never answer KIND; repeatable
                        KIND: connect, disconnect, device-id, erase, assembly, lang-info,
                        index, bitmap, head, package, complete, toggle, read-status,
                        read-version, read-code, other, or FUNC[:FIRSTBYTE] such as 0x7D
                        or 0x5A:8

Output:
  --dump-dir DIR        write DIR/memory.bin and DIR/index.txt after every complete signal,
                        on SIGUSR1 and at exit
  --log                 one line per frame on standard error
  --help, -h            this text
)";
}

}  // namespace dexsim
