// The store writer against what only a POSIX host can arrange in a test: a
// folder without write permission, a store file that another process holds
// or locks, owners and permissions, symbolic and hard links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "support/PassThroughFileSystem.h"
#include "support/FaultyFileSystem.h"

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

// Builds a record with only its name set; callers copy it into a list slot with `records.append()
// = *destination(...)`.
std::unique_ptr<DestinationRecord> destination(std::u16string_view name)
{
    auto record = std::make_unique<DestinationRecord>();
    record->setText(DestinationRecord::name, name);
    return record;
}

// Names differ only in their last letter, which cycles through a to z (record 27 ends in 'b').
void fillManyPosix(RecordList& records)
{
    // Enough for more than one buffer of the store stream.
    for (int i = 0; i < 3000; ++i)
        records.append() = *destination(u"a destination with a fairly long name " + std::u16string(1, u'a' + i % 26));
}

TEST(StoreFile, AReadOnlyFolderCannotBeOpened)
{
    TempDir dir;
    RecordList records;
    records.append() = *destination(u"n");
    // A process with root's effective user id is not stopped by the folder's missing write bit, so
    // the refusal could not be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::create_directory(dir / "ro");
    writeBytes(dir / "ro" / "Store.dat", "old");
    ::chmod((dir / "ro").c_str(), 0555);
    MessageRecorder messages;
    EXPECT_FALSE(show(writeTourBookFile((dir / "ro" / "Store.dat").u16string(), records)));
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
    ::chmod((dir / "ro").c_str(), 0755);
    // Write permission has been given back so the file can be read and the temporary folder
    // removed; the old bytes and a lone file show that no temporary file was left behind.
    EXPECT_EQ(readBytes(dir / "ro" / "Store.dat"), "old");
    EXPECT_EQ(filesIn(dir / "ro"), std::set<std::string>{"Store.dat"});
}

TEST(StoreFile, AStoreFileHeldOpenByAnotherProgramIsNotReplaced)
{
    TempDir dir;
    writeBytes(dir / "Store.dat", "in use");
    auto path = (dir / "Store.dat").u16string();
    // `ready` carries the child's answer to the parent, `done` the parent's release to the child.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // The child holds the store open through the program's own File class and reports 'y' or 'n'
    // on `ready`; it keeps the file open until a byte arrives on `done`, then leaves with _exit so
    // no test-framework teardown runs in it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        File held;
        char c = held.open(path, modeRead) ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has the file open, so the import below cannot run before it.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    RecordList records;
    records.append() = *destination(u"n");
    {
        MessageRecorder messages;
        // While the child holds the file, the import fails with the sharing-violation text naming
        // the path, and the store file keeps its bytes.
        EXPECT_FALSE(show(writeAddressFile(path, records)));
        EXPECT_EQ(messages.texts(), std::vector<std::u16string>{
                                        u"A sharing violation occurred while accessing " + path + u"."});
    }
    (void)!write(done[1], "x", 1);
    // The byte on `done` lets the child exit; waiting for it means the file is closed before the
    // last import, which then succeeds.
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    EXPECT_EQ(readBytes(dir / "Store.dat"), "in use");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});

    MessageRecorder messages;
    EXPECT_TRUE(show(writeAddressFile(path, records))) << "free again";
}

// The bytes an address file of `records` should hold, for comparing with what lands on disk.
std::string storeOf(const RecordList& records)
{
    MemorySink sink;
    BufferedWriter stream(sink);
    writeAddressStore(records, stream);
    stream.flush();
    return sink.bytes();
}

