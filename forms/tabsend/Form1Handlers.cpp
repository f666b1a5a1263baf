/*
 * Drives the compiler's slot selection, compile, reset and restore from the "PC" frame and shows
 * their results in the slot boxes. It also keeps the five port lists and PortControl::combos in
 * step in both directions, and sets the enabled and visible states the download and the connection
 * ask for. Every control is reached by its row name through ControlsByName. listItems_ keeps the
 * items each list was filled with, so a picked index can be turned back into the setting's text.
 * mirroringCombos_ marks the spans in which this code itself changes the lists.
 */
#include "forms/tabsend/Form1Handlers.h"

#include <algorithm>

#include "forms/tabsend/TabsendForms.h"

namespace tabsend::forms {

namespace {

std::string numbered(std::string_view stem, int n) {
    return std::string(stem) + std::to_string(n);
}

// Position i here is also the index of the same list in listItems_ and in model.enabled.
constexpr std::array<std::string_view, 5> kCombos = {"Combo1", "Combo2", "Combo3", "Combo4",
                                                     "Combo5"};

// Gives the first position of text in items, or -1 when it is absent.
int indexOf(const std::vector<std::string>& items, const std::string& text) {
    const auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

Form1Handlers::Form1Handlers(ControlsByName& controls, LanCompiler& compiler, PortControl& port,
                             OpenFileDialog& dialog, DeviceForEntry deviceForEntry)
    : controls_(controls),
      compiler_(compiler),
      port_(port),
      dialog_(dialog),
      deviceForEntry_(std::move(deviceForEntry)) {}

// ---- The "PC" frame ----

void Form1Handlers::ShowSlotBoxes(int n) {
    // Slot n's language goes to Text n and its version to Text n+3, so slot 2 fills Text2 and
    // Text5.
    const SlotBoxes& boxes = compiler_.Boxes(n);
    controls_.setText(numbered("Text", n), boxes.language);
    controls_.setText(numbered("Text", 3 + n), boxes.version);
    controls_.setEnabled(numbered("Clear", n), boxes.clearEnabled);
}

void Form1Handlers::ShowSlotBoxes() {
    for (int n = 1; n <= 3; ++n) ShowSlotBoxes(n);
}

void Form1Handlers::Select_Click(int n) {
    // Whatever path the dialog returns goes to the compiler, which decides what the slot shows.
    const std::string path = dialog_.ShowOpen(kSourceFileFilter, 1);
    compiler_.SelectFile(n, path);
    ShowSlotBoxes(n);
}

void Form1Handlers::Clear_Click(int n) {
    compiler_.Clear(n);
    ShowSlotBoxes(n);
}

void Form1Handlers::lockWindow(bool locked) {
    controls_.setEnabled("SSTab1", !locked);
    controls_.setEnabled(kForm1, !locked);
}

void Form1Handlers::ResetKey_Click() {
    // ResetKey is disabled before the window locks and enabled again only after it unlocks.
    // Text1..Text6 are emptied before the reset and refilled from the compiler after it.
    controls_.setEnabled("ResetKey", false);
    lockWindow(true);
    for (int t = 1; t <= 6; ++t) controls_.setText(numbered("Text", t), "");
    compiler_.Reset();
    ShowSlotBoxes();
    lockWindow(false);
    // After a reset, ReadCur is left disabled.
    controls_.setEnabled("ReadCur", false);
    controls_.setEnabled("ResetKey", true);
}

void Form1Handlers::Setbtn_Click() {
    controls_.setEnabled("Setbtn", false);
    lockWindow(true);
    compiler_.Compile();
    ShowSlotBoxes();
    // ReadCur is only turned on here, never off: when the compiler offers no restore, it keeps its
    // earlier state.
    if (compiler_.RestoreEnabled()) controls_.setEnabled("ReadCur", true);
    controls_.setEnabled("Setbtn", true);
    lockWindow(false);
}

void Form1Handlers::ReadCur_Click() {
    compiler_.Restore();
    ShowSlotBoxes();
}

// ---- The "COM Configuration" tab ----

void Form1Handlers::FillPortList(const std::vector<std::string>& extraPorts) {
    // The port list is the fixed port items with the extra devices after them, in the order given.
    listItems_[0] = CommCombos::PortItems();
    listItems_[0].insert(listItems_[0].end(), extraPorts.begin(), extraPorts.end());
    listItems_[1] = CommCombos::BaudItems();
    listItems_[2] = CommCombos::DataItems();
    listItems_[3] = CommCombos::ParityItems();
    listItems_[4] = CommCombos::StopItems();
    // The flag makes ComboEdited pass over any change events that the refill raises.
    mirroringCombos_ = true;
    for (std::size_t i = 0; i < kCombos.size(); ++i) controls_.setItems(kCombos[i], listItems_[i]);
    mirroringCombos_ = false;
}

void Form1Handlers::CombosChanged() {
    const CommCombos& model = port_.combos;
    mirroringCombos_ = true;
    // Combo1 is set by position; the other lists are set by looking up their setting's text in the
    // items they were filled with.
    controls_.setCurrentIndex("Combo1", model.Combo1);
    // A setting the list does not offer leaves the list's entry as it was.
    const std::string* texts[] = {&model.Combo2, &model.Combo3, &model.Combo4, &model.Combo5};
    for (std::size_t i = 1; i < kCombos.size(); ++i) {
        const int at = indexOf(listItems_[i], *texts[i - 1]);
        if (at >= 0) controls_.setCurrentIndex(kCombos[i], at);
    }
    for (std::size_t i = 0; i < kCombos.size(); ++i)
        controls_.setEnabled(kCombos[i], model.enabled[i]);
    controls_.setToolTip("Combo1", deviceForEntry_(model.Combo1));
    mirroringCombos_ = false;
}

void Form1Handlers::ComboEdited(std::string_view name, int index) {
    // Events raised while FillPortList or CombosChanged set the lists are not the user's and must
    // not be written back into the settings.
    if (mirroringCombos_) return;
    const auto it = std::find(kCombos.begin(), kCombos.end(), name);
    // A name outside Combo1..Combo5 is ignored.
    if (it == kCombos.end()) return;
    const auto i = static_cast<std::size_t>(it - kCombos.begin());
    CommCombos& model = port_.combos;
    const std::vector<std::string>& items = listItems_[i];
    // An index outside the list, such as -1 for no selection, gives an empty setting text for
    // Combo2..Combo5.
    const std::string text = index >= 0 && static_cast<std::size_t>(index) < items.size()
                                 ? items[static_cast<std::size_t>(index)]
                                 : std::string();
    switch (i) {
        case 0:
            // Combo1 keeps the raw index, even one out of range, and its tooltip is looked up from
            // that same index.
            model.Combo1 = index;
            controls_.setToolTip("Combo1", deviceForEntry_(model.Combo1));
            break;
        case 1:
            model.Combo2 = text;
            break;
        case 2:
            model.Combo3 = text;
            break;
        case 3:
            model.Combo4 = text;
            break;
        // Reached only for i == 4, that is Combo5.
        default:
            model.Combo5 = text;
            break;
    }
}

void Form1Handlers::SetModeOpt_Click(int index) {
    // The lists are mirrored afterwards so they show what the mode switch left in port_.combos,
    // including which lists are enabled.
    port_.SetModeOpt_Click(index);
    CombosChanged();
}

// ---- States the download and the connection set ----

void Form1Handlers::SetControlsEnabled(bool enabled) {
    // One flag sets the five buttons and Clear1..3 and Select1..3 alike. The Operation check boxes
    // are shown or hidden along with them.
    for (std::string_view b : {"ResetKey", "Setbtn", "ReadCur", "PortClose", "CompareBtn"})
        controls_.setEnabled(b, enabled);
    for (int n = 1; n <= 3; ++n) {
        controls_.setEnabled(numbered("Clear", n), enabled);
        controls_.setEnabled(numbered("Select", n), enabled);
    }
    SetOperationsVisible(enabled);
}

void Form1Handlers::SetEnabled(MainControls::Control control, bool enabled) {
    switch (control) {
        case MainControls::PortOpenbtn:
            controls_.setEnabled("PortOpenbtn", enabled);
            break;
        case MainControls::PortClose:
            controls_.setEnabled("PortClose", enabled);
            break;
        case MainControls::Downloadbtn:
            controls_.setEnabled("Downloadbtn", enabled);
            break;
        case MainControls::CompareBtn:
            controls_.setEnabled("CompareBtn", enabled);
            break;
    }
}

void Form1Handlers::SetOperationsVisible(bool visible) {
    for (int n = 1; n <= 3; ++n) controls_.setVisible(numbered("Operation", n), visible);
}

}  // namespace tabsend::forms
