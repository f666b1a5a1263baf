#include "forms/tabsend/TabsendForms.h"

#include <array>

namespace tabsend::forms {

namespace {

using K = ControlKind;

constexpr ControlRow row(std::string_view name, ControlKind kind, std::string_view parent, int left,
                         int top, int width, int height) {
    ControlRow r{};
    r.name = name;
    r.kind = kind;
    r.parent = parent;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;
    return r;
}
constexpr ControlRow off(ControlRow r) {
    r.enabled = false;
    return r;
}
constexpr ControlRow hidden(ControlRow r) {
    r.visible = false;
    return r;
}
constexpr ControlRow ticked(ControlRow r) {
    r.checked = true;
    return r;
}
constexpr ControlRow text(ControlRow r, std::string_view t) {
    r.text = t;
    return r;
}
constexpr ControlRow colour(ControlRow r, std::uint32_t bgr) {
    r.backColour = bgr;
    return r;
}
// A display-only text box of the slot frames: disabled and read-only; 300 twips high, 30
// more than the original 270, as these windows have always shown them.
constexpr ControlRow display(std::string_view name, std::string_view parent, int left, int top) {
    ControlRow r = off(row(name, K::TextBox, parent, left, top, 1695, 300));
    r.readOnly = true;
    return r;
}
constexpr ControlRow label(std::string_view name, std::string_view parent, int left, int top,
                           int width) {
    return row(name, K::Label, parent, left, top, width, 255);
}
constexpr ControlRow button(std::string_view name, std::string_view parent, int left, int top,
                            int width, int height = 375) {
    return row(name, K::Button, parent, left, top, width, height);
}
constexpr ControlRow dropList(std::string_view name, std::string_view parent, int left, int top,
                              int width) {
    return row(name, K::DropList, parent, left, top, width, 315);
}

// Slot n's rows lie 1440 twips below slot n-1's.
constexpr int slotY(int n) {
    return 480 + (n - 1) * 1440;
}

// The main window's client area; the title bar makes up the rest of its 7950 twips.
constexpr int kForm1Width = 10800;
constexpr int kForm1Height = 7560;

constexpr std::array kForm1Rows{
    row("SSTab1", K::TabControl, "", 60, 60, kForm1Width - 120, kForm1Height - 120),
    text(row("SSTab1_Tab0", K::TabPage, "SSTab1", 0, 0, 0, 0), "COM Configuration"),
    text(row("SSTab1_Tab1", K::TabPage, "SSTab1", 0, 0, 0, 0), "Select and download"),
    text(row("SSTab1_Tab2", K::TabPage, "SSTab1", 0, 0, 0, 0), "About"),

    // ---- Tab 0, "COM Configuration" ----
    row("Frame16", K::Frame, "SSTab1_Tab0", 120, 60, 10320, 2160),
    row("Frame17", K::Frame, "Frame16", 240, 360, 4680, 1560),
    label("Label4", "Frame17", 240, 300, 4200),
    dropList("Combo1", "Frame17", 240, 720, 3300),
    row("Frame10", K::Frame, "Frame16", 5160, 360, 4920, 1560),
    label("Label13", "Frame10", 240, 300, 4500),
    ticked(row("SetModeOpt_0", K::Option, "Frame10", 240, 840, 300, 255)),
    label("Label8", "Frame10", 600, 840, 1800),
    row("SetModeOpt_1", K::Option, "Frame10", 2520, 840, 300, 255),
    label("Label9", "Frame10", 2880, 840, 1800),
    row("Frame7", K::Frame, "SSTab1_Tab0", 120, 2340, 10320, 2640),
    label("Label14", "Frame7", 360, 480, 4200),
    dropList("Combo2", "Frame7", 4800, 450, 1800),
    label("Label5", "Frame7", 360, 1020, 4200),
    dropList("Combo3", "Frame7", 4800, 990, 1800),
    label("Label6", "Frame7", 360, 1560, 4200),
    dropList("Combo4", "Frame7", 4800, 1530, 1800),
    hidden(label("Label7", "Frame7", 360, 2100, 4200)),
    hidden(dropList("Combo5", "Frame7", 4800, 2070, 1800)),

    // ---- Tab 1, "Select and download": the "PC" frame ----
    // Frame1 starts at the top of the page (the page begins below the tab strip) and is
    // 120 twips wider than the original 4575, so ReadCur fits "Wiederherstellen".
    row("Frame1", K::Frame, "SSTab1_Tab1", 120, 60, 4695, 5415),
    button("Select1", "Frame1", 120, slotY(1), 1215),
    off(button("Clear1", "Frame1", 120, slotY(1) + 600, 1215)),
    label("Label15", "Frame1", 1560, slotY(1) + 120, 840),
    display("Text1", "Frame1", 2400, slotY(1) + 105),
    label("Label1", "Frame1", 1560, slotY(1) + 720, 840),
    display("Text4", "Frame1", 2400, slotY(1) + 705),
    button("Select2", "Frame1", 120, slotY(2), 1215),
    off(button("Clear2", "Frame1", 120, slotY(2) + 600, 1215)),
    label("Label16", "Frame1", 1560, slotY(2) + 120, 840),
    display("Text2", "Frame1", 2400, slotY(2) + 105),
    label("Label2", "Frame1", 1560, slotY(2) + 720, 840),
    display("Text5", "Frame1", 2400, slotY(2) + 705),
    button("Select3", "Frame1", 120, slotY(3), 1215),
    off(button("Clear3", "Frame1", 120, slotY(3) + 600, 1215)),
    label("Label17", "Frame1", 1560, slotY(3) + 120, 840),
    display("Text3", "Frame1", 2400, slotY(3) + 105),
    label("Label3", "Frame1", 1560, slotY(3) + 720, 840),
    display("Text6", "Frame1", 2400, slotY(3) + 705),
    button("ResetKey", "Frame1", 120, 4800, 1335),
    // Setbtn 1335 wide instead of 1455, and ReadCur from x 3000 and 1575 wide instead of
    // x 3120 and 1335: "Wiederherstellen" does not fit the original Restore button.
    button("Setbtn", "Frame1", 1560, 4800, 1335),
    off(button("ReadCur", "Frame1", 3000, 4800, 1575)),

    // ---- Tab 1: the "DEXIO" frame ----
    row("Frame4", K::Frame, "SSTab1_Tab1", 4935, 60, 5505, 5415),
    label("LanCurLanCode1", "Frame4", 120, slotY(1) + 120, 1080),
    display("Lan1Code", "Frame4", 1200, slotY(1) + 105),
    label("LanCurVer1", "Frame4", 120, slotY(1) + 720, 1080),
    display("Lan1Ver", "Frame4", 1200, slotY(1) + 705),
    label("Label20", "Frame4", 3060, slotY(1) + 120, 960),
    row("Lan1StaColor", K::ColourBox, "Frame4", 4080, slotY(1) + 60, 1215, 375),
    off(row("Operation1", K::CheckBox, "Frame4", 3060, slotY(1) + 705, 2340, 300)),
    label("LanCurLanCode2", "Frame4", 120, slotY(2) + 120, 1080),
    display("Lan2Code", "Frame4", 1200, slotY(2) + 105),
    label("LanCurVer2", "Frame4", 120, slotY(2) + 720, 1080),
    display("Lan2Ver", "Frame4", 1200, slotY(2) + 705),
    label("Label21", "Frame4", 3060, slotY(2) + 120, 960),
    row("Lan2StaColor", K::ColourBox, "Frame4", 4080, slotY(2) + 60, 1215, 375),
    off(row("Operation2", K::CheckBox, "Frame4", 3060, slotY(2) + 705, 2340, 300)),
    label("LanCurLanCode3", "Frame4", 120, slotY(3) + 120, 1080),
    display("Lan3Code", "Frame4", 1200, slotY(3) + 105),
    label("LanCurVer3", "Frame4", 120, slotY(3) + 720, 1080),
    display("Lan3Ver", "Frame4", 1200, slotY(3) + 705),
    label("Label22", "Frame4", 3060, slotY(3) + 120, 960),
    row("Lan3StaColor", K::ColourBox, "Frame4", 4080, slotY(3) + 60, 1215, 375),
    off(row("Operation3", K::CheckBox, "Frame4", 3060, slotY(3) + 705, 2340, 300)),
    button("PortOpenbtn", "Frame4", 120, 4800, 1695),
    off(button("PortClose", "Frame4", 1920, 4800, 1695)),
    off(button("CompareBtn", "Frame4", 3720, 4800, 1695)),

    // ---- Tab 1: the download, under a thin blue strip ----
    // Frame8 has neither caption nor border: a plain box holding the rest.
    row("Frame8", K::Picture, "SSTab1_Tab1", 120, 5535, 10320, 1380),
    // The strip as wide as Frame8 (10320, not 10575: it ends with the frame).
    colour(row("Picture3", K::Picture, "Frame8", 0, 0, 10320, 135), 0xFF0000),
    label("Label18", "Frame8", 120, 330, 2760),
    text(label("DownItemInfo", "Frame8", 2940, 330, 5460), "download information"),
    label("Label19", "Frame8", 120, 810, 2760),
    row("Picture1", K::Picture, "Frame8", 2940, 750, 5460, 375),
    row("ProgressBar1", K::ProgressBar, "Picture1", 0, 0, 5460, 375),
    off(button("Downloadbtn", "Frame8", 8580, 420, 1620, 555)),
};

constexpr std::array kForm0Rows{
    text(row("Frame1", K::Frame, "", 120, 60, 3375, 1080), "View Setting"),
    text(label("Label1", "Frame1", 120, 480, 1020), "Language:"),
    dropList("Combo1", "Frame1", 1200, 450, 2040),
    text(button("Command1", "", 3615, 510, 1080), "Done"),
};

constexpr int kNoticeFrameWidth = 5760;
constexpr int kTrackWidth = 4755;
constexpr int kTrackHeight = 375;
constexpr int kBarHeight = 345;

constexpr std::array kNoticeRows{
    row("Frame1", K::Frame, "", 150, 112, kNoticeFrameWidth, 1635),
    row("imgLogo", K::Picture, "Frame1", 120, 240, 1815, 465),
    // The status line runs to the frame's right margin, 3600 twips instead of 2895: the
    // French and Italian lines are too long for a label ending above the track's end.
    row("Label1", K::Label, "Frame1", 2040, 285, kNoticeFrameWidth - 120 - 2040, 375),
    // The blue track, centred; the green bar inside it starts 0 twips wide.
    colour(row("Picture1", K::Picture, "Frame1", (kNoticeFrameWidth - kTrackWidth) / 2, 1020,
               kTrackWidth, kTrackHeight),
           0xFF0000),
    colour(row("Image1", K::Picture, "Picture1", 0, (kTrackHeight - kBarHeight) / 2, 0, kBarHeight),
           0x00FF00),
};

// The About page of SSTab1: the 10800 x 7950-twip main window less its borders, title bar
// and tab bar. The labels right of the logo and Frame15 stretch to the page's right
// margin, and Frame15 to its bottom; the numbers below are their places on a page of this
// size.
constexpr int kAboutMargin = 120;
constexpr int kLogoWidth = 4095;
constexpr int kLogoHeight = 1815;
constexpr int kAboutTextX = kAboutMargin + kLogoWidth + 240;
constexpr int kAboutWidth = 10560;
constexpr int kAboutHeight = 7000;
constexpr int kAboutFrameY = kAboutMargin + kLogoHeight + 240;

constexpr std::array kAboutRows{
    row("Picture2", K::Picture, "", kAboutMargin, kAboutMargin, kLogoWidth, kLogoHeight),
    row("Label10", K::Label, "", kAboutTextX, 420, kAboutWidth - kAboutTextX - kAboutMargin, 330),
    row("Label11", K::Label, "", kAboutTextX, 900, kAboutWidth - kAboutTextX - kAboutMargin, 330),
    row("Label12", K::Link, "", kAboutTextX, 1380, kAboutWidth - kAboutTextX - kAboutMargin, 330),
    row("Frame15", K::Frame, "", kAboutMargin, kAboutFrameY, kAboutWidth - 2 * kAboutMargin,
        kAboutHeight - kAboutFrameY - kAboutMargin),
    // Several lines with a vertical scroll bar, locked against editing; it fills Frame15
    // inside a 120-twip margin.
    [] {
        ControlRow r =
            row("Text7", K::TextBox, "Frame15", 120, 120, kAboutWidth - 2 * kAboutMargin - 240,
                kAboutHeight - kAboutFrameY - kAboutMargin - 240);
        r.readOnly = true;
        return r;
    }(),
};

constexpr FormDescription kForm1Description{"Form1", kForm1Width, kForm1Height, kForm1Rows};
constexpr FormDescription kForm0{"Form0", 4815, 1260, kForm0Rows};
constexpr FormDescription kNotice{"LanSetNotifySpan", 6060, 1860, kNoticeRows};
constexpr FormDescription kAbout{"SSTab1_Tab2", kAboutWidth, kAboutHeight, kAboutRows};

}  // namespace

const FormDescription& Form1Form() {
    return kForm1Description;
}
const FormDescription& Form0Form() {
    return kForm0;
}
const FormDescription& LanSetNotifySpanForm() {
    return kNotice;
}
const FormDescription& AboutTabForm() {
    return kAbout;
}

}  // namespace tabsend::forms
