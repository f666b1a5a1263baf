#pragma once
// A window's controls described once, as data, for every toolkit that shows it: each row
// names a control, its kind, its parent, its place and size in twips (1/1440 inch, relative
// to the parent's client area) and its state when the window opens. The Qt windows and the
// Win32 windows build their controls from the same rows; captions are applied afterwards
// from the caption tables, in the same order on both.
//
// Nothing here may pull in a toolkit header.

#include <cstdint>
#include <span>
#include <string_view>

namespace tabsend::forms {

enum class ControlKind {
    Frame,        // a group box with a caption
    Label,        // static text
    Button,       // push button
    TextBox,      // one-line text box (read-only where the row says so)
    DropList,     // drop-down list the user can only pick from
    Option,       // radio button
    CheckBox,     // check box
    TabControl,   // a tab control; its pages are the rows of kind TabPage below it
    TabPage,      // one page of a tab control (its place is the control's client area)
    ProgressBar,  // progress bar
    Picture,      // a picture box drawn by the program
    ColourBox,    // a box that shows a colour (a slot's status)
    Link,         // a web link shown as text
};

// A ControlRow::backColour that leaves the toolkit's own background.
inline constexpr std::uint32_t kDefaultColour = 0xFFFFFFFF;

struct ControlRow {
    std::string_view name;  // the control's name, as the handlers call it ("Setbtn")
    ControlKind kind;
    std::string_view parent;  // the name of the row it lies in; "" for the window itself
    int left = 0;             // twips, from the parent's client area
    int top = 0;
    int width = 0;
    int height = 0;
    bool enabled = true;  // state when the window opens
    bool visible = true;
    bool checked = false;   // options and check boxes
    bool readOnly = false;  // text boxes
    std::string_view text;  // fixed text that no caption table sets ("" if none)
    // Background of a Picture or ColourBox as 0x00BBGGRR; kDefaultColour: the toolkit's own.
    std::uint32_t backColour = kDefaultColour;
};

// One window: its client size in twips and its rows, parents before their children.
struct FormDescription {
    std::string_view name;  // "Form1"
    int clientWidth = 0;    // twips
    int clientHeight = 0;
    std::span<const ControlRow> rows;
};

// The row of the control `name` in `form`, or null.
constexpr const ControlRow* findRow(const FormDescription& form, std::string_view name) {
    for (const ControlRow& r : form.rows) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

}  // namespace tabsend::forms
