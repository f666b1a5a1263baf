#pragma once
// The content of the main window's "About" tab on Win32, built inside the tab's page
// window: the logo Picture2, the version label Label10, the rights notice Label11, the web
// link Label12 and the read-only legal text Text7 in its frame Frame15. The legal text and
// the frame's caption come with the UI language; the rest never changes. Every control's
// window text is its caption, the name screen readers read.
//
// The web link: a click opens the address without waiting (ShellExecuteW unless another
// opener is given; a failure shows nothing). Every mouse move over it loads "harrow.ico"
// from the program folder again and makes it the link's pointer; a missing or unreadable
// file leaves the standard pointer. The page and the link are subclassed, so the page needs
// nothing from the main window: their drawing and notifications stay here.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tabsend {

namespace win32ui {
class Win32Form;
}

class AboutPage {
  public:
    // Opens `address` for the user, without waiting; `owner` is the main window.
    using Opener = std::function<void(HWND owner, const std::wstring& address)>;

    // Texts of our own: the rights notice and the web address of the link (UTF-8).
    static const std::string& RightsNotice();
    static const std::string& WebAddress();
    // Name of the link's pointer file in the program folder.
    static constexpr const wchar_t* kLinkCursorFile = L"harrow.ico";

    // Builds the About tab's controls inside the tab page window `page`; `programDir` is
    // the folder where "harrow.ico" is looked for. `versionLabel` is Label10's text (the
    // program's VersionLabel()). Without an opener the shell opens the address.
    AboutPage(HWND page, std::wstring programDir, std::string versionLabel, Opener opener = {});
    ~AboutPage();
    AboutPage(const AboutPage&) = delete;
    AboutPage& operator=(const AboutPage&) = delete;

    void setLegalText(const std::string& utf8);
    void setFrame15Caption(const std::string& utf8);
    // Places the controls again, for the page's DPI (after a DPI change) and its size.
    void layout();
    // A control by its row name ("Picture2", "Label10", "Label11", "Label12", "Frame15",
    // "Text7"), or null.
    HWND control(std::string_view name) const;
    // The control identifier the page gives the row `name` (0 if it has no such row), so
    // that another program (a test, a screen reader's helper) can find the control.
    static int ControlId(std::string_view name);
    // The pointer loaded from "harrow.ico" at the last mouse move over the link; null while
    // the standard pointer is used.
    HCURSOR linkCursor() const { return linkCursor_; }

  private:
    static LRESULT CALLBACK pageProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self);
    static LRESULT CALLBACK linkProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR self);
    bool ownsControl(int id) const;
    void placeStretched();
    void makeLinkFont();
    void pointAtLink();
    void openLink();

    HWND page_;
    std::wstring cursorPath_;
    Opener opener_;
    std::unique_ptr<win32ui::Win32Form> form_;
    HWND text7_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT linkFont_ = nullptr;
    HCURSOR linkCursor_ = nullptr;
    bool linkPressed_ = false;
    bool inLayout_ = false;
};

}  // namespace tabsend