// A child process that holds the file at `path` locked in one way until
// it is told to let go.
class LockingProcess {
public:
    using Lock = std::function<bool(int fd)>;
    // The parent waits on `ready` for the child's one-byte answer; `locked()` is true only if the
    // child could open the file read-write and `lock` succeeded. If a pipe cannot be made, no
    // child is started and `locked()` stays false.
    LockingProcess(const std::filesystem::path& path, const Lock& lock)
    {
        if (pipe(ready_) != 0 || pipe(done_) != 0)
            return;
        child_ = fork();
        // The lock is taken in a separate process because fcntl record locks and lockf belong to a
        // process: a lock this test process held would not conflict with its own writer's locks.
        if (child_ == 0) {
            int fd = ::open(path.c_str(), O_RDWR);
            char c = fd >= 0 && lock(fd) ? 'y' : 'n';
            (void)!write(ready_[1], &c, 1);
            (void)!read(done_[0], &c, 1);
            // The child keeps its lock by blocking on `done`; on _exit the kernel releases
            // whatever it holds.
            _exit(0);
        }
        char c = 0;
        locked_ = read(ready_[0], &c, 1) == 1 && c == 'y';
    }
    // Sends the release byte and reaps the child, so the lock is gone once the object leaves
    // scope.
    ~LockingProcess()
    {
        (void)!write(done_[1], "x", 1);
        int status = 0;
        if (child_ > 0)
            waitpid(child_, &status, 0);
        for (int fd : {ready_[0], ready_[1], done_[0], done_[1]})
            ::close(fd);
    }
    bool locked() const { return locked_; }

private:
    int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
    pid_t child_ = -1;
    bool locked_ = false;
};

// A zero-initialized `range` means start 0 and length 0, which fcntl takes as the whole file,
// however far it grows.
bool recordLock(int fd, int command, short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return ::fcntl(fd, command, &range) == 0;
}

struct LockKind {
    const char* name;
    LockingProcess::Lock lock;
};

// The tests below run once per kind, both as locks held against the writer and as locks the writer
// must keep other processes from taking.
const LockKind lockKinds[] = {
    {"flock", [](int fd) { return ::flock(fd, LOCK_EX) == 0; }},
    {"flock, shared", [](int fd) { return ::flock(fd, LOCK_SH) == 0; }},
    {"fcntl write lock", [](int fd) { return recordLock(fd, F_SETLK, F_WRLCK); }},
    {"fcntl read lock", [](int fd) { return recordLock(fd, F_SETLK, F_RDLCK); }},
    {"lockf", [](int fd) { return ::lockf(fd, F_TLOCK, 0) == 0; }},
    {"open-file-description lock", [](int fd) { return recordLock(fd, F_OFD_SETLK, F_WRLCK); }},
};

TEST(StoreFile, AStoreFileThatAnotherProcessLocksInAnyWayIsNotReplaced)
{
    RecordList records;
    records.append() = *destination(u"n");
    for (const LockKind& kind : lockKinds) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        writeBytes(dir / "Store.dat", "locked");
        {
            LockingProcess holder(dir / "Store.dat", kind.lock);
            ASSERT_TRUE(holder.locked());
            MessageRecorder messages;
            EXPECT_FALSE(show(writeAddressFile((dir / "Store.dat").u16string(), records)));
            EXPECT_EQ(messages.texts(),
                      std::vector<std::u16string>{u"A sharing violation occurred while accessing " +
                                                  (dir / "Store.dat").u16string() + u"."});
            EXPECT_EQ(readBytes(dir / "Store.dat"), "locked");
            EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
        }
        // The holder's scope has ended and its lock with it, so the same import now goes through.
        MessageRecorder messages;
        EXPECT_TRUE(show(writeAddressFile((dir / "Store.dat").u16string(), records))) << "free again";
    }
}

// Passes every call on, and at the first write of the new store file (or,
// with `atReplace`, just before it replaces the old one) asks `probe` what
// another process can do meanwhile.
class PausingFileSystem final : public test::PassThroughFileSystem {
public:
    explicit PausingFileSystem(std::function<void()> probe, bool atReplace = false)
        : probe_(std::move(probe)), atReplace_(atReplace)
    {
    }
    // `std::exchange` clears `probe_` before calling it, so the probe runs once, and writes made
    // after it, including those of a process forked inside it (which copies the cleared member),
    // pass straight through.
    bool write(Handle h, const void* b, std::uint32_t n, std::uint32_t& d, SystemError& e) override
    {
        if (probe_ && !atReplace_)
            std::exchange(probe_, nullptr)();
        return native().write(h, b, n, d, e);
    }
    bool replace(const std::u16string& f, const std::u16string& t, SystemError& e) override
    {
        if (probe_ && atReplace_)
            std::exchange(probe_, nullptr)();
        return native().replace(f, t, e);
    }

private:
    std::function<void()> probe_;
    bool atReplace_;
};

