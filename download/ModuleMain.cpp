/*
 * Drives a language download over a request/reply link. Each stage builds a message and sends it
 * through Exchange a fixed number of times, accepting only a reply with the expected function code
 * and, for most stages, an echo byte. DownloadSequence calls RunStep from step 1 until kStepsDone;
 * slots that are not flagged are skipped, and each success adds that slot's share to a 0–100
 * progress bar. Scope guards hold CommBusy in the shared state raised during exchanges, and the
 * button handlers refuse to start while it is set. Connecting walks through port settings;
 * read-back reads each slot's status, version and language code into the display.
 */
#include "download/ModuleMain.h"

#include <algorithm>
#include <utility>

#include "langfiles/IniFile.h"
#include "langfiles/LanguageCodeManage.h"

namespace tabsend {

namespace {

// Holds CommBusy at -1 for the life of an exchange sequence and sets it back to 0 on every
// way out.
class BusyScope {
  public:
    // Raises CommBusy on construction. The destructor lowers it on every return path, including
    // early failures.
    explicit BusyScope(SharedState& s) : s_(s) { s_.CommBusy = kTrue; }
    ~BusyScope() { s_.CommBusy = kFalse; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    SharedState& s_;
};

// Sets CommBusy back to 0 on every way out of a sequence that raises it itself.
class IdleOnExit {
  public:
    // Raises nothing itself. DeviceConnect sets CommBusy on each pass and relies on this guard to
    // lower it on every return.
    explicit IdleOnExit(SharedState& s) : s_(s) {}
    ~IdleOnExit() { s_.CommBusy = kFalse; }
    IdleOnExit(const IdleOnExit&) = delete;
    IdleOnExit& operator=(const IdleOnExit&) = delete;

  private:
    SharedState& s_;
};

// While the connect search runs, the driver may find that the line echoes our requests.
class EchoSearch {
  public:
    // Echo detection is switched on for the whole search and off again on every way out.
    explicit EchoSearch(LineEcho& echo) : echo_(echo) { echo_.SetDetecting(true); }
    ~EchoSearch() { echo_.SetDetecting(false); }
    EchoSearch(const EchoSearch&) = delete;
    EchoSearch& operator=(const EchoSearch&) = delete;

  private:
    LineEcho& echo_;
};

// Slots are numbered 1 to 3. Every per-slot stage rejects other numbers before it touches the
// line.
bool validSlot(int slot) {
    return slot >= 1 && slot <= 3;
}

std::string digits(std::int64_t v) {
    return std::to_string(v);
}

// For example, slot 2 gives the section "Lan2Info", and strKey(5, "Len") gives the key "Str5Len".
std::string lanInfoSection(int slot) {
    return "Lan" + digits(slot) + "Info";
}
std::string stringCodeSection(int slot) {
    return "Lan" + digits(slot) + "Stringcode";
}
std::string strKey(std::int32_t i, const char* name) {
    return "Str" + digits(i) + name;
}

// Progress points a stage adds after string i of `total`: one point whenever
// (i mod step) + 1 = step, step being total / share rounded half to even. When that step
// rounds to 0 (fewer strings than half the share), the share is spread over the strings
// instead, so the slot still adds its whole share and nothing is divided by zero.
class StringProgress {
  public:
    // A share of 0 or less leaves no step. Example: total 300 with share 30 gives step 10, so a
    // point is added after strings 9, 19 and so on up to 299, which makes 30 points.
    StringProgress(std::int32_t total, std::int16_t share) : total_(total), share_(share) {
        if (share > 0) step_ = DivideRoundHalfEven(total, share);
    }
    std::int16_t pointsAfter(std::int32_t i) const {
        if (step_ > 0) return (i % step_) + 1 == step_ ? 1 : 0;
        // Example: total 4 with share 30 gives step 0. The points are then floor((i+1)*30/4) -
        // floor(i*30/4), which is 7, 8, 7, 8 and sums to 30.
        if (share_ <= 0 || total_ <= 0) return 0;
        const auto upTo = [&](std::int64_t n) { return n * share_ / total_; };
        return static_cast<std::int16_t>(upTo(i + 1) - upTo(i));
    }

