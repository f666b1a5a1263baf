// What tabsend-cli takes from its platform: the answer to "is the output a terminal" that
// decides between one updating progress line and plain lines, and the program's folder.
#include "tools/cli/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tabsend::cli {
namespace {

TEST(CliPlatform, OutputToAFileGetsPlainLines) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(isInteractive(file));
    std::fclose(file);
}

#ifdef _WIN32
// The C library takes the NUL device for a terminal; the console test must not.
TEST(CliPlatform, OutputToNulGetsPlainLines) {
    std::FILE* nul = std::fopen("NUL", "w");
    ASSERT_NE(nul, nullptr);
    EXPECT_FALSE(isInteractive(nul));
    std::fclose(nul);
}

// The default table lies beside the program: the folder is the one of the running .exe.
TEST(CliPlatform, ProgramFolderIsTheFolderOfTheProgram) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::filesystem::path folder = programFolder();
    EXPECT_TRUE(std::filesystem::equivalent(folder, std::filesystem::path(self).parent_path()))
        << folder.string();
}
#endif

}  // namespace
}  // namespace tabsend::cli