// Whether a child process can take a lock of `kind` on `path`.
bool anotherProcessCanLock(const std::filesystem::path& path, const LockKind& kind)
{
    // The child opens without blocking and tries the kind's lock with a non-waiting call,
    // reporting success as exit status 0; a child that dies or cannot open the file counts as not
    // locked.
    pid_t child = fork();
    if (child == 0) {
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        bool took = false;
        if (fd >= 0) {
            // Each kind without waiting.
            if (std::string(kind.name).starts_with("flock"))
                took = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            else if (std::string(kind.name).starts_with("open-file"))
                took = recordLock(fd, F_OFD_SETLK, F_WRLCK);
            else if (std::string(kind.name) == "lockf")
                took = ::lockf(fd, F_TLOCK, 0) == 0;
            else
                took = recordLock(fd, F_SETLK, F_WRLCK);
        }
        _exit(took ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StoreFile, WhileAnImportWritesNobodyCanLockTheStoreOrTheNewFile)
{
    for (int step = 0; step < 4; ++step) {
        // The four steps cover both combinations: 0 replaces an existing store at the first write,
        // 1 makes a first store at the first write, and 2 and 3 do the same just before the
        // replacement.
        const bool storeExists = step % 2 == 0, atReplace = step >= 2;
        SCOPED_TRACE(std::string(storeExists ? "replacing a store file" : "a first store file") +
                     (atReplace ? ", just before the replacement" : ", at the first write"));
        TempDir dir;
        const auto store = dir / "Store.dat";
        if (storeExists)
            writeBytes(store, "old");
        RecordList records;
        fillManyPosix(records);
        bool probed = false;
        PausingFileSystem pausing([&] {
            probed = true;
            const auto temporaries = test::temporaryFilesOf(store);
            // Exactly one temporary file exists at the pause; an ASSERT failing here only leaves
            // the probe, and the outer run goes on.
            ASSERT_EQ(temporaries.size(), 1u);
            const auto temporary = temporaries.front();
            for (const LockKind& kind : lockKinds) {
                SCOPED_TRACE(kind.name);
                if (storeExists) {
                    EXPECT_FALSE(anotherProcessCanLock(store, kind)) << "the store file";
                }
                EXPECT_FALSE(anotherProcessCanLock(temporary, kind)) << "the new file";
            }
            // A second replacement of a store file meanwhile is refused,
            // naming it as in use, and changes nothing. Where there is no
            // store file yet, nothing is held: the second one makes its
            // own and leaves this run's new file alone.
            const std::u16string inUse =
                u"A sharing violation occurred while accessing " + store.u16string() + u".";
            // The second import runs in a child so its handles and locks are those of another
            // process; its exit status is 0 only when it behaved as expected for this step.
            pid_t child = fork();
            if (child == 0) {
                MessageRecorder messages;
                RecordList other;
                other.append() = *destination(u"other");
                bool replaced = show(writeAddressFile(store.u16string(), other));
                _exit(storeExists ? (!replaced && messages.texts() == std::vector{inUse} ? 0 : 1)
                                  : (replaced ? 0 : 1));
            }
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second import";
            // Either the refused second import left the old bytes, or, with no store yet, its own
            // store file now stands; the first run overwrites it afterwards.
            if (storeExists) {
                EXPECT_EQ(readBytes(store), "old");
            } else {
                RecordList other;
                other.append() = *destination(u"other");
                EXPECT_EQ(readBytes(store), storeOf(other));
            }
            EXPECT_EQ(test::temporaryFilesOf(store), temporaries) << "this run's new file stays";
        }, atReplace);
        MessageRecorder messages;
        // The paused run still succeeds, its records end up in the store, and no temporary file is
        // left.
        EXPECT_TRUE(show(writeAddressFile(store.u16string(), records)));
        EXPECT_TRUE(probed);
        EXPECT_EQ(readBytes(store), storeOf(records));
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
    }
}

// Two runs into two store files of one folder whose temporary files share
// the short part of their names: the first pauses at a step of making and
// writing its new file while the second runs from its start to its end,
// taking the first one's new file for a possible leftover. The first run's
// new file is never taken from it (the moment between its making and its
// locks included: it makes another then), and each store file gets its
// own records.
TEST(StoreFile, ARunPausedAtAnyStepKeepsItsNewFileWhileAnotherStoreFileOfTheFolderIsWritten)
{
    using Op = test::FaultyFileSystem::Operation;
    struct Pause {
        const char* name;
        Op op;
        int nth;          // where the store file exists
        int nthFirst;     // where it is made
    };
    // Each pause names the operation and which call of it strikes, counted separately for existing
    // and new store files; the callback then runs the whole import of the second store.
    const Pause pauses[] = {
        {"before its new file is made", Op::createNew, 1, 1},
        {"between making its new file and locking it", Op::lockWhole, 2, 1},
        {"before it checks that the name is still its file", Op::describePath, 3, 2},
        {"while it writes", Op::write, 1, 1},
        {"just before the replacement", Op::replace, 1, 1},
    };
    RecordList recordsA, recordsB;
    for (int i = 0; i < 3000; ++i)
        recordsA.append() = *destination(u"A, destination " + std::u16string(1, u'a' + i % 26));
    for (int i = 0; i < 2000; ++i)
        recordsB.append() = *destination(u"B, destination " + std::u16string(1, u'a' + i % 26));
    for (bool storesExist : {true, false}) {
        for (const Pause& pause : pauses) {
            SCOPED_TRACE(std::string(pause.name) + (storesExist ? "" : ", new store files"));
            TempDir dir;
            const auto storeA = dir / "s797291.dat", storeB = dir / "s1406110.dat";
            // The test only means something if both stores map to the same temporary prefix, so
            // that is checked first.
            ASSERT_EQ(temporaryStorePrefix(storeA.u16string()),
                      temporaryStorePrefix(storeB.u16string()));
            // Each existing store starts with the other's records, so a run that wrote into the
            // wrong file would leave a mismatch in the checks below.
            if (storesExist) {
                writeBytes(storeA, storeOf(recordsB));
                writeBytes(storeB, storeOf(recordsA));
            }
            bool secondDone = false;
            {
                // The FaultyFileSystem is scoped so it is gone before the final checks; `struck()`
                // confirms the pause was actually reached.
                test::FaultyFileSystem pausing(pause.op, storesExist ? pause.nth : pause.nthFirst, [&] {
                    MessageRecorder messages;
                    secondDone = show(writeAddressFile(storeB.u16string(), recordsB));
                    // The second run must succeed without messages even though the first one's new
                    // file already exists.
                    EXPECT_TRUE(messages.messages.empty());
                });
                MessageRecorder messages;
                EXPECT_TRUE(show(writeAddressFile(storeA.u16string(), recordsA)));
                EXPECT_TRUE(messages.messages.empty());
                EXPECT_TRUE(pausing.struck());
            }
            EXPECT_TRUE(secondDone);
            EXPECT_EQ(readBytes(storeA), storeOf(recordsA));
            EXPECT_EQ(readBytes(storeB), storeOf(recordsB));
            // No temporary file of either run is left.
            EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"s797291.dat", "s1406110.dat"}));
        }
    }
}

