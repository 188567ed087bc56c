// The Win32 file backend against the real CreateFileW and friends (run under
// Wine on Linux): the error codes the system gives, their causes and texts.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/File.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::readBytes;
using test::storeFileIsHeld;
using test::TempDir;
using test::writeBytes;

// The outcome of one open attempt: whether it succeeded, and the failure File::open filled in when
// it did not.
struct OpenResult {
    bool opened;
    FileFailure failure;
};

// Opens the path in a File local to the call, so only the outcome and the failure details outlive
// it.
OpenResult tryOpen(const std::u16string& path, std::uint32_t mode)
{
    File file;
    FileFailure failure;
    bool opened = file.open(path, mode, &failure);
    return {opened, failure};
}

// The folder as a rooted path on its own drive, as device paths are written:
// C:\users\me\Temp\qztest-1  ->  \users\me\Temp\qztest-1
std::u16string rooted(const std::filesystem::path& folder)
{
    std::u16string text = folder.u16string();
    // root_name is empty for a path without a drive, and then the whole text is kept.
    return text.substr(folder.root_name().u16string().size());
}

TEST(Win32FileOpen, FailuresGiveTheSystemCodeItsCauseAndText)
{
    // Builds a folder holding sdmmc disk with one file in it, so one case misses a file in an
    // existing folder and another misses a whole folder.
    TempDir device;
    std::filesystem::create_directory(device / "sdmmc disk");
    writeBytes(device / "sdmmc disk" / "AddressBook.csv", "x");
    const std::u16string root = device.path().u16string();

    struct Case {
        std::u16string path;
        std::uint32_t mode;
        std::int32_t systemError;
        int cause;
        std::u16string text;
    };
    const std::u16string missingFile = root + u"\\sdmmc disk\\TourBook.csv";
    const std::u16string missingFolder = root + u"\\Storage Card\\AddressBook.csv";
    const std::u16string folder = root + u"\\sdmmc disk";
    // Each row gives the path, the mode bits passed to open, and the expected system code, cause
    // and text. The last two rows open the folder itself as if it were a file.
    const Case cases[] = {
        {missingFile, 0x0000, ERROR_FILE_NOT_FOUND, 2, missingFile + u" was not found."},
        {missingFolder, 0x0000, ERROR_PATH_NOT_FOUND, 3, missingFolder + u" contains an invalid path."},
        {missingFolder, 0x1001, ERROR_PATH_NOT_FOUND, 3, missingFolder + u" contains an invalid path."},
        {missingFolder, 0x9001, ERROR_PATH_NOT_FOUND, 3, missingFolder + u" contains an invalid path."},
        {folder, 0x0000, ERROR_ACCESS_DENIED, 5, u"Access to " + folder + u" was denied."},
        {folder, 0x1001, ERROR_ACCESS_DENIED, 5, u"Access to " + folder + u" was denied."},
    };
    for (const auto& c : cases) {
        auto result = tryOpen(c.path, c.mode);
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(result.failure.systemError, c.systemError) << std::hex << c.mode;
        EXPECT_EQ(result.failure.cause, c.cause);
        EXPECT_EQ(result.failure.fileName, c.path);
        EXPECT_EQ(result.failure.messageText(255), c.text);
    }
    // None of the failed opens left the missing folder or file behind.
    EXPECT_FALSE(std::filesystem::exists(device / "Storage Card"));
    EXPECT_FALSE(std::filesystem::exists(device / "sdmmc disk" / "TourBook.csv"));
}

