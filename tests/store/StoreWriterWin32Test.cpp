// The store writer against what Windows can arrange: the read-only
// attribute, handles that others hold on the store file or on a leftover
// temporary file, and two qzconv.exe imports of one store file at once.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>

#include "support/StoreLists.h"
#include "store/StoreWriter.h"
#include "support/TemporaryFiles.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::MessageRecorder;
using test::readBytes;
using test::filesIn;
using test::TempDir;
using test::writeBytes;

const wchar_t* wide(const std::filesystem::path& path)
{
    return path.c_str();
}

void fill(RecordList& records, std::u16string_view name, int count)
{
    for (int i = 0; i < count; ++i) {
        DestinationRecord& record = records.append();
        record.setText(DestinationRecord::name, std::u16string(name) + std::u16string(1, u'a' + i % 26));
        record.coordinate1 = i % 180;  // within a coordinate's range: the import refuses others
    }
}

TEST(Win32StoreFile, AReadOnlyStoreFileIsNotReplaced)
{
    TempDir dir;
    const auto store = dir / "Favorites.dat";
    writeBytes(store, "old");
    ASSERT_TRUE(::SetFileAttributesW(wide(store), FILE_ATTRIBUTE_READONLY));
    RecordList records;
    fill(records, u"n", 1);
    MessageRecorder messages;
    EXPECT_FALSE(show(writeAddressFile(store.u16string(), records)));
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
    EXPECT_EQ(::GetFileAttributesW(wide(store)) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
    ::SetFileAttributesW(wide(store), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes(store), "old");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Favorites.dat"});
}

// What the user set on the store file stays on the new one; what Windows
// sets on every written file (archive) is set. A first store file gets no
// attribute of its own.
TEST(Win32StoreFile, TheNewStoreFileKeepsTheHiddenAndSystemAttributes)
{
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    const DWORD cases[][2] = {
        // the old store file's attributes, the new one's
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, kept},
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
        {FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
        {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
        {INVALID_FILE_ATTRIBUTES, FILE_ATTRIBUTE_ARCHIVE},  // no store file yet
    };
    RecordList records;
    fill(records, u"n", 3);
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        TempDir dir;
        const auto store = dir / "Favorites.dat";
        if (before != INVALID_FILE_ATTRIBUTES) {
            writeBytes(store, "old");
            ASSERT_TRUE(::SetFileAttributesW(wide(store), before));
            const DWORD userSet = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
            ASSERT_EQ(::GetFileAttributesW(wide(store)) & userSet, before & userSet);
        }
        MessageRecorder messages;
        EXPECT_TRUE(show(writeAddressFile(store.u16string(), records)));
        EXPECT_TRUE(messages.texts().empty());
        EXPECT_NE(readBytes(store), "old");
        EXPECT_EQ(::GetFileAttributesW(wide(store)) & (kept | FILE_ATTRIBUTE_READONLY), after);
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Favorites.dat"});
        ::SetFileAttributesW(wide(store), FILE_ATTRIBUTE_NORMAL);  // for the folder's removal
    }
}

// The access control list of `path` in the security descriptor language,
// or "" when it cannot be read.
std::wstring accessListOf(const std::filesystem::path& path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    if (::GetNamedSecurityInfoW(wide(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return L"";
    LPWSTR text = nullptr;
    std::wstring result;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                               DACL_SECURITY_INFORMATION, &text,
                                                               nullptr)) {
        result = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return result;
}

TEST(Win32StoreFile, TheNewStoreFileKeepsTheOldOnesAccessList)
{
    TempDir dir;
    const auto store = dir / "Favorites.dat";
    writeBytes(store, "old");
    // Everybody may read, the administrators do everything, and nothing is
    // taken from the folder.
    PSECURITY_DESCRIPTOR wanted = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;BA)(A;;FR;;;WD)", SDDL_REVISION_1, &wanted, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(wanted, &present, &list, &defaulted));
    ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(wide(store)), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, list, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    ::LocalFree(wanted);
    const std::wstring before = accessListOf(store);
    ASSERT_NE(before, L"");
    RecordList records;
    fill(records, u"n", 1);
    MessageRecorder messages;
    ASSERT_TRUE(show(writeAddressFile(store.u16string(), records)));
    EXPECT_NE(readBytes(store), "old");
    EXPECT_EQ(accessListOf(store), before);
}

// The temporary file is hidden while it is being written, so that one left
// by a crash does not show in Explorer; the new store file is not.
TEST(Win32StoreFile, TheTemporaryFileIsHiddenWhileItExists)
{
    TempDir dir;
    const auto store = dir / "Favorites.dat";
    writeBytes(store, "");
    StoreFileWriter writer(StoreKind::destinationBodies);
    ASSERT_TRUE(writer.open(store.u16string()));
    std::set<std::string> files = filesIn(dir.path());
    files.erase("Favorites.dat");
    ASSERT_EQ(files.size(), 1u);
    const DWORD whileWritten = ::GetFileAttributesW(wide(dir / *files.begin()));
    ASSERT_NE(whileWritten, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(whileWritten & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(::GetFileAttributesW(wide(store)) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Favorites.dat"});
}

TEST(Win32StoreFile, AStoreFileOrTemporaryFileThatAnotherHandleHoldsIsLeftAlone)
{
    RecordList records;
    fill(records, u"n", 1);
    for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        for (bool holdTemporary : {false, true}) {
            SCOPED_TRACE(std::string(holdTemporary ? "temporary file" : "store file") + ", share " +
                         std::to_string(share));
            TempDir dir;
            const auto store = dir / "Favorites.dat";
            const auto temporary = test::temporaryNameOf(store);
            writeBytes(store, "old");
            writeBytes(temporary, "another converter's");
            HANDLE other = ::CreateFileW(wide(holdTemporary ? temporary : store), GENERIC_READ | GENERIC_WRITE,
                                         share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE);
            {
                // A held store file is named as in use; a held temporary
                // file is another run's, which this run leaves alone while
                // it writes one of its own.
                MessageRecorder messages;
                EXPECT_EQ(show(writeAddressFile(store.u16string(), records)), holdTemporary);
                if (!holdTemporary) {
                    EXPECT_EQ(messages.texts(),
                              std::vector<std::u16string>{
                                  u"A sharing violation occurred while accessing " +
                                  store.u16string() + u"."});
                }
            }
            ::CloseHandle(other);
            if (!holdTemporary) {
                EXPECT_EQ(readBytes(store), "old");
            }
            EXPECT_EQ(readBytes(temporary), "another converter's");
            MessageRecorder messages;
            EXPECT_TRUE(show(writeAddressFile(store.u16string(), records))) << "free again";
            EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Favorites.dat"});
        }
    }
}

#ifdef QZCONV_PATH
// A program path as Windows takes it: this build's paths are the host's.
std::wstring windowsPath(const std::string& path)
{
    std::wstring result = path.starts_with("/") ? L"Z:" : L"";
    for (char c : path)
        result += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return result;
}

struct Started {
    PROCESS_INFORMATION process{};
    bool started = false;
};

// Started suspended when `held`, to be let go with go().
Started startQzconv(const std::wstring& arguments, bool held = false)
{
    std::wstring command = L"\"" + windowsPath(QZCONV_PATH) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Started s;
    s.started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                 CREATE_NO_WINDOW | (held ? CREATE_SUSPENDED : 0),
                                 nullptr, nullptr, &startup, &s.process);
    return s;
}

void go(Started& s)
{
    ::ResumeThread(s.process.hThread);
}

DWORD finish(Started& s)
{
    DWORD code = 255;
    ::WaitForSingleObject(s.process.hProcess, INFINITE);
    ::GetExitCodeProcess(s.process.hProcess, &code);
    ::CloseHandle(s.process.hProcess);
    ::CloseHandle(s.process.hThread);
    return code;
}

TEST(Win32StoreFile, TwoImportsOfOneStoreFileAtOnce)
{
    TempDir dir;
    const std::wstring folder = dir.path().wstring() + L"\\";
    // The text files: exports of store files written here.
    std::string stores[3];
    const char* names[3] = {"a", "b", "old"};
    for (int i = 0; i < 3; ++i) {
        RecordList records;
        fill(records, i == 0 ? u"first " : i == 1 ? u"second " : u"old ", 4000 - 1000 * i);
        const auto store = dir / (std::string(names[i]) + ".dat");
        MessageRecorder messages;
        ASSERT_TRUE(show(writeAddressFile(store.u16string(), records)));
        std::wstring name(names[i], names[i] + std::strlen(names[i]));
        Started exported = startQzconv(L"export \"" + folder + name + L".dat\" \"" + folder + name + L".csv\"");
        ASSERT_TRUE(exported.started);
        ASSERT_EQ(finish(exported), 0u);
        // What an import of that text makes.
        std::filesystem::remove(store);
        Started imported = startQzconv(L"import --set addressbook \"" + folder + name + L".csv\" \"" +
                                       folder + name + L".dat\"");
        ASSERT_TRUE(imported.started);
        ASSERT_EQ(finish(imported), 0u);
        stores[i] = readBytes(store);
        std::filesystem::remove(store);
    }
    const auto store = dir / "Favorites.dat";
    const std::set<std::string> files{"a.csv", "b.csv", "old.csv", "Favorites.dat"};
    // Long enough imports that the two overlap in spite of the time that
    // starting a process takes.
    const int rounds = 20;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool first = round % 4 == 3;  // no store file yet
        if (first)
            std::filesystem::remove(store);
        else
            writeBytes(store, stores[2]);
        Started a = startQzconv(L"import --set addressbook \"" + folder + L"a.csv\" \"" + folder + L"Favorites.dat\"", true);
        Started b = startQzconv(L"import --set addressbook \"" + folder + L"b.csv\" \"" + folder + L"Favorites.dat\"", true);
        ASSERT_TRUE(a.started && b.started);
        go(a);
        go(b);
        const DWORD statusA = finish(a), statusB = finish(b);
        ASSERT_TRUE(statusA <= 1 && statusB <= 1);
        const std::string after = std::filesystem::exists(store) ? readBytes(store) : "";
        if (statusA == 0 && statusB == 0)
            EXPECT_TRUE(after == stores[0] || after == stores[1]);
        else if (statusA == 0)
            EXPECT_EQ(after, stores[0]);
        else if (statusB == 0)
            EXPECT_EQ(after, stores[1]);
        else
            EXPECT_EQ(after, first ? "" : stores[2]) << "both refused, and the store file changed";
        refused += (statusA != 0) + (statusB != 0);
        ASSERT_EQ(filesIn(dir.path()), files) << "something was left behind";
    }
    std::cout << refused << " imports of " << 2 * rounds
              << " refused while the other held the store file\n";
    EXPECT_GT(refused, 0) << "the imports never overlapped";
}
#endif

}  // namespace
}  // namespace qz
