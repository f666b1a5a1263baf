// Startup.exe run as a user would, scripted through STARTUP_AUTOMATE (under Xvfb in CI): in a
// fresh working folder with a stand-in program as both builds, "Done" starts the chosen one
// with the working folder, the environment and no arguments; a missing build gives
// "System file corrupt." and starts nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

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

std::wstring lower(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

struct Outcome {
    DWORD exitCode = 259;
    std::string standardError;
};

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"startup_guitest_" + std::to_wstring(GetCurrentProcessId());
        removeAll();
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring built = folderOfThisProgram() + STARTUP_EXE_RELATIVE;
        ASSERT_NE(GetFileAttributesW(built.c_str()), INVALID_FILE_ATTRIBUTES)
            << "no Startup.exe beside the tests";
        // The launcher runs from a folder of its own that holds no build: the system looks
        // for a program named without a folder in the starting program's folder first, so a
        // build beside the launcher would be started instead of the working folder's (in an
        // install the two folders are one).
        launcherFolder = folder + L"_launcher";
        startup = launcherFolder + L"\\Startup.exe";
        removeLauncher();
        ASSERT_TRUE(CreateDirectoryW(launcherFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(built.c_str(), startup.c_str(), FALSE));
    }
    void TearDown() override {
        removeAll();
        removeLauncher();
    }
    void removeLauncher() {
        DeleteFileW(startup.c_str());
        RemoveDirectoryW(launcherFolder.c_str());
    }

    void removeAll() {
        for (const wchar_t* f : {L"\\Normal\\Tabsend.exe", L"\\Compatibility\\Tabsend.exe",
                                 L"\\started.txt", L"\\started.tmp", L"\\stderr.txt"}) {
            DeleteFileW((folder + f).c_str());
        }
        RemoveDirectoryW((folder + L"\\Normal").c_str());
        RemoveDirectoryW((folder + L"\\Compatibility").c_str());
        RemoveDirectoryW(folder.c_str());
    }

    void placeBuild(const wchar_t* sub) {
        CreateDirectoryW((folder + L"\\" + sub).c_str(), nullptr);
        const std::wstring probe = folderOfThisProgram() + L"startup_probe.exe";
        ASSERT_TRUE(
            CopyFileW(probe.c_str(), (folder + L"\\" + sub + L"\\Tabsend.exe").c_str(), FALSE));
    }

    // Runs Startup.exe in the folder with the steps; waits for it to end.
    Outcome runStartup(const wchar_t* steps) {
        Outcome run;
        SetEnvironmentVariableW(L"STARTUP_AUTOMATE", steps);
        SetEnvironmentVariableW(L"STARTUP_TEST_MARKER", L"passed on");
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
        std::wstring commandLine = L"\"" + startup + L"\"";
        const BOOL ok = CreateProcessW(startup.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                       0, nullptr, folder.c_str(), &si, &pi);
        CloseHandle(err);
        SetEnvironmentVariableW(L"STARTUP_AUTOMATE", nullptr);
        SetEnvironmentVariableW(L"STARTUP_TEST_MARKER", nullptr);
        EXPECT_TRUE(ok) << "Startup.exe did not start: " << GetLastError();
        if (!ok) return run;
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << "Startup hangs";
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        if (run.exitCode == STILL_ACTIVE) TerminateProcess(pi.hProcess, 9);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // Without the CR of text-mode output.
        for (char ch : readFile(errPath)) {
            if (ch != '\r') run.standardError += ch;
        }
        return run;
    }

    // What the started build recorded ("" when nothing started within the wait).
    std::string startedRecord(DWORD waitMs) {
        const std::wstring path = folder + L"\\started.txt";
        for (DWORD waited = 0; waited <= waitMs; waited += 50) {
            if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return readFile(path);
            Sleep(50);
        }
        return {};
    }

    std::wstring folder;
    std::wstring launcherFolder;
    std::wstring startup;
};

std::string field(const std::string& record, const std::string& key) {
    std::istringstream in(record);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "<none>";
}

std::string narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += static_cast<char>(c);
    return s;
}

