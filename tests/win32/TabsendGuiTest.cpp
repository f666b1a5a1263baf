// Tabsend.exe run as a user would, scripted through TABSEND_AUTOMATE (under Xvfb in CI), from
// a fresh working folder with the two builds copied into Normal\ and Compatibility\: the
// start-up check, the scripted steps and their refusals, a compile, the close box, what
// screen readers read after a language is applied, and which build is which.
#include <gtest/gtest.h>

#include <oleacc.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forms/tabsend/FileDialog.h"
#include "forms/tabsend/TabsendForms.h"
#include "shell/Captions.h"
#include "win32/tabsend/AboutPage.h"
#include "win32/tabsend/OpenFileDialogWin32.h"

namespace {

using tabsend::forms::ControlKind;
using tabsend::forms::ControlRow;

std::wstring folderOfThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

std::string readFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// What a screen reader reads: the MSAA name of the control (MinGW's IID_IAccessible symbol is
// wrong in some versions, so the identifier is spelt out here).
std::wstring accessibleName(HWND hwnd) {
    static const GUID iidAccessible = {
        0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), iidAccessible,
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr) {
        return L"<no object>";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result = L"<no name>";
    if (SUCCEEDED(object->get_accName(self, &name)) && name != nullptr) {
        result = name;
        SysFreeString(name);
    }
    object->Release();
    return result;
}

std::wstring windowText(HWND hwnd) {
    wchar_t text[1024] = {};
    GetWindowTextW(hwnd, text, 1024);
    return text;
}

struct Outcome {
    DWORD exitCode = STILL_ACTIVE;
    std::string standardError;
};

class TabsendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"tabsend_guitest_" + std::to_wstring(GetCurrentProcessId());
        removeAll();
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        for (const wchar_t* build : {L"Normal", L"Compatibility"}) {
            const std::wstring from = folderOfThisProgram() + TABSEND_BUILD_TREE_RELATIVE + L"\\" +
                                      build + L"\\Tabsend.exe";
            ASSERT_TRUE(CreateDirectoryW((folder + L"\\" + build).c_str(), nullptr));
            ASSERT_TRUE(
                CopyFileW(from.c_str(), (folder + L"\\" + build + L"\\Tabsend.exe").c_str(), FALSE))
                << "no " << narrow(from);
        }
    }
    void TearDown() override {
        if (process != nullptr) {
            TerminateProcess(process, 9);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
        removeAll();
    }

    void removeAll() {
        for (const wchar_t* f :
             {L"\\Normal\\Tabsend.exe", L"\\Normal\\LanTable.ini", L"\\Compatibility\\Tabsend.exe",
              L"\\Compatibility\\LanTable.ini", L"\\LanTable.ini", L"\\stderr.txt"}) {
            DeleteFileW((folder + f).c_str());
        }
        RemoveDirectoryW((folder + L"\\LanTable.ini").c_str());
        RemoveDirectoryW((folder + L"\\Normal").c_str());
        RemoveDirectoryW((folder + L"\\Compatibility").c_str());
        RemoveDirectoryW(folder.c_str());
    }

    // The working folder's LanTable.ini, which the start-up check looks for.
    void placeTable(const std::wstring& where) {
        std::ofstream out((folder + where).c_str(), std::ios::binary);
        out << "[LanAssInfo]\r\nLanTotalNum=0\r\n";
    }

    // Starts a build in the folder with the steps; does not wait.
    bool start(const wchar_t* steps, const wchar_t* build = L"Normal") {
        SetEnvironmentVariableW(L"TABSEND_AUTOMATE", steps);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const std::wstring errPath = folder + L"\\stderr.txt";
        HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = err;
        si.hStdError = err;
        PROCESS_INFORMATION pi{};
        const std::wstring exe = folder + L"\\" + build + L"\\Tabsend.exe";
        std::wstring commandLine = L"\"" + exe + L"\"";
        const BOOL ok = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                       nullptr, folder.c_str(), &si, &pi);
        CloseHandle(err);
        SetEnvironmentVariableW(L"TABSEND_AUTOMATE", nullptr);
        EXPECT_TRUE(ok) << "Tabsend.exe did not start: " << GetLastError();
        if (!ok) return false;
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        processId = pi.dwProcessId;
        return true;
    }

    // Waits for the started program to end (generously: Wine on a loaded machine).
    Outcome finish(DWORD waitMs = 120000) {
        Outcome run;
        if (process == nullptr) return run;
        EXPECT_EQ(WaitForSingleObject(process, waitMs), WAIT_OBJECT_0) << "Tabsend hangs";
        GetExitCodeProcess(process, &run.exitCode);
        if (run.exitCode == STILL_ACTIVE) TerminateProcess(process, 9);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
        process = nullptr;
        // Without the CR of text-mode output.
        for (char ch : readFile(folder + L"\\stderr.txt")) {
            if (ch != '\r') run.standardError += ch;
        }
        return run;
    }

    Outcome run(const wchar_t* steps, const wchar_t* build = L"Normal") {
        if (!start(steps, build)) return {};
        return finish();
    }

    // The started program's visible top-level window of the class, waited for.
    HWND waitForWindow(const wchar_t* className, DWORD waitMs = 120000) {
        struct Search {
            DWORD pid;
            const wchar_t* cls;
            HWND found;
        } search{processId, className, nullptr};
        for (DWORD waited = 0; waited <= waitMs; waited += 100) {
            EnumWindows(
                [](HWND hwnd, LPARAM p) -> BOOL {
                    auto* s = reinterpret_cast<Search*>(p);
                    DWORD pid = 0;
                    GetWindowThreadProcessId(hwnd, &pid);
                    wchar_t cls[64] = {};
                    GetClassNameW(hwnd, cls, 64);
                    if (pid == s->pid && lstrcmpW(cls, s->cls) == 0 && IsWindowVisible(hwnd)) {
                        s->found = hwnd;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) return search.found;
            if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) return nullptr;
        }
        return nullptr;
    }

    std::wstring folder;
    HANDLE process = nullptr;
    DWORD processId = 0;
};