TEST(Win32FileOpen, AFileHeldByAnotherHandleIsASharingViolation)
{
    TempDir dir;
    writeBytes(dir / "Favorites.dat", "store");
    const std::u16string path = (dir / "Favorites.dat").u16string();

    // Held by File itself, and by a handle that lets others read: File's own
    // opens never share, so both refuse it, for reading and for writing.
    File held;
    // While this read handle is open, every mode is refused with the sharing code, cause 11 and
    // its text.
    ASSERT_TRUE(held.open(path, modeRead));
    for (std::uint32_t mode : {0x0000u, 0x1001u, 0x9001u}) {
        auto refused = tryOpen(path, mode);
        EXPECT_FALSE(refused.opened);
        EXPECT_EQ(refused.failure.systemError, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(refused.failure.cause, 11);
        EXPECT_EQ(refused.failure.messageText(255),
                  u"A sharing violation occurred while accessing " + path + u".");
    }
    held.close();

    // This handle lets others read and write, yet the open with 0x1001 still fails: the new open
    // shares nothing, so it conflicts with the read access already held.
    HANDLE reader = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    auto refused = tryOpen(path, 0x1001);
    EXPECT_EQ(refused.failure.systemError, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(refused.failure.cause, 11);
    ::CloseHandle(reader);

    EXPECT_EQ(readBytes(dir / "Favorites.dat"), "store");  // no refused open truncated it
    EXPECT_TRUE(tryOpen(path, modeRead).opened);
}

TEST(Win32FileOpen, WhileFileHoldsAFileNobodyElseCanOpenIt)
{
    TempDir dir;
    const std::u16string path = (dir / "AddressBook.csv").u16string();
    File file;
    // Made and held for writing; the outside opens below only try to read.
    ASSERT_TRUE(file.open(path, modeCreate | modeWrite));
    // A share mode of zero and one allowing reads and writes both fail, since File's handle admits
    // no other opener.
    for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        HANDLE other = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                                     share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE);
        // GetLastError is read before any other call can overwrite it.
        EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
        if (other != INVALID_HANDLE_VALUE)
            ::CloseHandle(other);
    }
    // storeFileIsHeld reports the path as held while File has it open, and not after the close or
    // for a file that does not exist.
    EXPECT_TRUE(storeFileIsHeld(path));
    file.close();
    EXPECT_FALSE(storeFileIsHeld(path));
    EXPECT_FALSE(storeFileIsHeld((dir / "missing.csv").u16string()));
}

TEST(Win32FileOpen, RootedPathsNameTheFolderOnTheCurrentDrive)
{
    // The path is built from the folder with its drive letter dropped, so the system must resolve
    // it against the current drive.
    TempDir device(true);
    std::filesystem::create_directory(device / "sdmmc disk");
    const std::u16string path = rooted(device.path()) + u"\\sdmmc disk\\AddressBook.csv";
    ASSERT_EQ(path.front(), u'\\');
    File file;
    ASSERT_TRUE(file.open(path, 0x1001));
    EXPECT_EQ(file.path(), path);  // kept exactly as given
    file.write("\"Home\"\r\n", 8);
    file.close();
    EXPECT_EQ(readBytes(device / "sdmmc disk" / "AddressBook.csv"), "\"Home\"\r\n");
}

