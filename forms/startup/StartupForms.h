#pragma once
// Startup's two windows described once, for the Qt launcher and the Win32 one: the chooser
// Form0 and the help window Form1. Nothing here may pull in a toolkit header.

#include <array>
#include <string_view>

#include "forms/FormRows.h"

namespace startup::forms {

using tabsend::forms::ControlKind;
using tabsend::forms::ControlRow;
using tabsend::forms::FormDescription;

// The chooser's title and the title of every message box of the launcher.
inline constexpr std::string_view kChooserTitle = "setting";
inline constexpr std::string_view kApplicationTitle = "Startup";
inline constexpr std::string_view kHelpTitle = "Help";
// The help picture's accessible name: its heading.
inline constexpr std::string_view kHelpPictureName = "How to get DEXIO FW Version:";

inline constexpr std::array<ControlRow, 4> kForm0Rows = {{
    {.name = "Frame1",
     .kind = ControlKind::Frame,
     .parent = "",
     .left = 120,
     .top = 45,
     .width = 3240,
     .height = 960,
     .text = "DEXIO FW version"},
    // Pick only, no typing; its items come from the load handler.
    {.name = "Combo1",
     .kind = ControlKind::DropList,
     .parent = "Frame1",
     .left = 120,
     .top = 330,
     .width = 3000,
     .height = 435,
     .text = ""},
    {.name = "Command2",
     .kind = ControlKind::Button,
     .parent = "",
     .left = 3480,
     .top = 90,
     .width = 1215,
     .height = 420,
     .text = "Help"},
    {.name = "Command1",
     .kind = ControlKind::Button,
     .parent = "",
     .left = 3480,
     .top = 585,
     .width = 1215,
     .height = 420,
     .text = "Done"},
}};

inline constexpr FormDescription kForm0 = {
    .name = "Form0", .clientWidth = 4845, .clientHeight = 1125, .rows = kForm0Rows};

// The picture fills the window; it is drawn by the program (a thin border around it).
inline constexpr std::array<ControlRow, 1> kForm1Rows = {{
    {.name = "Image1",
     .kind = ControlKind::Picture,
     .parent = "",
     .left = 0,
     .top = 0,
     .width = 6615,
     .height = 6135,
     .text = kHelpPictureName},
}};

inline constexpr FormDescription kForm1 = {
    .name = "Form1", .clientWidth = 6615, .clientHeight = 6135, .rows = kForm1Rows};

}  // namespace startup::forms