// The control of a window with the identifier `id` (any depth).
HWND controlWithId(HWND window, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (GetDlgCtrlID(hwnd) != s->id) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The main window numbers its controls from 1000 in row order, the About page's from 3000.
HWND mainControl(HWND window, std::string_view name) {
    const auto& rows = tabsend::forms::Form1Form().rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name == name) return controlWithId(window, 1000 + static_cast<int>(i));
    }
    return nullptr;
}

HWND aboutControl(HWND window, std::string_view name) {
    const int id = tabsend::AboutPage::ControlId(name);
    return id != 0 ? controlWithId(window, id) : nullptr;
}

// ---- The start-up check ----

TEST_F(TabsendTest, TheStartUpCheckWantsLanTableIniInTheWorkingFolder) {
    const struct {
        const char* name;
        const wchar_t* table;  // where a table is put ("" none)
        bool directory;
        DWORD exitCode;
        const char* standardError;
    } cases[] = {
        // The five languages are there: position 4 can be chosen.
        {"in the working folder", L"\\LanTable.ini", false, 0, ""},
        {"none", L"", false, 1, "message: System file corrupt.\n"},
        {"only beside the program", L"\\Normal\\LanTable.ini", false, 1,
         "message: System file corrupt.\n"},
        {"a folder of that name", L"\\LanTable.ini", true, 1, "message: System file corrupt.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW((folder + L"\\LanTable.ini").c_str());
        DeleteFileW((folder + L"\\Normal\\LanTable.ini").c_str());
        RemoveDirectoryW((folder + L"\\LanTable.ini").c_str());
        if (c.directory) {
            CreateDirectoryW((folder + c.table).c_str(), nullptr);
        } else if (*c.table != L'\0') {
            placeTable(c.table);
        }
        const Outcome outcome = run(L"choose=4;quit");
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.standardError;
        EXPECT_EQ(outcome.standardError, c.standardError);
    }
}

// ---- Scripted steps ----

TEST_F(TabsendTest, AStepNoControlTakesEndsWithStatus3) {
    placeTable(L"\\LanTable.ini");
    const struct {
        const wchar_t* steps;
        const char* named;
    } cases[] = {
        {L"choose=5", "choose"},  // five languages only
        {L"Setbtn", "Setbtn"},    // the main window is not up before "Done"
        {L"close", "close"},      // nor can it be closed
        {L"Command1;NoSuchButton", "NoSuchButton"},
        {L"Command1;ReadCur", "ReadCur"},  // Restore is disabled until a compile
        {L"Command1;Downloadbtn", "Downloadbtn"},
        {L"Command1;choose=1", "choose"},  // View Setting is gone
        {L"Command1;tab=3", "tab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.steps));
        const Outcome outcome = run(c.steps);
        EXPECT_EQ(outcome.exitCode, 3u) << outcome.standardError;
        EXPECT_EQ(outcome.standardError,
                  std::string("automation: no enabled control named ") + c.named + "\n");
    }
}

TEST_F(TabsendTest, TheCloseBoxEndsTheProgram) {
    placeTable(L"\\LanTable.ini");
    // The steps after the close are never played: the program is gone.
    const Outcome outcome = run(L"Command1;tab=0;tab=2;close;wait=60000;NoSuchButton");
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.standardError;
    EXPECT_EQ(outcome.standardError, "");
}

// A compile of an example language through the scripted file dialog: the table beside the
// program is written, the slot boxes show the language, Restore becomes available.
TEST_F(TabsendTest, ACompileWritesTheTableBesideTheProgram) {
    placeTable(L"\\LanTable.ini");
    const std::wstring english = std::wstring(TABSEND_EXAMPLES_DIR) + L"\\english.ini";
    const std::wstring steps = L"Command1;Select1=" + english + L";Setbtn;ReadCur;quit";
    const Outcome outcome = run(steps.c_str());
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.standardError;
    EXPECT_NE(outcome.standardError.find("message:   Set complete!"), std::string::npos)
        << outcome.standardError;
    const std::string table = readFile(folder + L"\\Normal\\LanTable.ini");
    EXPECT_NE(table.find("LanTotalNum=1"), std::string::npos) << table.substr(0, 200);
    EXPECT_EQ(readFile(folder + L"\\LanTable.ini").find("LanTotalNum=1"), std::string::npos)
        << "the working folder's table is not the program's";
}

// ---- What screen readers read ----

// After German is applied, every control with a caption is named by it; the options by the
// labels beside them, the pages by their tabs.
TEST_F(TabsendTest, ScreenReadersReadEachCaptionOfTheChosenLanguage) {
    placeTable(L"\\LanTable.ini");
    ASSERT_TRUE(start(L"choose=1;Command1"));
    HWND main = waitForWindow(L"TabsendForm1");
    ASSERT_NE(main, nullptr) << "no main window";
    // The language is applied before the window is shown; give the window a moment to paint.
    Sleep(300);
    CoInitialize(nullptr);
    const tabsend::LanguageCaptions german = tabsend::SetGerman();
    int checked = 0;
    for (const ControlRow& row : tabsend::forms::Form1Form().rows) {
        const std::string* caption = tabsend::CaptionOf(german, row.name);
        if (caption == nullptr) continue;
        HWND control = mainControl(main, row.name);
        ASSERT_NE(control, nullptr) << row.name;
        EXPECT_EQ(narrow(accessibleName(control)), *caption) << row.name;
        ++checked;
    }
    EXPECT_GT(checked, 30);
    const struct {
        const char* control;
        const char* namedAfter;
    } options[] = {{"SetModeOpt_0", "Label8"}, {"SetModeOpt_1", "Label9"}};
    for (const auto& o : options) {
        EXPECT_EQ(narrow(accessibleName(mainControl(main, o.control))),
                  *tabsend::CaptionOf(german, o.namedAfter))
            << o.control;
    }
    for (int page = 0; page < 3; ++page) {
        const std::string name = "SSTab1_Tab" + std::to_string(page);
        EXPECT_EQ(narrow(accessibleName(mainControl(main, name))),
                  german.tabs[static_cast<std::size_t>(page)])
            << name;
    }
    EXPECT_EQ(narrow(accessibleName(aboutControl(main, "Frame15"))), german.frame15);
    CoUninitialize();
    PostMessageW(main, WM_CLOSE, 0, 0);
    const Outcome outcome = finish();
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.standardError;
}

// ---- The two builds ----

TEST_F(TabsendTest, EachBuildShowsItsOwnVersionLabel) {
    placeTable(L"\\LanTable.ini");
    const struct {
        const wchar_t* build;
        const wchar_t* label;
    } cases[] = {{L"Normal", L"DEX Language Tool (Ver1.6.0N)"},
                 {L"Compatibility", L"DEX Language Tool (Ver1.6.0C)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.build));
        ASSERT_TRUE(start(L"Command1;tab=2", c.build));
        HWND main = waitForWindow(L"TabsendForm1");
        ASSERT_NE(main, nullptr) << "no main window";
        EXPECT_EQ(windowText(aboutControl(main, "Label10")), c.label);
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(finish().exitCode, 0u);
    }
}

// ---- The open-file dialog's filter ----

TEST(TabsendFileDialog, TheFilterIsGivenInTheSystemsForm) {
    using tabsend::win32tabsend::SystemFilter;
    const std::wstring sourceFiles(
        L"ini\u6587\u4ef6(*.ini)\0*.ini\0\u6240\u6709\u6587\u4ef6(*.*)\0*.*\0\0", 34);
    const struct {
        const char* filter;
        std::wstring system;
    } cases[] = {
        {tabsend::kSourceFileFilter, sourceFiles},
        {"All|*.*", std::wstring(L"All\0*.*\0\0", 9)},
        {"", std::wstring(L"\0\0", 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemFilter(c.filter), c.system) << c.filter;
    }
}

}  // namespace