  private:
    std::int64_t total_;
    std::int64_t share_;
    std::int64_t step_ = 0;
};

}  // namespace

// An empty reader or namer falls back to the library's ReadIniValue or GetLanguageName.
ModuleMain::ModuleMain(SharedState& state, ModbusLink& link, IniValueReader reader,
                       ProgressView& view, MessageSink& messages, const Messages& texts,
                       LanguageNamer namer)
    : state_(state),
      link_(link),
      reader_(reader ? std::move(reader) : IniValueReader(&tabsend::ReadIniValue)),
      view_(view),
      messages_(messages),
      texts_(texts),
      namer_(namer ? std::move(namer) : LanguageNamer(&GetLanguageName)) {}

// ---------------------------------------------------------------- helpers

void ModuleMain::SetDownItemInfo(const std::string& text) {
    view_.setItemInfo(text);
}

void ModuleMain::RetryPause() {
    CommDriver& d = link_.driver;
    // Waits kRetryPauseTicks on the driver's delay timer, pumping the driver on each pass so the
    // port keeps being served. The timer is stopped afterwards.
    d.DelayTimerSet(kRetryPauseTicks, true);
    while (!isTrue(d.DelayTimerExpired())) d.pump().yieldOnce();
    d.DelayTimerSet(0, false);
}

void ModuleMain::SettleLine() {
    // Waits until no new bytes have arrived for SettleTicks, then discards the input, so a late
    // reply to an earlier try is not read as the answer to a later message. kSettleMaxTicks bounds
    // the wait in loop passes even while bytes keep coming.
    if (SettleTicks <= 0) return;
    CommDriver& d = link_.driver;
    SerialPort& port = d.port();
    int seen = port.inBufferCount();
    std::int32_t waited = 0;
    d.DelayTimerSet(SettleTicks, true);
    while (!isTrue(d.DelayTimerExpired()) && waited < kSettleMaxTicks) {
        d.pump().yieldOnce();
        ++waited;
        const int now = port.inBufferCount();
        if (now != seen) {
            // Bytes are still coming: the window starts again from the last of them.
            seen = now;
            d.DelayTimerSet(SettleTicks, true);
        }
    }
    d.DelayTimerSet(0, false);
    if (port.isOpen()) port.discardInput();
}

void ModuleMain::ProgressReset() {
    // The bar always runs from 0 to 100, and ProgressSharesInit sizes the shares to that range.
    barMax_ = 100;
    view_.setProgressRange(0, barMax_);
    view_.setProgressValue(0);
}

void ModuleMain::ProgressAdd(std::int16_t points) {
    // Values are capped at barMax_. Adding 0 only redraws the current value.
    int v = ProgressValue + points;
    if (v > barMax_) v = barMax_;
    ProgressValue = static_cast<std::int16_t>(v);
    view_.setProgressValue(ProgressValue);
}

void ModuleMain::ProgressFull() {
    view_.setProgressValue(barMax_);
}

void ModuleMain::ProgressSharesInit() {
    int n = 0;
    // n counts the flagged slots.
    for (int s = 1; s <= 3; ++s) n += LanSetFlagChk(s) == kTrue ? 1 : 0;
    if (n > 0) {
        // Example: with one slot the shares are 3, 6, 30 and 60, which with the assembly point
        // make 100. With two slots 3/2 rounds half to even to 2, giving 2, 3, 15 and 30 each.
        // Slots that are not flagged keep their old shares, which RunStep never uses.
        const auto share = [n](int points) {
            return static_cast<std::int16_t>(DivideRoundHalfEven(points, n));
        };
        for (int s = 1; s <= 3; ++s) {
            if (LanSetFlagChk(s) != kTrue) continue;
            ShareErase(s) = share(3);
            ShareLanInfo(s) = share(6);
            ShareIndex(s) = share(30);
            ShareBitmap(s) = share(60);
        }
    }
    ShareAssInfo = 1;
}

Flag16 ModuleMain::LanSetFlagChk(int n) const {
    // Slot 4 means any slot: it is true when at least one of slots 1 to 3 is flagged. Any other
    // number gives false.
    if (n >= 1 && n <= 3) return state_.LanSetFlag(n) == kTrue ? kTrue : kFalse;
    if (n == 4) {
        for (int s = 1; s <= 3; ++s)
            if (state_.LanSetFlag(s) == kTrue) return kTrue;
    }
    return kFalse;
}

std::string ModuleMain::ReadIniValue(const std::string& section, const std::string& key,
                                     const std::string& file) const {
    return reader_(section, key, file);
}

void ModuleMain::InitLanParam() {
    tabsend::InitLanParam(state_);
}

std::int16_t& ModuleMain::ShareErase(int slot) {
    // Any slot other than 1 or 2 maps to the third share.
    return slot == 1 ? ShareErase1 : slot == 2 ? ShareErase2 : ShareErase3;
}
std::int16_t& ModuleMain::ShareLanInfo(int slot) {
    return slot == 1 ? ShareLanInfo1 : slot == 2 ? ShareLanInfo2 : ShareLanInfo3;
}
std::int16_t& ModuleMain::ShareIndex(int slot) {
    return slot == 1 ? ShareIndex1 : slot == 2 ? ShareIndex2 : ShareIndex3;
}
std::int16_t& ModuleMain::ShareBitmap(int slot) {
    return slot == 1 ? ShareBitmap1 : slot == 2 ? ShareBitmap2 : ShareBitmap3;
}

std::int32_t ModuleMain::TotalStrNum(std::uint8_t slot) const {
    // The string count is read from the language table, not from the slot's language file.
    return IniInt32(ReadIniValue(lanInfoSection(slot), "TotalStrNum", state_.LanTablePath));
}

// ---------------------------------------------------------------- exchange

bool ModuleMain::Exchange(std::uint8_t funcCode, const MessageBytes& data, int tries,
                          const Acceptor& accept, const BeforeTry& beforeTry, PauseRule pause,
                          Reply& reply, std::int32_t minData) {
    bool timedOut = false;
    for (int t = 0; t < tries; ++t) {
        // beforeTry receives the zero-based try index.
        if (beforeTry) beforeTry(t);
        link_.call.SendRequest(funcCode, state_.SlaveAddress, data,
                               static_cast<std::int32_t>(data.size()));
        // The reply is cleared on every try, so after the loop it holds the outcome of the last
        // try.
        reply = Reply{};
        reply.error =
            link_.call.WaitResponse(reply.funcCode, reply.data, reply.length, reply.address);
        // The length check applies only to the expected function code. Accept tests the function
        // code first, so its data reads only see replies that passed this check.
        if (reply.error == 0 && reply.funcCode == funcCode && reply.length < minData)
            reply.error = ErrDataConflict;
        // timedOut stays set for the rest of the call.
        if (reply.error == ErrTimeout) timedOut = true;
        if (reply.error != 0) {
            // The request never left, or the line was lost while waiting: the user has
            // been told once, and the remaining tries end at once as timeouts.
            if (link_.driver.LinkFailed()) return false;
            if (pause == PauseRule::AfterError) RetryPause();
            continue;
        }
        if (accept(reply)) {
            // A reply to an earlier try of this message may still be on its way.
            if (timedOut && pause == PauseRule::AfterError) SettleLine();
            return true;
        }
        // An intact but wrong reply: the next try goes out at once.
    }
    // After all tries have failed, reply.error is the last try's error. It is 0 when the last try
    // got an intact but unaccepted reply.
    return false;
}

bool ModuleMain::StageMessage(std::uint8_t funcCode, const MessageBytes& data, int tries,
                              std::optional<std::uint8_t> echo, const BeforeTry& beforeTry) {
    Reply reply;
    const auto accept = [funcCode, echo](const Reply& r) {
        // With an echo, the reply's first data byte must equal it. minData 1 then makes sure that
        // byte exists.
        return r.funcCode == funcCode && (!echo || r.data[0] == *echo);
    };
    if (Exchange(funcCode, data, tries, accept, beforeTry, PauseRule::AfterError, reply,
                 echo ? 1 : 0))
        return true;
    // DownloadResultMessage later reports this code.
    state_.CommErrorCode = reply.error;
    return false;
}

// ---------------------------------------------------------------- short stages

Flag16 ModuleMain::ReadDeviceId() {
    BusyScope busy(state_);
    SetDownItemInfo("Read Device ID");
    // The device id reply is checked only by its function code.
    return toFlag(StageMessage(FuncDeviceId, DeviceIdRequest(), kStageTries, std::nullopt));
}

Flag16 ModuleMain::EraseLanguage(std::uint8_t slot) {
    if (!validSlot(slot)) return kFalse;
    BusyScope busy(state_);
    SetDownItemInfo("Erase language" + digits(slot));
    // The erase reply must echo the slot number.
    return toFlag(StageMessage(FuncLanErase, EraseRequest(slot), kEraseTries, slot));
}

Flag16 ModuleMain::SendAssemblyInfo() {
    BusyScope busy(state_);
    SetDownItemInfo(" download language assembly information ");
    const std::uint8_t total =
        IniByte(ReadIniValue("LanAssInfo", "LanTotalNum", state_.LanTablePath));
    // The assembly info reply must echo 0.
    return toFlag(StageMessage(FuncLanWrite, AssemblyInfoRequest(total), kStageTries, 0));
}

Flag16 ModuleMain::SendLanguageInfo(std::uint8_t slot) {
    if (!validSlot(slot)) return kFalse;
    BusyScope busy(state_);
    const std::string section = lanInfoSection(slot);
    const std::string lan = "Download language" + digits(slot);
    const auto value = [&](const char* key) {
        return IniInt32(ReadIniValue(section, key, state_.LanTablePath));
    };

    // The three messages go out in order, and the first failure ends the stage.
    SetDownItemInfo(lan + ",string code total number");
    if (!StageMessage(FuncLanWrite, LanguageInfoLongRequest(slot, 1, value("TotalStrNum")),
                      kStageTries, slot))
        return kFalse;
    SetDownItemInfo(lan + " version number");
    if (!StageMessage(FuncLanWrite, LanguageInfoLongRequest(slot, 2, value("LanVer")), kStageTries,
                      slot))
        return kFalse;
    SetDownItemInfo(lan + ",language code");
    return toFlag(
        StageMessage(FuncLanWrite, LanguageCodeRequest(slot, value("LanType")), kStageTries, slot));
}

Flag16 ModuleMain::SendCompleteSignal(std::uint8_t slot) {
    if (!validSlot(slot)) return kFalse;
    BusyScope busy(state_);
    SetDownItemInfo("send language" + digits(slot) + " complete signal");
    const MessageBytes request = CompleteSignalRequest(slot);
    // The expected echo is the request's own first byte.
    return toFlag(StageMessage(FuncLanWrite, request, kStageTries, request[0]));
}

// ---------------------------------------------------------------- index and bitmaps

Flag16 ModuleMain::SendStringIndex(std::uint8_t slot) {
    if (!validSlot(slot)) return kFalse;
    BusyScope busy(state_);
    const std::int32_t total = TotalStrNum(slot);
    // String numbers travel in 15 bits (bit 7 of the high byte marks a bitmap head): a slot
    // with more strings cannot be written correctly, so nothing of it is sent.
    if (total > kMaxStringNumber + 1) return kFalse;
    // Index progress is added per string inside this stage, which is why RunStep adds 0 points for
    // it.
    const StringProgress progress(total, ShareIndex(slot));
    const std::string section = stringCodeSection(slot);
    // Index messages go to targets 4 to 6 for slots 1 to 3. The target is also the echo the reply
    // must carry.
    const auto target = static_cast<std::uint8_t>(3 + slot);
    for (std::int32_t i = 0; i < total; ++i) {
        const std::uint8_t dispLine =
            IniByte(ReadIniValue(section, strKey(i, "BMDispLine"), state_.LanTablePath));
        const std::int16_t len =
            IniInt16(ReadIniValue(section, strKey(i, "Len"), state_.LanTablePath));
        const std::int32_t addr =
            IniInt32(ReadIniValue(section, strKey(i, "Addr"), state_.LanTablePath));
        const auto text = [&](int t) {
            SetDownItemInfo("Try No." + digits(t) + ",Language item " + digits(slot) +
                            ",String code" + digits(i) + ",String code index information");
        };
        // The try text shows the zero-based index, so the first try reads "Try No.0".
        if (!StageMessage(FuncLanWrite, StringIndexRequest(target, i, dispLine, len, addr),
                          kStageTries, target, text))
            return kFalse;
        ProgressAdd(progress.pointsAfter(i));
    }
    return kTrue;
}

Flag16 ModuleMain::SendBitmapData(std::uint8_t slot) {
    if (!validSlot(slot)) return kFalse;
    BusyScope busy(state_);
    // BitmapSlot supplies the slot number to the try texts of SendStringBitmap and
    // SendBitmapPackages.
    BitmapSlot = slot;
    const std::int32_t total = TotalStrNum(slot);
    if (total > kMaxStringNumber + 1) return kFalse;  // see SendStringIndex
    const StringProgress progress(total, ShareBitmap(slot));
    SetDownItemInfo("Download language" + digits(slot) + ",String code bitmap data");
    const std::string& source = state_.LanSetPath(slot);
    const std::string section = stringCodeSection(slot);
    // Bitmap messages go to targets 7 to 9 for slots 1 to 3.
    const auto target = static_cast<std::uint8_t>(6 + slot);
    for (std::int32_t i = 0; i < total; ++i) {
        const BitmapBuffer bytes =
            HexListToBytes(ReadIniValue("LanStrcodeBM", strKey(i, "BMArray"), source));
        const std::int32_t length =
            IniInt32(ReadIniValue("LanStrcodeBM", strKey(i, "BMLen"), source));
        const std::int32_t addr =
            IniInt32(ReadIniValue(section, strKey(i, "Addr"), state_.LanTablePath));
        if (!isTrue(SendStringBitmap(bytes, length, target, i, addr))) return kFalse;
        ProgressAdd(progress.pointsAfter(i));
    }
    return kTrue;
}

Flag16 ModuleMain::SendStringBitmap(const BitmapBuffer& bytes, std::int32_t length,
                                    std::uint8_t target, std::int32_t index, std::int32_t address) {
    // The string number has to fit the 15 bits it travels in.
    if (index < 0 || index > kMaxStringNumber) return kFalse;
    BusyScope busy(state_);
    // A bitmap is at most the 1001 bytes of its buffer.
    const std::int32_t l = std::clamp<std::int32_t>(length, 0, kBitmapBufferBytes);
    // A bitmap of two or more packages goes as a head followed by its packages. Otherwise it goes
    // as one message.
    if (PackageCount(l) >= 2) return SendBitmapPackages(bytes, l, target, index, address);
    const auto text = [&](int t) {
        SetDownItemInfo("Try No. " + digits(t) + ",Language " + digits(BitmapSlot) +
                        ",string code " + digits(index) + "bitmap data");
    };
    return toFlag(StageMessage(FuncLanWrite, SingleBitmapRequest(target, index, address, bytes, l),
                               kStageTries, target, text));
}

Flag16 ModuleMain::SendBitmapPackages(const BitmapBuffer& bytes, std::int32_t length,
                                      std::uint8_t target, std::int32_t index,
                                      std::int32_t address) {
    if (index < 0 || index > kMaxStringNumber) return kFalse;
    const std::int32_t l = std::clamp<std::int32_t>(length, 0, kBitmapBufferBytes);
    const auto packages = static_cast<std::uint8_t>(PackageCount(l));
    const std::string lead = ",Language " + digits(BitmapSlot) + ",string code " + digits(index);
    const auto headText = [&](int t) {
        SetDownItemInfo("Try No. " + digits(t) + lead + ",bitmap data head");
    };
    // The head announces the package count, then the packages follow numbered from 1. Any failure
    // ends this string and the whole stage.
    if (!StageMessage(FuncLanWrite, BitmapHeadRequest(target, index, address, packages),
                      kStageTries, target, headText))
        return kFalse;
    for (std::uint8_t k = 1; k <= packages; ++k) {
        const auto packageText = [&](int t) {
            SetDownItemInfo("Try No. " + digits(t) + lead + ",package No." + digits(k) +
                            " bitmap data head");
        };
        if (!StageMessage(FuncLanWrite, BitmapPackageRequest(target, index, k, bytes, l),
                          kStageTries, target, packageText))
            return kFalse;
    }
    return kTrue;
}

// ---------------------------------------------------------------- download sequence

bool ModuleMain::RunStep(std::uint8_t step) {
    CommDriver& d = link_.driver;
    const auto due = [this](int slot) { return LanSetFlagChk(slot) == kTrue; };
    // Runs the stage of a slot when it is due, then adds the points of a success.
    const auto slotStage = [&](int slot, auto stage, std::int16_t points) {
        // A slot that is not due counts as a success, so the sequence moves on.
        if (!due(slot)) return true;
        if (!isTrue(stage())) return false;
        ProgressAdd(points);
        return true;
    };
    const auto s8 = [](int s) { return static_cast<std::uint8_t>(s); };
    // Steps 12, 14 and 16 give slots (step-10)/2 = 1, 2, 3 for bitmaps, and steps 13, 15 and 17
    // give (step-11)/2 = 1, 2, 3 for complete signals. So each slot's signal follows its own
    // bitmaps.
    switch (step) {
        case 1:
            d.SetResponseTimeout(kShortTimeout);
            return isTrue(ReadDeviceId());
        case 2:
            // Only step 2 sets the longer erase timeout; steps 3 and 4 keep it.
            d.SetResponseTimeout(kEraseTimeout);
            [[fallthrough]];
        case 3:
        case 4: {
            const int s = step - 1;
            return slotStage(
                s, [&] { return EraseLanguage(s8(s)); }, ShareErase(s));
        }
        case 5:
            // The short timeout then holds for every later step.
            d.SetResponseTimeout(kShortTimeout);
            if (!isTrue(SendAssemblyInfo())) return false;
            ProgressAdd(ShareAssInfo);
            return true;
        case 6:
        case 7:
        case 8: {
            const int s = step - 5;
            return slotStage(
                s, [&] { return SendLanguageInfo(s8(s)); }, ShareLanInfo(s));
        }
        case 9:
        case 10:
        case 11: {
            const int s = step - 8;
            return slotStage(
                s, [&] { return SendStringIndex(s8(s)); }, 0);
        }
        case 12:
        case 14:
        case 16: {
            const int s = (step - 10) / 2;
            return slotStage(
                s, [&] { return SendBitmapData(s8(s)); }, 0);
        }
        case 13:
        case 15:
        case 17: {
            const int s = (step - 11) / 2;
            const bool ok = slotStage(
                s, [&] { return SendCompleteSignal(s8(s)); }, 0);
            // The last step fills the bar whatever the shares summed to. It also runs when slot 3
            // is not flagged, because a skipped slot returns ok.
            if (ok && step == 17) ProgressFull();
            return ok;
        }
        default:
            // Any other step succeeds without doing anything, so the loop advances until
            // kStepsDone.
            return true;
    }
}

const std::string& ModuleMain::DownloadResultMessage() const {
    // A failed stage whose code stays 0, such as one that only got wrong replies, falls through to
    // MsgIllegalOperation.
    if (state_.CommErrorCode == 0 && state_.DownloadStep == kStepsDone)
        return texts_.MsgDownloadComplete;
    if (state_.CommErrorCode == ErrTimeout) return texts_.MsgCommTimeout;
    if (state_.CommErrorCode == ErrDataConflict) return texts_.MsgDataConflict;
    return texts_.MsgIllegalOperation;
}

void ModuleMain::DownloadSequence(DownloadHost& host) {
    host.SetControlsEnabled(false);
    ProgressReset();
    ProgressSharesInit();
    // ProgressValue is set to 0 before ProgressAdd(0), so the bar is drawn empty.
    ProgressValue = 0;
    state_.CommErrorCode = 0;
    state_.DownloadStep = 1;
    ProgressAdd(0);
    while (state_.DownloadStep != kStepsDone) {
        // The first failed step stops the sequence, and DownloadStep stays at that step.
        if (!RunStep(state_.DownloadStep)) break;
        state_.DownloadStep = static_cast<std::uint8_t>(state_.DownloadStep + 1);
    }
    host.PortProcess();
    messages_.showMessage(DownloadResultMessage());
    ProgressValue = 0;
    ProgressAdd(0);
    host.SetControlsEnabled(true);
    // After a timeout the port is closed and compare stays off. Any other outcome re-enables
    // compare.
    if (state_.CommErrorCode == ErrTimeout) {
        host.PortClose_Click();
        host.setCompareEnabled(false);
    } else {
        host.setCompareEnabled(true);
    }
}

// ---------------------------------------------------------------- connect and disconnect

Flag16 ModuleMain::DeviceConnect(PortOpener& port) {
    link_.driver.SetResponseTimeout(kLineTimeout);
    const bool autoMode = port.AutoMode();
    // Auto mode tries indexes 1 to 8, opening the next one after each failure. Manual mode tries
    // the current setting, then index jumps from 1 to 7 and the 57600 setting is tried once.
    const int lastIndex = autoMode ? 8 : 7;
    int index = 1;
    const auto accept = [](const Reply& r) {
        // The unit accepts a connection with a one-byte reply of 0x02. The disconnect reply below
        // is 0x00 instead.
        return r.funcCode == FuncConnection && r.length == 1 && r.data[0] == 0x02;
    };
    const IdleOnExit idle(state_);
    const EchoSearch echoSearch(link_.driver.Echo());
    bool echoTold = link_.driver.Echo().Detected();
    // The search also ends as soon as the port is no longer open.
    while (index <= lastIndex && port.PortOpen()) {
        // CommBusy is raised again on every pass, and idle lowers it on return.
        state_.CommBusy = kTrue;
        SetDownItemInfo("Connection start....");
        ProgressValue = 0;
        ProgressAdd(0);
        SetDownItemInfo(port.CurrentSettings());
        Reply reply;
        const bool answered = Exchange(FuncConnection, ConnectRequest(), kConnectTries, accept, {},
                                       PauseRule::Never, reply);
        if (!echoTold && link_.driver.Echo().Detected()) {
            // Said once: from here on the connection drops the echo of every request.
            SetDownItemInfo(kLineEchoText);
            echoTold = true;
        }
        if (answered) {
            SetDownItemInfo("Connection established!");
            return kTrue;
        }
        if (autoMode) SetDownItemInfo("Connection Failed!");
        index += autoMode ? 1 : 6;
        if (index > lastIndex) break;
        if (autoMode) {
            port.OpenPort(static_cast<std::uint8_t>(index));
        } else if (index == 7) {
            port.Download_Port_Open_57600();
        }
    }
    return kFalse;
}

Flag16 ModuleMain::DeviceDisconnect() {
    link_.driver.SetResponseTimeout(kLineTimeout);
    BusyScope busy(state_);
    if (link_.driver.LineLost()) {
        // Nothing can be said to a unit on a lost line; the port is closed by the caller.
        SetDownItemInfo(link_.driver.LineLostText());
        return kFalse;
    }
    SetDownItemInfo("Disconnect Start!");
    ProgressValue = 0;
    ProgressAdd(0);
    const auto accept = [](const Reply& r) {
        return r.funcCode == FuncConnection && r.length == 1 && r.data[0] == 0x00;
    };
    Reply reply;
    // A single try; a failed disconnect is not repeated.
    const bool ok =
        Exchange(FuncConnection, DisconnectRequest(), 1, accept, {}, PauseRule::AfterError, reply);
    SetDownItemInfo("Disconnect!");
    return toFlag(ok);
}

// ---------------------------------------------------------------- read-back and toggle

std::optional<ModuleMain::Reply> ModuleMain::ReadSlotItem(std::uint8_t slot, std::uint8_t item,
                                                          std::int32_t minData) {
    if (!validSlot(slot)) return std::nullopt;
    BusyScope busy(state_);
    // A read reply must echo 100 plus the slot number.
    const auto echo = static_cast<std::uint8_t>(100 + slot);
    const auto accept = [echo](const Reply& r) {
        return r.funcCode == FuncLanRead && r.data[0] == echo;
    };
    Reply reply;
    // minData makes sure the data bytes read by the callers below exist.
    if (!Exchange(FuncLanRead, SlotReadRequest(slot, item), kStageTries, accept, {},
                  PauseRule::AfterError, reply, minData))
        return std::nullopt;
    return reply;
}

std::optional<std::uint8_t> ModuleMain::ReadSlotStatus(std::uint8_t slot) {
    const auto r = ReadSlotItem(slot, ItemStatus, 3);
    if (!r) return std::nullopt;
    return r->data[2];
}

std::optional<std::uint32_t> ModuleMain::ReadSlotVersion(std::uint8_t slot) {
    const auto r = ReadSlotItem(slot, ItemVersion, 6);
    if (!r) return std::nullopt;
    // The version is big-endian, so bytes 00 01 02 03 give 66051.
    return (std::uint32_t{r->data[2]} << 24) | (std::uint32_t{r->data[3]} << 16) |
           (std::uint32_t{r->data[4]} << 8) | std::uint32_t{r->data[5]};
}

std::optional<std::int32_t> ModuleMain::ReadSlotLanCode(std::uint8_t slot) {
    const auto r = ReadSlotItem(slot, ItemLanCode, 4);
    if (!r) return std::nullopt;
    // For example, bytes 0x01 0x2C give language code 300.
    return r->data[2] * 256 + r->data[3];
}

Flag16 ModuleMain::ToggleSlotOperation(std::uint8_t slot) {
    if (!validSlot(slot)) return kFalse;
    link_.driver.SetResponseTimeout(kLineTimeout);
    BusyScope busy(state_);
    const MessageBytes request = ToggleRequest(slot);
    const std::uint8_t target = request[0];
    const auto accept = [target](const Reply& r) {
        return r.funcCode == FuncLanWrite && r.data[0] == target;
    };
    Reply reply;
    // The reply must echo the request's first byte and carry at least that one byte.
    return toFlag(
        Exchange(FuncLanWrite, request, kToggleTries, accept, {}, PauseRule::AfterError, reply, 1));
}

void ModuleMain::SetSlotColor(SlotDisplay& display, int slot, std::uint32_t colour) {
    if (!validSlot(slot)) return;
    // Any colour outside these four is ignored.
    if (colour != ColorGreen && colour != ColorYellow && colour != ColorLightBlue &&
        colour != ColorCyan)
        return;
    display.setStatusColor(slot, colour);
}

void ModuleMain::InitSlotColors(SlotDisplay& display) {
    for (int s = 1; s <= 3; ++s) SetSlotColor(display, s, ColorCyan);
}

void ModuleMain::ReadBackSlots(SlotDisplay& display) {
    link_.driver.SetResponseTimeout(kLineTimeout);
    for (std::uint8_t s = 1; s <= 3; ++s) {
        const std::optional<std::uint8_t> status = ReadSlotStatus(s);
        if (!status) {
            // The first failed status read ends the whole read-back, and later slots keep their
            // old display.
            messages_.showMessage(texts_.MsgCommTimeout);
            return;
        }
        // The status is judged by its number of set bits k. 8 means an empty slot (cyan), 0 means
        // light blue, odd 1 to 7 means in operation (green), and even means yellow. For example,
        // 0x07 has 3 bits and shows green; 0x03 has 2 and shows yellow.
        const int k = CountSetBits(*status);
        if (k == 8) {
            display.setVersionText(s, "");
            display.setLanguageText(s, "");
        } else {
            // A read that fails leaves its box empty; the read-back goes on.
            const std::optional<std::uint32_t> version = ReadSlotVersion(s);
            display.setVersionText(s, version ? digits(*version) : std::string());
            const std::optional<std::int32_t> code = ReadSlotLanCode(s);
            display.setLanguageText(s, code ? namer_(*code) : std::string());
        }
        const bool usable = k >= 1 && k <= 7;
        const bool inOperation = usable && (k % 2) == 1;
        display.setOperationEnabled(s, usable);
        // The flag marks this change as programmatic, so Operation_Click does not treat it as a
        // user's toggle.
        state_.OperationAutoSet = kTrue;
        display.setOperationValue(s, inOperation);
        state_.OperationAutoSet = kFalse;
        const std::uint32_t colour = k == 8        ? ColorCyan
                                     : k == 0      ? ColorLightBlue
                                     : inOperation ? ColorGreen
                                                   : ColorYellow;
        SetSlotColor(display, s, colour);
    }
}

void ModuleMain::Downloadbtn_Click(DownloadHost& host) {
    // Nothing starts while an exchange sequence holds CommBusy.
    if (isTrue(state_.CommBusy)) return;
    if (isTrue(LanSetFlagChk(4))) {
        host.setDownloadEnabled(false);
        host.setCompareEnabled(false);
        DownloadSequence(host);
    } else {
        messages_.showMessage(texts_.MsgNoLanguageFile);
    }
}

void ModuleMain::CompareBtn_Click(DownloadHost& host, SlotDisplay& display) {
    if (isTrue(state_.CommBusy)) return;
    host.setDownloadEnabled(false);
    host.setDisconnectEnabled(false);
    host.setCompareEnabled(false);
    ReadBackSlots(display);
    host.setCompareEnabled(true);
    host.setDisconnectEnabled(true);
    host.setDownloadEnabled(true);
}

void ModuleMain::Operation_Click(int n, DownloadHost& host, SlotDisplay& display) {
    if (!validSlot(n)) return;
    if (isTrue(state_.OperationAutoSet)) {
        // A change made by ReadBackSlots is swallowed here without sending a toggle.
        state_.OperationAutoSet = kFalse;
        // The box of slot 3 changed during a read-back: all slots are read once more.
        if (n == 3) ReadBackSlots(display);
        return;
    }
    if (isTrue(state_.CommBusy)) return;
    host.setDisconnectEnabled(false);
    host.setDownloadEnabled(false);
    if (isTrue(ToggleSlotOperation(static_cast<std::uint8_t>(n)))) {
        ReadBackSlots(display);
    } else {
        // After a failed toggle every operation box is disabled and every slot shows cyan.
        for (int s = 1; s <= 3; ++s) display.setOperationEnabled(s, false);
        for (int s = 1; s <= 3; ++s) SetSlotColor(display, s, ColorCyan);
        messages_.showMessage(texts_.MsgCommTimeout);
    }
    host.setDisconnectEnabled(true);
    host.setDownloadEnabled(true);
}

}  // namespace tabsend