TEST(Win32FileReadWrite, CreateTruncatesReadsStopShortAndNamesSurviveAsUtf16)
{
    TempDir dir;
    // The name holds characters outside ASCII, which must reach the system intact as UTF-16.
    const std::filesystem::path name = dir.path() / std::filesystem::path(u"Stra\u00DFe \u20AC.dat");
    const std::u16string path = name.u16string();
    // The old contents are longer than what is written, so a missing truncation would leave their
    // tail visible.
    writeBytes(name, "old contents that are longer");
    {
        File out;
        // Mode 0x9001 opens the existing file and cuts it, so only hello remains.
        ASSERT_TRUE(out.open(path, 0x9001));
        out.write("hello", 5);
        // A zero-length write with a null pointer is accepted and adds nothing.
        out.write(nullptr, 0);
        out.flush();
        out.close();
        EXPECT_TRUE(out.path().empty());
    }
    EXPECT_EQ(readBytes(name), "hello");

    File in;
    ASSERT_TRUE(in.open(path, modeRead));
    char buffer[8] = {};
    // A read of zero returns zero. Asking for 8 bytes with 2 left returns 2, a short read rather
    // than a failure, and a read at the end returns 0.
    EXPECT_EQ(in.read(buffer, 0), 0u);
    EXPECT_EQ(in.read(buffer, 3), 3u);
    EXPECT_EQ(in.read(buffer + 3, 8), 2u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(in.read(buffer, 8), 0u);
    in.close();

    {
        File empty;
        // Opening with 0x1001 and closing without a write leaves the file empty, so this mode also
        // cuts an existing file.
        ASSERT_TRUE(empty.open(path, 0x1001));
        empty.close();
    }
    EXPECT_EQ(readBytes(name), "");
}

TEST(Win32FileReadWrite, FailuresRaiseTheirCauseWithOrWithoutTheName)
{
    TempDir dir;
    const std::u16string path = (dir / "f.csv").u16string();
    writeBytes(dir / "f.csv", "abc");

    File reader;
    ASSERT_TRUE(reader.open(path, modeRead));
    // Writing through a read-only handle raises FileError with access denied, cause 5, and a text
    // naming the path.
    try {
        reader.write("x", 1);
        FAIL() << "writing a file opened for reading raised nothing";
    } catch (const FileError& error) {
        EXPECT_EQ(error.failure().systemError, ERROR_ACCESS_DENIED);
        EXPECT_EQ(error.failure().cause, 5);
        EXPECT_EQ(error.failure().messageText(512), u"Access to " + path + u" was denied.");
    }
    // abort closes the File after a failure, as checked for the writer below.
    reader.abort();

    File writer;
    ASSERT_TRUE(writer.open(path, modeCreate | modeWrite));
    char c;
    try {
        // The read failure's text says an unnamed file, though the write failure above named the
        // path.
        writer.read(&c, 1);
        FAIL() << "reading a file opened for writing raised nothing";
    } catch (const FileError& error) {
        EXPECT_EQ(error.failure().systemError, ERROR_ACCESS_DENIED);
        EXPECT_EQ(error.failure().cause, 5);
        EXPECT_EQ(error.failure().messageText(512), u"Access to an unnamed file was denied.");
    }
    writer.abort();
    EXPECT_FALSE(writer.isOpen());
}

// A text file written anew keeps its hidden and system attributes: Windows
// refuses to replace such a file by one without them.
TEST(Win32FileOpen, AHiddenOrSystemFileIsWrittenAnewAndKeepsItsAttributes)
{
    // Only the hidden and system bits are compared, since the system may change the others.
    constexpr DWORD userSet = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (DWORD before : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}, userSet,
                         DWORD{FILE_ATTRIBUTE_NORMAL}}) {
        SCOPED_TRACE(before);
        TempDir dir;
        const auto path = dir / "AddressBook.csv";
        writeBytes(path, "old text");
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), before));
        // Written anew, or opened as it is (the export's one open of its
        // target), cut off and written.
        for (std::uint32_t mode : {std::uint32_t{modeWrite | modeCreate}, std::uint32_t{modeUpdate}}) {
            SCOPED_TRACE(mode);
            // Each pass starts again from the old text and the attributes under test, since the
            // previous pass cleared the attributes.
            writeBytes(path, "old text");
            ASSERT_TRUE(::SetFileAttributesW(path.c_str(), before));
            File file;
            FileFailure failure;
            ASSERT_TRUE(file.open(path.u16string(), mode, &failure)) << failure.systemError;
            EXPECT_FALSE(file.created());
            // The update open keeps the old contents. They are read, then the position is rewound
            // and the file cut before the new bytes go in.
            if (mode == modeUpdate) {
                std::string bytes(16, '\0');
                bytes.resize(file.read(bytes.data(), 16));
                EXPECT_EQ(bytes, "old text");
                ASSERT_TRUE(file.rewind());
                file.truncate();
            }
            file.write("new", 3);
            file.close();
            EXPECT_EQ(readBytes(path), "new");
            EXPECT_EQ(::GetFileAttributesW(path.c_str()) & userSet, before & userSet);
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
}

