/*
 * Turns a "Name|pattern" filter into the NUL-separated wide form GetOpenFileNameW takes, and runs
 * that dialog for the Select buttons, giving the chosen path as UTF-8 or "" when cancelled.
 */
#include "win32/tabsend/OpenFileDialogWin32.h"

#include <commdlg.h>

#include <vector>

#include "win32/ui/Text.h"

namespace tabsend::win32tabsend {

std::wstring SystemFilter(const std::string& filter) {
    std::wstring out = win32ui::Widen(filter);
    for (wchar_t& ch : out) {
        if (ch == L'|') ch = L'\0';
    }
    // This NUL ends the last part: "A|*.a" becomes "A\0*.a\0" here, and the check below adds the
    // second NUL that ends the list.
    out.push_back(L'\0');
    // A filter that does not end in a pattern still ends in two NULs.
    if (out.size() < 2 || out[out.size() - 2] != L'\0') out.push_back(L'\0');
    return out;
}

std::string Win32OpenFileDialog::ShowOpen(const std::string& filter, int filterIndex) {
    const std::wstring systemFilter = SystemFilter(filter);
    // Starting all NUL gives the dialog an empty initial name; nMaxFile tells it the buffer holds
    // 32768 characters.
    std::vector<wchar_t> name(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner_;
    ofn.lpstrFilter = systemFilter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(filterIndex);
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.Flags =
        OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Cancel and failure both come back as FALSE and give "".
    if (GetOpenFileNameW(&ofn) == FALSE) return {};
    return win32ui::Narrow(name.data());
}

}  // namespace tabsend::win32tabsend