// A leftover of a killed run is removed only when nobody holds it: one that
// another program holds (locked as a run locks its new file) stays.
TEST(StoreFile, ALeftoverThatIsHeldIsLeftAlone)
{
    TempDir dir;
    const auto store = dir / "Store.dat";
    writeBytes(store, "old");
    // Two names the writer uses for temporary files of this store: one stands for a run still in
    // progress, the other for a killed run's leftover.
    const auto held = test::temporaryNameOf(store, 1), dead = test::temporaryNameOf(store, 2);
    writeBytes(held, "another run's");
    writeBytes(dead, "a killed run's");
    RecordList records;
    records.append() = *destination(u"n");
    {
        // The held leftover is flock-locked by a child, the way a live run holds its new file.
        LockingProcess holder(held, lockKinds[0].lock);
        ASSERT_TRUE(holder.locked());
        MessageRecorder messages;
        ASSERT_TRUE(show(writeAddressFile(store.u16string(), records)));
        EXPECT_EQ(readBytes(held), "another run's");
        // The unheld leftover was removed during this import, while the held one kept its bytes.
        EXPECT_FALSE(std::filesystem::exists(dead));
    }
    MessageRecorder messages;
    // Once the holder has let go, the next import removes that leftover too.
    ASSERT_TRUE(show(writeAddressFile(store.u16string(), records)));
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
}

