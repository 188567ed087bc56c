// What Windows reads from the two programs' resources: the icon in every
// size it asks for, the manifest and the version information (the Details
// tab of a file's properties).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A program path as Windows takes it: this build's paths are the host's.
std::wstring windowsPath(const std::string& path)
{
    // A host absolute path gets the drive Z: in front, and each slash becomes a backslash, so
    // /build/qzconv.exe becomes Z:\build\qzconv.exe. A relative path gets no drive. Each byte is
    // widened on its own, so a path comes through unchanged only when it is ASCII.
    std::wstring result = path.starts_with("/") ? L"Z:" : L"";
    for (char c : path)
        result += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return result;
}

// One program under test: path is where the build put it, fileName is what OriginalFilename must
// hold and what the test name is cut from, and description is what FileDescription must hold.
struct Program {
    const char* path;
    const wchar_t* fileName;
    const wchar_t* description;  // what Task Manager and Explorer show
};

// Test names show the file, not the bytes of the parameter.
void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.path;
}

// The second program is tested only when the build defines QZ7100CONVERT_PATH; otherwise the suite
// runs for qzconv.exe alone.
const Program programs[] = {
    {QZCONV_PATH, L"qzconv.exe", L"QZ7100Convert converter (command line)"},
#ifdef QZ7100CONVERT_PATH
    {QZ7100CONVERT_PATH, L"QZ7100Convert.exe", L"QZ7100Convert converter"},
#endif
};

class Resources : public testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        // Loading as a data file and image resource maps the executable only to read its
        // resources; none of its code runs, so no DLL it imports has to be found.
        module = ::LoadLibraryExW(windowsPath(GetParam().path).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // A fatal failure in SetUp keeps the test body from running, so no test reaches resource()
        // with a null module.
        ASSERT_NE(module, nullptr) << GetParam().path;
    }
    void TearDown() override
    {
        // The module is null when loading failed, and then there is nothing to free.
        if (module)
            ::FreeLibrary(module);
    }

    // Returns the raw bytes of one resource, or an empty string when the module has none of that
    // type and name. Callers check the size, so a missing resource fails there instead of being
    // read.
    std::string resource(LPCWSTR type, LPCWSTR name)
    {
        HRSRC found = ::FindResourceW(module, name, type);
        if (found == nullptr)
            return {};
        HGLOBAL loaded = ::LoadResource(module, found);
        const auto* bytes = static_cast<const char*>(::LockResource(loaded));
        // The bytes are copied out so that the string stays valid after TearDown frees the module.
        return std::string(bytes, ::SizeofResource(module, found));
    }

    HMODULE module = nullptr;
};

const LPCWSTR iconType = MAKEINTRESOURCEW(3);        // RT_ICON
const LPCWSTR groupIconType = MAKEINTRESOURCEW(14);  // RT_GROUP_ICON
const LPCWSTR manifestType = MAKEINTRESOURCEW(24);   // RT_MANIFEST

#pragma pack(push, 2)
// One entry of an icon group resource as stored: packing to 2 gives 14 bytes. Natural alignment
// would pad the struct to 16, and every entry after the first would then be read at the wrong
// offset.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST_P(Resources, Icon128InEverySizeIn32BitColour)
{
    const std::string group = resource(groupIconType, MAKEINTRESOURCEW(128));
    ASSERT_GE(group.size(), 6u);
    // The group starts with three WORDs (reserved, type, count), so the image count sits at byte 4
    // and the entries start at byte 6.
    const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
    // With 5 entries the group must be exactly 6 + 5 * 14 = 76 bytes; any trailing or missing
    // bytes fail here before the entries are read.
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupIconEntry));
    std::set<int> trueColour;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        // A width byte of 0 stands for 256 pixels, since 256 does not fit in a BYTE.
        const int size = entry.width == 0 ? 256 : entry.width;
        const std::string image = resource(iconType, MAKEINTRESOURCEW(entry.id));
        // The byte count the group states for an image must match the size of the RT_ICON resource
        // it points to.
        EXPECT_EQ(image.size(), entry.bytes) << size;
        if (entry.bitCount == 32)
            trueColour.insert(size);
        // A whole image that the system takes: its own bitmap header.
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof header);
        EXPECT_EQ(header.biWidth, size);
        EXPECT_EQ(header.biBitCount, entry.bitCount);
    }
    // Exactly these sizes must have a 32-bit image. Entries in other colour depths are allowed,
    // but only at these same sizes.
    EXPECT_EQ(trueColour, (std::set<int>{16, 24, 32, 48, 256}));

    // Windows picks the 32-bit image for each size from the group.
    for (int size : {16, 24, 32, 48, 256}) {
        SCOPED_TRACE(size);
        // TRUE asks for an icon, not a cursor. The returned ID is looked up again, so a lookup
        // that fails gives an empty resource and stops at the size assertion below.
        auto picked = ::LookupIconIdFromDirectoryEx(
            reinterpret_cast<PBYTE>(const_cast<char*>(group.data())), TRUE, size, size, LR_DEFAULTCOLOR);
        const std::string image = resource(iconType, MAKEINTRESOURCEW(picked));
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof header);
        EXPECT_EQ(header.biWidth, size);
        EXPECT_EQ(header.biBitCount, 32);
    }
}

