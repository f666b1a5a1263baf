// The resources every Windows program is built with: the program icon as icon group 1 (the
// icon Explorer, the task bar and shortcuts show), at 16, 32, 48 and 256 pixels, and the
// version information. The programs are read as data files, not started.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The result keeps the trailing separator. With no separator found, npos + 1 wraps to 0 and the
// result is empty.
std::wstring folderOfThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p = path;
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The programs, relative to this test program (set by CMake).
const wchar_t* const kPrograms[] = {TABSEND_WINDOWS_PROGRAMS};

// Each test runs once for every path in kPrograms. SetUp maps the file for resource lookup only.
class ProgramResources : public testing::TestWithParam<const wchar_t*> {
  protected:
    void SetUp() override {
        path = folderOfThisProgram() + GetParam();
        for (wchar_t& c : path)
            if (c == L'/') c = L'\\';  // the loader wants Windows separators
        module = LoadLibraryExW(path.c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "cannot read " << testing::PrintToString(path);
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }

    // A resource's bytes; empty when it is missing.
    std::vector<unsigned char> resource(const wchar_t* type, WORD id) const {
        // MAKEINTRESOURCEW turns the numeric ID into the form that FindResourceW takes.
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
        const DWORD size = SizeofResource(module, found);
        if (bytes == nullptr) return {};
        // The bytes are copied, so they stay valid after FreeLibrary in TearDown.
        return {bytes, bytes + size};
    }

    std::wstring path;
    HMODULE module = nullptr;
};

unsigned le16(const std::vector<unsigned char>& b, size_t at) {
    // Little-endian: the bytes 0x20 then 0x00 read as 32.
    return static_cast<unsigned>(b[at] | b[at + 1] << 8);
}

unsigned le32(const std::vector<unsigned char>& b, size_t at) {
    // Two 16-bit halves, the low half first.
    return le16(b, at) | le16(b, at + 2) << 16;
}

TEST_P(ProgramResources, IconGroupOneHoldsTheProgramIconAtEverySize) {
    // GRPICONDIR: reserved, type 1, count, then 14-byte entries ending in the RT_ICON id.
    const std::vector<unsigned char> group = resource(RT_GROUP_ICON, 1);
    // The 6-byte header must be there before the type and the count can be read.
    ASSERT_GE(group.size(), 6u) << "no icon group 1";
    EXPECT_EQ(le16(group, 2), 1u);
    const unsigned count = le16(group, 4);
    // The size must match exactly: four entries make 6 + 14 * 4 = 62 bytes.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::set<unsigned> sides;
    for (unsigned i = 0; i < count; ++i) {
        const size_t e = 6 + 14 * i;
        // A width byte of 0 stands for 256 pixels.
        const unsigned side = group[e] == 0 ? 256 : group[e];
        sides.insert(side);
        // The entry's bit count must be 32 bits per pixel.
        EXPECT_EQ(le16(group, e + 6), 32u) << side;
        const std::vector<unsigned char> image =
            resource(RT_ICON, static_cast<WORD>(le16(group, e + 12)));
        ASSERT_EQ(image.size(), le32(group, e + 8)) << side;
        if (side <= 64) {  // a bitmap with its mask: height doubled
            // A 40-byte BITMAPINFOHEADER followed by side times side 32-bit pixels. For 48 pixels
            // that is at least 40 + 9216 bytes.
            ASSERT_GE(image.size(), 40u + side * side * 4);
            EXPECT_EQ(le32(image, 0), 40u) << side;
            EXPECT_EQ(le32(image, 4), side);
            EXPECT_EQ(le32(image, 8), side * 2);
        } else {
            ASSERT_GE(image.size(), 8u);
            // Larger images are stored as PNG and are recognised by the 8-byte PNG signature.
            EXPECT_EQ(std::memcmp(image.data(), "\x89PNG\r\n\x1a\n", 8), 0) << side;
        }
    }
    // Set equality means these four sizes and no others.
    EXPECT_EQ(sides, (std::set<unsigned>{16, 32, 48, 256}));
}

TEST_P(ProgramResources, ShellFindsTheIconAndWindowsLoadIt) {
    HICON large = nullptr, small = nullptr;
    // Asking for one icon with both a large and a small handle returns the count extracted, which
    // is 2.
    ASSERT_EQ(ExtractIconExW(path.c_str(), 0, &large, &small, 1), 2u);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    DestroyIcon(large);
    DestroyIcon(small);
    for (const int side : {16, 32, 48, 256}) {
        auto icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << side;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, side);
        // Transparent corners, drawn middle.
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = side;
        bi.bmiHeader.biHeight = -side;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        std::vector<std::uint32_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(side));
        ASSERT_EQ(GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(side), pixels.data(), &bi,
                            DIB_RGB_COLORS),
                  side);
        DeleteDC(dc);
        EXPECT_EQ(pixels[0] >> 24, 0u) << side << ": corner not transparent";
        // The index is side * side / 2 + side / 4, a quarter of the way along the middle row. For
        // 32 pixels that is 512 + 8 = 520.
        EXPECT_EQ(pixels[static_cast<size_t>(side * side / 2 + side / 4)] >> 24, 0xffu)
            << side << ": the unit is not drawn";
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST_P(ProgramResources, CarriesVersionInformation) {
    // The version information must exist as resource 1, with some content.
    EXPECT_FALSE(resource(RT_VERSION, 1).empty());
}

// One instance of the suite per entry of kPrograms, each named from the parameter's position.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources, testing::ValuesIn(kPrograms));

}  // namespace