// The update open makes a missing file and says so.
TEST(Win32FileOpen, UpdateMakesAMissingFileAndTellsIt)
{
    TempDir dir;
    const auto path = dir / "new.csv";
    File file;
    // modeUpdate on a missing path succeeds and reports created; a second open of the now existing
    // file reports that it was not.
    ASSERT_TRUE(file.open(path.u16string(), modeUpdate));
    EXPECT_TRUE(file.created());
    file.close();
    EXPECT_TRUE(std::filesystem::exists(path));
    File again;
    ASSERT_TRUE(again.open(path.u16string(), modeUpdate));
    EXPECT_FALSE(again.created());
}

// A read-only file refused for writing is told as read-only, the same cause.
TEST(Win32FileOpen, AReadOnlyFileIsToldAsSuch)
{
    TempDir dir;
    const auto path = dir / "AddressBook.csv";
    writeBytes(path, "old text");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    for (std::uint32_t mode : {std::uint32_t{modeWrite | modeCreate}, std::uint32_t{modeUpdate}}) {
        File file;
        FileFailure failure;
        EXPECT_FALSE(file.open(path.u16string(), mode, &failure));
        // ERROR_FILE_READ_ONLY is a system code of its own, but it maps to cause 5, the same cause
        // as access denied above.
        EXPECT_EQ(failure.systemError, ERROR_FILE_READ_ONLY);
        EXPECT_EQ(failure.cause, 5);
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes(path), "old text");
}

TEST(Win32FileSystem, ClosingAClosedHandleFails)
{
    TempDir dir;
    SystemError error;
    FileSystem& system = FileSystem::native();
    // Goes below File to the native FileSystem and opens a handle directly, with write access and
    // createAlways.
    auto handle = system.open((dir / "f").u16string(), FileSystem::Access::write,
                              FileSystem::Creation::createAlways, error);
    ASSERT_NE(handle, FileSystem::noHandle);
    EXPECT_TRUE(system.close(handle, error));
    // A second close of the same handle fails and reports the invalid-handle code.
    EXPECT_FALSE(system.close(handle, error));
    EXPECT_EQ(error.code, ERROR_INVALID_HANDLE);
    EXPECT_EQ(error.cause, 2);  // the table files code 6 under "not found"
}

TEST(Win32FileSystem, ReplaceOverwritesTheTargetAndRemoveDeletes)
{
    TempDir dir;
    writeBytes(dir / "new.dat", "new");
    writeBytes(dir / "TourBookManager.dat", "old");
    SystemError error;
    FileSystem& system = FileSystem::native();
    const auto from = (dir / "new.dat").u16string();
    const auto to = (dir / "TourBookManager.dat").u16string();

    {
        // While File holds the target, replace fails with a nonzero code and the target keeps its
        // old bytes.
        File held;
        ASSERT_TRUE(held.open(to, modeRead));
        EXPECT_FALSE(system.replace(from, to, error));
        EXPECT_NE(error.code, 0);
    }
    EXPECT_EQ(readBytes(dir / "TourBookManager.dat"), "old");

    // With the holder closed, replace puts the new bytes in the target and the source name is
    // gone.
    ASSERT_TRUE(system.replace(from, to, error));
    EXPECT_EQ(readBytes(dir / "TourBookManager.dat"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.dat"));

    EXPECT_TRUE(system.remove(to, error));
    EXPECT_FALSE(std::filesystem::exists(dir / "TourBookManager.dat"));
    // Cleared so that the code checked comes from the second remove alone.
    error = {};
    EXPECT_FALSE(system.remove(to, error));
    EXPECT_EQ(error.code, ERROR_FILE_NOT_FOUND);
    // Removing a file that is already gone fails with the not-found code, cause 2.
    EXPECT_EQ(error.cause, 2);
}

}  // namespace
}  // namespace qz