TEST_P(Resources, TheManifest)
{
    // Resource ID 1 is the manifest that Windows reads when it starts an executable.
    const std::string manifest = resource(manifestType, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    // Each entry is looked up as exact text, so the manifest must keep these attributes in this
    // order and with these quotes and spacing.
    for (const char* wanted : {
             // visual styles
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             // the dialog lays itself out for each monitor's DPI
             "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
             "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
             "<requestedExecutionLevel level=\"asInvoker\"",
             // Windows 7, 8, 8.1, 10 and 11
             "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",
             "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",
             "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
         })
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
}

std::wstring widen(const std::string& text)
{
    // Widens byte by byte, which is right only for ASCII text such as the version string.
    return std::wstring(text.begin(), text.end());
}

TEST_P(Resources, TheVersionInformation)
{
    const std::wstring path = windowsPath(GetParam().path);
    DWORD ignored = 0;
    // The handle argument is required by the call but carries nothing, so it is discarded.
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    unsigned major = 0, minor = 0, patch = 0;
    // QZ_VERSION must have at least three numeric parts. Any text after the third part is not
    // read.
    ASSERT_EQ(std::sscanf(QZ_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
    // MAKELONG(low, high): for version 1.4.2 the file version is 0x00010004 in the high DWORD and
    // 0x00020000 in the low one, so the fourth field must be 0.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

    // The strings of the first (and only) translation.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                                 reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    wchar_t block[64];
    // The string block is named by the first translation as four hex digits of language and four
    // of code page: language 0x0409 with code page 0x04B0 gives \StringFileInfo\040904b0\.
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    // Returns the named string, or an empty one when the key is missing, so a missing key fails as
    // a plain mismatch instead of a null dereference.
    auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT chars = 0;
        std::wstring key = std::wstring(block) + name;
        if (!::VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &chars) || !text)
            return std::wstring();
        return std::wstring(text);
    };
    EXPECT_EQ(value(L"ProductName"), L"QZ7100Convert");
    EXPECT_EQ(value(L"ProductVersion"), widen(QZ_VERSION));
    EXPECT_EQ(value(L"FileVersion"), widen(QZ_VERSION));
    EXPECT_EQ(value(L"OriginalFilename"), GetParam().fileName);
    EXPECT_EQ(value(L"CompanyName"), L"The QZ7100Convert developers");
    const std::wstring copyright = value(L"LegalCopyright");
    // The length is printed rather than the text, because the stream takes a narrow string and
    // this value is wide.
    EXPECT_NE(copyright.find(L"The QZ7100Convert developers"), std::wstring::npos) << copyright.size();
    EXPECT_NE(copyright.find(L"MIT"), std::wstring::npos);
    EXPECT_EQ(value(L"FileDescription"), GetParam().description);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Resources, testing::ValuesIn(programs),
                         [](const testing::TestParamInfo<Program>& info) {
                             // gtest names may not hold a dot, so each name is cut at the first
                             // '.': qzconv.exe gives qzconv and QZ7100Convert.exe gives
                             // QZ7100Convert. The wide name is narrowed byte by byte.
                             std::wstring name = info.param.fileName;
                             return std::string(name.begin(), name.begin() + name.find(L'.'));
                         });

}  // namespace
