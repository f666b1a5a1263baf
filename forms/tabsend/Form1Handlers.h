#pragma once
// The main window's handlers without a toolkit: the "PC" frame (Select, Clear, Reset,
// Compile, Restore and the slot boxes they fill), the locking of the window while a compile
// or a reset runs, the "COM Configuration" lists mirrored from and into the port settings,
// and the control states the download and the connection ask for. The window forwards its
// events here and implements the display interfaces; this code reaches the controls only
// through ControlsByName, by the names of the window's rows (TabsendForms.h). The compiler
// it drives shows the busy notice through an OpeningNotice (OpeningNotice.h).
//
// Nothing here may pull in a toolkit header.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/tabsend/ControlsByName.h"
#include "forms/tabsend/FileDialog.h"
#include "handlers/ConnectionHandlers.h"
#include "langfiles/LanCompiler.h"
#include "link/PortControl.h"
#include "shell/Seams.h"

namespace tabsend::forms {

class Form1Handlers {
  public:
    // The device a port list entry opens (0-based list position), shown as Combo1's tooltip.
    using DeviceForEntry = std::function<std::string(int listPosition)>;

    // All references must outlive the object.
    Form1Handlers(ControlsByName& controls, LanCompiler& compiler, PortControl& port,
                  OpenFileDialog& dialog, DeviceForEntry deviceForEntry);

    // ---- The "PC" frame ----
    void Select_Click(int n);
    void Clear_Click(int n);
    void ResetKey_Click();
    void Setbtn_Click();
    void ReadCur_Click();
    // Shows the compiler's slot boxes (Text1..Text6, Clear1..Clear3) of slot n, or of all.
    void ShowSlotBoxes(int n);
    void ShowSlotBoxes();

    // ---- The "COM Configuration" tab ----
    // Fills the five lists; `extraPorts` follow Com1..Com9 in the port list.
    void FillPortList(const std::vector<std::string>& extraPorts);
    // Shows the port settings (PortControl::combos) in the lists.
    void CombosChanged();
    // The user picked entry `index` of the list `name` (Combo1..Combo5): into the settings.
    // Changes made while the lists are being filled or mirrored are not the user's and are
    // passed over.
    void ComboEdited(std::string_view name, int index);
    void SetModeOpt_Click(int index);

    // ---- States the download and the connection set ----
    // Reset, Compile, Restore, Disconnect, Read, Clear1..3 and Select1..3 enabled or not,
    // and the Operation check boxes shown or hidden with them.
    void SetControlsEnabled(bool enabled);
    void SetEnabled(MainControls::Control control, bool enabled);
    void SetOperationsVisible(bool visible);

  private:
    void lockWindow(bool locked);

    ControlsByName& controls_;
    LanCompiler& compiler_;
    PortControl& port_;
    OpenFileDialog& dialog_;
    DeviceForEntry deviceForEntry_;
    std::array<std::vector<std::string>, 5> listItems_;  // Combo1..Combo5
    bool mirroringCombos_ = false;
};

}  // namespace tabsend::forms
