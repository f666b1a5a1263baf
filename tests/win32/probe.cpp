// Stands in for a build of Tabsend in the launcher's tests: writes what it was started with
// to "started.txt" in its working folder (its module path, working folder, command line,
// argument count and STARTUP_TEST_MARKER), written under another name first and then renamed
// so that a reader never sees half a file.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    wchar_t marker[256] = {};
    if (GetEnvironmentVariableW(L"STARTUP_TEST_MARKER", marker, 256) == 0) marker[0] = 0;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    LocalFree(argv);

    const std::wstring record = std::wstring(L"module=") + module + L"\ncwd=" + folder +
                                L"\ncommand=" + GetCommandLineW() + L"\nargc=" +
                                std::to_wstring(argc) + L"\nmarker=" + marker + L"\n";
    const int n = WideCharToMultiByte(CP_UTF8, 0, record.c_str(), static_cast<int>(record.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, record.c_str(), static_cast<int>(record.size()), utf8.data(), n,
                        nullptr, nullptr);
    FILE* out = _wfopen(L"started.tmp", L"wb");
    if (out == nullptr) return 1;
    std::fwrite(utf8.data(), 1, utf8.size(), out);
    std::fclose(out);
    MoveFileExW(L"started.tmp", L"started.txt", MOVEFILE_REPLACE_EXISTING);
    return 0;
}
