/*
 * Checks File on POSIX and the mapping beneath it. Each errno value maps to a FileFailure cause,
 * and a device path that starts with a backslash is placed below the current folder. Each open
 * mode has its own failures, and an open file is held against another File in this process and
 * against other processes and their locks. Read, write, rewind and truncate work on an open File,
 * and a closed File makes no calls to the file system it goes through.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/File.h"
#include "platform/posix/PosixFileSystem.h"
#include "support/PassThroughFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

TEST(ErrnoCause, MapsTheDocumentedTable)
{
    struct Case {
        int error, cause;
    };
    // Codes that have no cause of their own, such as EINVAL and ENOMEM, fall to cause 1, the
    // unknown error. ESPIPE gives 9, the seek failure.
    const Case cases[] = {
        {0, 0},          {ENOENT, 2},       {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},
        {EMFILE, 4},     {ENFILE, 4},       {EACCES, 5},  {EPERM, 5},        {EROFS, 5},
        {EISDIR, 5},     {EBADF, 6},        {EIO, 10},    {EWOULDBLOCK, 11}, {ENOSPC, 13},
        {EDQUOT, 13},    {EINVAL, 1},       {ENOMEM, 1},  {ESPIPE, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(posix::causeForErrno(c.error), c.cause) << "errno " << c.error;
}

TEST(HostPath, PlacesDevicePathsBelowTheCurrentFolder)
{
    // A leading backslash marks a device path, which becomes ./ plus the rest with slashes.
    EXPECT_EQ(posix::hostPath(u"\\sdmmc disk\\AddressBook.csv"), "./sdmmc disk/AddressBook.csv");
    EXPECT_EQ(posix::hostPath(u"\\ResidentFlash\\Navigation\\Favorites.dat"),
              "./ResidentFlash/Navigation/Favorites.dat");
    // A path that starts with / is a host path and is taken as it stands, backslash included.
    EXPECT_EQ(posix::hostPath(u"/tmp/a\\b.csv"), "/tmp/a\\b.csv");
    // Non-ASCII characters go to the host as UTF-8: U+00E4 becomes the bytes C3 A4.
    EXPECT_EQ(posix::hostPath(u"rel/\u00E4.csv"), "rel/\xC3\xA4.csv");
}

struct OpenFailure {
    bool opened;
    FileFailure failure;
};

// The File is destroyed on return, so a successful open is closed again before the caller checks
// the result.
OpenFailure tryOpen(const std::u16string& path, std::uint32_t mode)
{
    File file;
    FileFailure failure;
    bool opened = file.open(path, mode, &failure);
    return {opened, failure};
}

TEST(FileOpen, ReportsMissingFileMissingFolderAndFolderAsFile)
{
    TempDir device(true);
    // The folder is made relative to the current folder, which is where hostPath puts \sdmmc disk.
    std::filesystem::create_directory("sdmmc disk");

    auto missingFile = tryOpen(u"\\sdmmc disk\\AddressBook.csv", modeRead);
    EXPECT_FALSE(missingFile.opened);
    EXPECT_EQ(missingFile.failure.cause, 2);
    EXPECT_EQ(missingFile.failure.systemError, ENOENT);
    EXPECT_EQ(missingFile.failure.messageText(255), u"\\sdmmc disk\\AddressBook.csv was not found.");

    // A missing parent folder also gives ENOENT, which the table maps to cause 2. It is still
    // reported as cause 3, an invalid path, so File tells a missing folder apart from a missing
    // file. Opening for writing and creating does the same.
    auto missingFolder = tryOpen(u"\\Storage Card\\AddressBook.csv", modeRead);
    EXPECT_EQ(missingFolder.failure.cause, 3);
    EXPECT_EQ(missingFolder.failure.messageText(255),
              u"\\Storage Card\\AddressBook.csv contains an invalid path.");
    auto missingFolderWrite = tryOpen(u"\\Storage Card\\AddressBook.csv", modeCreate | modeWrite);
    EXPECT_EQ(missingFolderWrite.failure.cause, 3);

    // Opening a folder gives cause 5, access denied, both with mode 0 and with mode 0x1001.
    for (std::uint32_t mode : {0x0000u, 0x1001u}) {
        auto folder = tryOpen(u"\\sdmmc disk", mode);
        EXPECT_FALSE(folder.opened);
        EXPECT_EQ(folder.failure.cause, 5) << mode;
        EXPECT_EQ(folder.failure.fileName, u"\\sdmmc disk");
    }
}

TEST(FileOpen, CreateTruncatesAndTheTypeBitChangesNothing)
{
    TempDir dir;
    auto path = (dir / "a.dat").u16string();
    writeBytes(dir / "a.dat", "old contents");
    {
        File file;
        // 0x9001 differs from 0x1001 only by 0x8000. Both open the existing file with its old
        // contents removed.
        ASSERT_TRUE(file.open(path, 0x9001));
        file.write("xy", 2);
        file.close();
    }
    EXPECT_EQ(readBytes(dir / "a.dat"), "xy");
    {
        File file;
        ASSERT_TRUE(file.open(path, 0x1001));
        file.close();
    }
    EXPECT_EQ(readBytes(dir / "a.dat"), "");
    File missing;
    // Mode 0 does not create a missing file, and the failed open leaves nothing behind.
    EXPECT_FALSE(missing.open((dir / "none.dat").u16string(), 0x0000));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.dat"));
}

// The export's one open of its target: what is there is read as it is,
// nothing is cut off until asked, and a missing file is made and told as
// made; failures are those of any other open.
TEST(FileOpen, UpdateKeepsTheBytesAndTellsWhetherItMadeTheFile)
{
    TempDir dir;
    writeBytes(dir / "old.csv", "old contents");
    struct Case {
        const char* name;
        bool opened;
        bool created;
        std::string read;
        int cause;
    } cases[] = {
        {"old.csv", true, false, "old contents", 0},
        {"new.csv", true, true, "", 0},
        {"no folder/new.csv", false, false, "", causeBadPath},
    };
    // Each case runs the whole sequence: open, read what is there, check the hold, then rewind,
    // truncate and write. A failed open must leave no file behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File file;
        FileFailure failure;
        ASSERT_EQ(file.open((dir / c.name).u16string(), modeUpdate, &failure), c.opened);
        EXPECT_EQ(file.created(), c.created);
        if (!c.opened) {
            EXPECT_EQ(failure.cause, c.cause);
            EXPECT_FALSE(std::filesystem::exists(dir / c.name));
            continue;
        }
        std::string bytes(32, '\0');
        bytes.resize(file.read(bytes.data(), 32));
        EXPECT_EQ(bytes, c.read);
        // While the update handle is open, a second open from this same process is refused as a
        // sharing violation.
        EXPECT_TRUE(tryOpen((dir / c.name).u16string(), modeRead).failure.cause == 11)
            << "held for exclusive use";
        // Reading left the position at the end, so it is moved back to the start before the file
        // is cut and written over.
        ASSERT_TRUE(file.rewind());
        file.truncate();
        file.write("new", 3);
        file.close();
        EXPECT_EQ(readBytes(dir / c.name), "new");
    }
    // A folder opened for update is refused as access denied, the same as with any other mode.
    auto folder = tryOpen(dir.path().u16string(), modeUpdate);
    EXPECT_FALSE(folder.opened);
    EXPECT_EQ(folder.failure.cause, 5);
}

TEST(FileOpen, AFileIsNotSharedWithinTheProcess)
{
    TempDir dir;
    auto path = (dir / "a.csv").u16string();
    writeBytes(dir / "a.csv", "keep me");
    File first;
    ASSERT_TRUE(first.open(path, modeRead));
    auto second = tryOpen(path, modeCreate | modeWrite);
    EXPECT_FALSE(second.opened);
    EXPECT_EQ(second.failure.cause, 11);
    // The sharing check comes before the file is truncated, so the refused open leaves the
    // contents as they were.
    EXPECT_EQ(readBytes(dir / "a.csv"), "keep me");  // the refused open truncated nothing
    first.close();
    // Once the first handle is closed, the file can be opened again.
    EXPECT_TRUE(tryOpen(path, modeRead).opened);
}

TEST(FileOpen, AFileHeldByAnotherProcessIsASharingViolation)
{
    TempDir dir;
    auto path = (dir / "Favorites.dat").u16string();
    writeBytes(dir / "Favorites.dat", "store");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // The child opens the file and tells the parent through ready whether that worked, then waits
    // on done. This way the parent tries its own open only while the child really holds the file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        File held;
        bool ok = held.open(path, modeRead);
        char c = ok ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // _exit leaves the forked copy without running exit handlers or destructors from the
        // parent's test state.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto refused = tryOpen(path, modeRead);
    EXPECT_FALSE(refused.opened);
    EXPECT_EQ(refused.failure.cause, 11);
    EXPECT_EQ(refused.failure.messageText(255),
              u"A sharing violation occurred while accessing " + path + u".");
    (void)!write(done[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(tryOpen(path, modeRead).opened);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

// Whether a child process can lock `path` with a record lock of `type`
// (F_SETLK, per process, or F_OFD_SETLK) or, for type 0, with flock.
bool childCanLock(const std::filesystem::path& path, int command, short type)
{
    pid_t child = fork();
    if (child == 0) {
        int fd = ::open(path.c_str(), O_RDWR);
        bool took;
        if (type == 0) {
            took = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        } else {
            // Zero-initialised, the range starts at 0 with length 0, which covers the whole file.
            struct flock range {};
            range.l_type = type;
            range.l_whence = SEEK_SET;
            took = ::fcntl(fd, command, &range) == 0;
        }
        // The result is passed back as the exit status: 0 means the lock was taken.
        _exit(took ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileOpen, AnOpenFileHoldsBothKindsOfLockAgainstOtherPrograms)
{
    struct Kind {
        const char* name;
        int command;
        short type;
    };
    const Kind kinds[] = {
        {"flock", 0, 0},
        {"fcntl write lock", F_SETLK, F_WRLCK},
        {"open-file-description write lock", F_OFD_SETLK, F_WRLCK},
    };
    TempDir dir;
    const auto file = dir / "a.csv";
    writeBytes(file, "text");
    // The file is held in each of three modes in turn, and in each one all three kinds of lock
    // must be refused to the child.
    for (std::uint32_t mode : {0x0000u, 0x0001u, 0x1001u}) {
        File held;
        ASSERT_TRUE(held.open(file.u16string(), mode));
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + ", mode " + std::to_string(mode));
            EXPECT_FALSE(childCanLock(file, kind.command, kind.type));
        }
        held.close();
    }
    // After close every kind of lock can be taken, so the hold ends with the handle.
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(std::string(kind.name) + ", once closed");
        EXPECT_TRUE(childCanLock(file, kind.command, kind.type));
    }
}

TEST(FileWrite, AFullDiskRaisesDiskFullNamingThePath)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this machine";
    File file;
    // On /dev/full every write fails with ENOSPC; the file already exists, so opening it to write
    // succeeds.
    ASSERT_TRUE(file.open(u"/dev/full", modeWrite));
    try {
        // The failure is raised by the write call itself, not kept back until close.
        file.write("abc", 3);
        FAIL() << "no failure raised";
    } catch (const FileError& error) {
        EXPECT_EQ(error.failure().cause, 13);
        EXPECT_EQ(error.failure().systemError, ENOSPC);
        EXPECT_EQ(error.failure().messageText(512), u"Disk full while accessing /dev/full.");
    }
    file.abort();
}

TEST(FileReadWrite, ReadsWhatWasWrittenAndStopsShortAtTheEnd)
{
    TempDir dir;
    auto path = (dir / "f").u16string();
    File out;
    ASSERT_TRUE(out.open(path, modeCreate | modeWrite));
    EXPECT_EQ(out.path(), path);
    out.write("hello", 5);
    // A write of zero bytes with a null buffer is accepted.
    out.write(nullptr, 0);
    out.close();
    EXPECT_TRUE(out.path().empty());

    File in;
    ASSERT_TRUE(in.open(path, modeRead));
    char buffer[8] = {};
    EXPECT_EQ(in.read(buffer, 0), 0u);
    EXPECT_EQ(in.read(buffer, 3), 3u);
    // Asking for 8 bytes when 2 are left returns 2. At the end a read returns 0 and raises
    // nothing.
    EXPECT_EQ(in.read(buffer + 3, 8), 2u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(in.read(buffer, 8), 0u);
    in.abort();
    // abort closes the file like close does, and path() is cleared as well.
    EXPECT_FALSE(in.isOpen());
    EXPECT_TRUE(in.path().empty());
}

// A file on the disk is read again from its start through its one handle,
// and written over and cut there; a pipe (here a FIFO) cannot be rewound,
// and says so without a failure.
TEST(FileRewind, ADiskFileRewindsAPipeDoesNot)
{
    TempDir dir;
    auto path = (dir / "f").u16string();
    File file;
    ASSERT_TRUE(file.open(path, modeCreate | modeWrite));
    file.write("hello", 5);
    ASSERT_TRUE(file.rewind());
    file.write("J", 1);
    // After the rewind, the write of one byte leaves the position at 1, and truncate cuts the file
    // there: "hello" becomes "J".
    file.truncate();
    file.close();
    EXPECT_EQ(readBytes(dir / "f"), "J");

    writeBytes(dir / "g", "abc");
    File in;
    ASSERT_TRUE(in.open((dir / "g").u16string(), modeRead));
    char buffer[3];
    ASSERT_EQ(in.read(buffer, 3), 3u);
    ASSERT_TRUE(in.rewind());
    ASSERT_EQ(in.read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    in.close();

    const auto fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening the FIFO for reading and writing on this side means the File's read-only open does
    // not block, and the bytes already written stay there to read.
    int writer = ::open(fifo.c_str(), O_RDWR);  // keeps the FIFO open for the reader
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "xy", 2), 2);
    File pipe;
    ASSERT_TRUE(pipe.open(fifo.u16string(), modeRead));
    ASSERT_EQ(pipe.read(buffer, 1), 1u);
    // A FIFO cannot seek. rewind returns false, raises nothing and leaves the read position where
    // it was.
    EXPECT_FALSE(pipe.rewind());
    ASSERT_EQ(pipe.read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 'y') << "a failed rewind changes nothing";
    pipe.close();
    ::close(writer);
}

// Counts the calls that reach the file system.
class CountingFileSystem : public test::PassThroughFileSystem {
public:
    // Each override adds one to calls and passes the call on unchanged to native().
    Handle open(const std::u16string& p, Access a, Creation c, SystemError& e) override
    {
        ++calls;
        return native().open(p, a, c, e);
    }
    bool read(Handle h, void* b, std::uint32_t n, std::uint32_t& d, SystemError& e) override
    {
        ++calls;
        return native().read(h, b, n, d, e);
    }
    bool write(Handle h, const void* b, std::uint32_t n, std::uint32_t& d, SystemError& e) override
    {
        ++calls;
        return native().write(h, b, n, d, e);
    }
    bool flush(Handle h, SystemError& e) override
    {
        ++calls;
        return native().flush(h, e);
    }
    bool close(Handle h, SystemError& e) override
    {
        ++calls;
        return native().close(h, e);
    }
    bool replace(const std::u16string& f, const std::u16string& t, SystemError& e) override
    {
        ++calls;
        return native().replace(f, t, e);
    }
    bool remove(const std::u16string& p, SystemError& e) override
    {
        ++calls;
        return native().remove(p, e);
    }
    int calls = 0;
};

TEST(FileLifetime, ClosedFilesMakeNoSystemCallsAndOpenOnesCloseOnDestruction)
{
    TempDir dir;
    auto path = (dir / "f").u16string();
    writeBytes(dir / "f", "x");
    CountingFileSystem counting;
    { File never; }
    {
        File failed;
        EXPECT_FALSE(failed.open((dir / "missing").u16string(), modeRead));
    }
    EXPECT_EQ(counting.calls, 1);  // the failed open only
    {
        File file;
        ASSERT_TRUE(file.open(path, modeRead));
        char c;
        // A read of zero bytes returns at once and makes no call.
        EXPECT_EQ(file.read(&c, 0), 0u);
    }
    // 1 for the failed open, then the open and the close the destructor makes.
    EXPECT_EQ(counting.calls, 3);  // open and the close on destruction
    // The destructor's close released the file, so it can be opened again.
    EXPECT_TRUE(tryOpen(path, modeRead).opened);
}

TEST(FileRead, AFailureRaisesWithNoFileName)
{
    // A file opened for writing cannot be read: EBADF.
    TempDir dir;
    File file;
    ASSERT_TRUE(file.open((dir / "w").u16string(), modeCreate | modeWrite));
    char c;
    try {
        // The write-only handle makes read fail with EBADF, which the table maps to cause 6. A
        // failure raised by read carries no file name, so the message uses the unnamed form.
        file.read(&c, 1);
        FAIL() << "no failure raised";
    } catch (const FileError& error) {
        EXPECT_EQ(error.failure().cause, 6);
        EXPECT_EQ(error.failure().systemError, EBADF);
        EXPECT_TRUE(error.failure().fileName.empty());
        EXPECT_EQ(error.failure().messageText(512),
                  u"An invalid file handle was associated with an unnamed file.");
    }
}

}  // namespace
}  // namespace qz