TEST_F(StartupTest, DoneStartsTheChosenBuildInTheWorkingFolderWithNoArguments) {
    placeBuild(L"Normal");
    placeBuild(L"Compatibility");
    const struct {
        const char* name;
        const wchar_t* steps;
        const char* build;
        const char* command;
    } cases[] = {
        {"untouched list", L"Command1", "normal", "Normal/Tabsend.exe"},
        {"position 0", L"choose=0;Command1", "normal", "Normal/Tabsend.exe"},
        {"position 1", L"choose=1;Command1", "compatibility", "Compatibility/Tabsend.exe"},
        {"help opened and closed twice keeps the choice",
         L"choose=1;Command2;wait=300;closeHelp;wait=200;Command2;wait=200;closeHelp;wait=200;"
         L"Command1",
         "compatibility", "Compatibility/Tabsend.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW((folder + L"\\started.txt").c_str());
        const Outcome run = runStartup(c.steps);
        EXPECT_EQ(run.exitCode, 0u) << run.standardError;
        EXPECT_EQ(run.standardError.find("message:"), std::string::npos) << run.standardError;
        const std::string record = startedRecord(30000);
        ASSERT_FALSE(record.empty()) << "no build started";
        std::string module = field(record, "module");
        for (char& ch : module) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
        const std::string expectedModule = narrow(lower(folder)) + "\\" + c.build + "\\tabsend.exe";
        EXPECT_EQ(module, expectedModule);
        // The working folder is the launcher's, not the build's own folder.
        const std::string cwd = field(record, "cwd");
        EXPECT_EQ(narrow(lower(std::wstring(cwd.begin(), cwd.end()))), narrow(lower(folder)));
        EXPECT_EQ(field(record, "command"), c.command);
        EXPECT_EQ(field(record, "argc"), "1");
        EXPECT_EQ(field(record, "marker"), "passed on");
    }
}

TEST_F(StartupTest, AMissingBuildTellsSystemFileCorruptAndStartsNothing) {
    const struct {
        const char* name;
        bool normal, compatibility;
    } cases[] = {
        {"none", false, false}, {"only Normal", true, false}, {"only Compatibility", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeAll();
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        if (c.normal) placeBuild(L"Normal");
        if (c.compatibility) placeBuild(L"Compatibility");
        // Were the chooser up, "Done" would start a build.
        const Outcome run = runStartup(L"Command1");
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_NE(run.standardError.find("message: System file corrupt.\n"), std::string::npos)
            << run.standardError;
        EXPECT_EQ(startedRecord(1000), "");
    }
}

TEST_F(StartupTest, ClosingTheChooserStartsNothing) {
    placeBuild(L"Normal");
    placeBuild(L"Compatibility");
    const Outcome run = runStartup(L"choose=1;close");
    EXPECT_EQ(run.exitCode, 0u) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(startedRecord(1000), "");
}

// While the help window is open the chooser takes no input: "Done" cannot be pressed (the
// scripted run ends with status 3 then) and nothing starts.
TEST_F(StartupTest, TheChooserTakesNoInputWhileHelpIsOpen) {
    placeBuild(L"Normal");
    placeBuild(L"Compatibility");
    const Outcome run = runStartup(L"Command2;wait=300;Command1");
    EXPECT_EQ(run.exitCode, 3u) << run.standardError;
    EXPECT_NE(run.standardError.find("Command1"), std::string::npos) << run.standardError;
    EXPECT_EQ(startedRecord(1000), "");
}

// The file itself: the manifest asks for common controls 6 and per-monitor DPI awareness, and
// the version information names the program and its version.
TEST_F(StartupTest, CarriesItsManifestAndVersionInformation) {
    HMODULE file = LoadLibraryExW(startup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(file, nullptr);
    HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest";
    const char* data = static_cast<const char*>(LockResource(LoadResource(file, found)));
    const std::string manifest(data, SizeofResource(file, found));
    FreeLibrary(file);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(startup.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    std::string info(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(startup.c_str(), 0, size, info.data()));
    auto value = [&](const wchar_t* key) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length))
            return std::wstring();
        return std::wstring(text);
    };
    EXPECT_EQ(value(L"OriginalFilename"), L"Startup.exe");
    EXPECT_EQ(value(L"ProductVersion"), L"1.6.0");
}

}  // namespace
