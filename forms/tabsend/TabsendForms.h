#pragma once
// Tabsend's windows, each described once as rows (forms/FormRows.h): the main window Form1
// with its tab control and the controls of its three tabs, the View Setting window Form0,
// the busy notice LanSetNotifySpan and the About tab. The Qt windows and the Win32 windows
// build their controls from these rows.
//
// Nothing here may pull in a toolkit header.

#include "forms/FormRows.h"

namespace tabsend::forms {

// The main window: SSTab1 and its pages SSTab1_Tab0 ("COM Configuration"), SSTab1_Tab1
// ("Select and download") and SSTab1_Tab2 ("About"; its controls are AboutTabForm()'s).
const FormDescription& Form1Form();
// The View Setting window.
const FormDescription& Form0Form();
// The busy notice.
const FormDescription& LanSetNotifySpanForm();
// The About tab: the page SSTab1_Tab2 of the main window; its client size is the page's.
const FormDescription& AboutTabForm();

// The name by which a window's rows address the window itself (to enable or disable it).
inline constexpr std::string_view kForm1 = "Form1";

}  // namespace tabsend::forms