TEST(StoreFile, TheNewStoreFileKeepsTheOldOnesPermissionsAndOwner)
{
    RecordList records;
    records.append() = *destination(u"n");
    const bool root = geteuid() == 0;
    // Only root can hand the file to another owner; otherwise the owner stays the test user and
    // the checks below still compare before and after.
    const uid_t nobody = 65534;
    // Modes that differ in group and other bits, each expected to come back exactly in the low
    // twelve bits.
    for (mode_t mode : {0640, 0600, 0664, 0604}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const auto store = dir / "Store.dat";
        writeBytes(store, "old");
        ASSERT_EQ(::chmod(store.c_str(), mode), 0);
        if (root) {
            ASSERT_EQ(::chown(store.c_str(), nobody, nobody), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(store.c_str(), &before), 0);
        MessageRecorder messages;
        ASSERT_TRUE(show(writeAddressFile(store.u16string(), records)));
        struct stat after {};
        ASSERT_EQ(::stat(store.c_str(), &after), 0);
        // A different inode shows the store was replaced by a new file rather than rewritten, so
        // the mode and owner must have been carried over.
        EXPECT_NE(after.st_ino, before.st_ino) << "not written in place";
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(readBytes(store), storeOf(records));
    }
}

// The value of the extended attribute `name` of `path`, or nullopt.
std::optional<std::string> attribute(const std::filesystem::path& path, const char* name)
{
    // Reads into a 4096-byte buffer; getxattr returns the attribute's length, or a negative result
    // when the attribute is missing, too large for the buffer or unsupported, all of which give
    // nullopt.
    std::string value(4096, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0)
        return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access: version 2,
// then (tag, permissions, id) entries in the order of their tags.
std::string accessList(std::initializer_list<std::array<std::uint32_t, 3>> entries)
{
    std::string bytes;
    // Appends `value` as `size` bytes, lowest byte first; put(6, 2) appends 06 00.
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return bytes;
}

TEST(StoreFile, TheNewStoreFileKeepsTheOldOnesAccessListAndExtendedAttributes)
{
    // Tag values of POSIX ACL entries, and the id written for entries that name no particular user
    // or group.
    constexpr std::uint32_t userObject = 0x01, user = 0x02, groupObject = 0x04, mask = 0x10,
                            other = 0x20, none = 0xFFFFFFFFu;
    // The owner and another user (nobody) may read and write, the owning
    // group only read: the group bits of the mode show the mask (rw).
    const std::string list = accessList({{userObject, 6, none},
                                         {user, 6, 65534},
                                         {groupObject, 4, none},
                                         {mask, 6, none},
                                         {other, 0, none}});
    TempDir dir;
    const auto store = dir / "Store.dat";
    writeBytes(store, "old");
    // setxattr fails where the file system or kernel has no ACL support; the test is skipped there
    // rather than failed.
    if (::setxattr(store.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "the file system takes no access lists: " << std::strerror(errno);
    ASSERT_EQ(::setxattr(store.c_str(), "user.origin", "device", 6, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(store.c_str(), &before), 0);
    // Setting the list also set the mode: owner rw, the mask as group bits, other nothing, hence
    // 0660 before the import.
    ASSERT_EQ(before.st_mode & 07777, 0660u);
    RecordList records;
    records.append() = *destination(u"n");
    MessageRecorder messages;
    ASSERT_TRUE(show(writeAddressFile(store.u16string(), records)));
    struct stat after {};
    ASSERT_EQ(::stat(store.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "not written in place";
    EXPECT_EQ(after.st_mode & 07777, 0660u);
    // Both the ACL bytes and a user attribute come back unchanged on the new file.
    EXPECT_EQ(attribute(store, "system.posix_acl_access"), list);
    EXPECT_EQ(attribute(store, "user.origin"), "device");
    EXPECT_EQ(readBytes(store), storeOf(records));
}

TEST(StoreFile, ASymbolicLinkStaysAndTheFileItNamesIsReplaced)
{
    RecordList records;
    records.append() = *destination(u"n");
    for (bool relative : {true, false}) {
        SCOPED_TRACE(relative ? "relative link" : "absolute link");
        TempDir dir;
        std::filesystem::create_directory(dir / "real");
        std::filesystem::create_directory(dir / "links");
        writeBytes(dir / "real" / "Store.dat", "old");
        // The relative target is resolved from the links folder, so both forms name the same real
        // file.
        const std::string linkTarget =
            relative ? "../real/Store.dat" : (dir / "real" / "Store.dat").string();
        std::filesystem::create_symlink(linkTarget, dir / "links" / "Store.dat");
        MessageRecorder messages;
        ASSERT_TRUE(show(writeAddressFile((dir / "links" / "Store.dat").u16string(), records)));
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "links" / "Store.dat"));
        EXPECT_EQ(std::filesystem::read_symlink(dir / "links" / "Store.dat").string(), linkTarget);
        EXPECT_EQ(readBytes(dir / "real" / "Store.dat"), storeOf(records));
        // No temporary file stays beside the link or beside the real file.
        EXPECT_EQ(filesIn(dir / "links"), std::set<std::string>{"Store.dat"});
        EXPECT_EQ(filesIn(dir / "real"), std::set<std::string>{"Store.dat"});
    }
    // A link that names nothing is not followed to make a file somewhere.
    TempDir dir;
    // A dangling link into a folder that does not exist: the import fails with the open message
    // and creates neither the folder nor a file.
    std::filesystem::create_symlink(dir / "nowhere" / "Store.dat", dir / "Store.dat");
    MessageRecorder messages;
    EXPECT_FALSE(show(writeAddressFile((dir / "Store.dat").u16string(), records)));
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(StoreFile, ALeftoverTemporaryLinkIsNeverWrittenThrough)
{
    RecordList records;
    records.append() = *destination(u"n");
    for (bool storeExists : {true, false}) {
        for (bool symbolic : {true, false}) {
            SCOPED_TRACE(std::string(symbolic ? "symbolic" : "hard") + " link" +
                         (storeExists ? "" : ", no store file yet"));
            TempDir dir;
            const auto store = dir / "Store.dat";
            // The leftover sits at the name the writer would use for its temporary file, either
            // pointing at `victim` or sharing its inode.
            const auto temporary = test::temporaryNameOf(store);
            if (storeExists)
                writeBytes(store, "old");
            writeBytes(dir / "victim", "another file");
            if (symbolic)
                std::filesystem::create_symlink(dir / "victim", temporary);
            else
                std::filesystem::create_hard_link(dir / "victim", temporary);
            MessageRecorder messages;
            ASSERT_TRUE(show(writeAddressFile(store.u16string(), records)));
            // `victim` keeps its bytes; for a hard link this means the writer never wrote into the
            // shared inode.
            EXPECT_EQ(readBytes(dir / "victim"), "another file");
            EXPECT_FALSE(std::filesystem::is_symlink(store));
            EXPECT_EQ(readBytes(store), storeOf(records));
            // The link at the temporary name is gone; only the store and `victim` remain.
            EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"Store.dat", "victim"}));
        }
    }
}

TEST(StoreFile, AStoreNameOfTheLongestLengthImports)
{
    TempDir dir;
    // A store name of NAME_MAX bytes leaves no room to lengthen it, yet the import must succeed,
    // show nothing and leave no temporary file.
    const auto store = dir / std::string(NAME_MAX, 'n');
    writeBytes(store, "old");
    RecordList records;
    records.append() = *destination(u"n");
    MessageRecorder messages;
    EXPECT_TRUE(show(writeAddressFile(store.u16string(), records)));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(readBytes(store), storeOf(records));
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{store.filename().string()});
}

}  // namespace
}  // namespace qz
