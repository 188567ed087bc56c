// The store writer against what only a POSIX host can arrange in a test: a
// folder without write permission and a store file that another process holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "store/StoreWriter.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::MessageRecorder;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

std::unique_ptr<DestinationRecord> destination(std::u16string_view name)
{
    auto record = std::make_unique<DestinationRecord>();
    record->setText(DestinationRecord::name, name);
    return record;
}

std::set<std::string> filesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(StoreFile, AReadOnlyFolderCannotBeOpened)
{
    TempDir dir;
    RecordList records;
    records.append() = *destination(u"n");
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::create_directory(dir / "ro");
    writeBytes(dir / "ro" / "Store.dat", "old");
    ::chmod((dir / "ro").c_str(), 0555);
    MessageRecorder messages;
    EXPECT_FALSE(writeTourBookFile((dir / "ro" / "Store.dat").u16string(), records));
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
    ::chmod((dir / "ro").c_str(), 0755);
    EXPECT_EQ(readBytes(dir / "ro" / "Store.dat"), "old");
    EXPECT_EQ(filesIn(dir / "ro"), std::set<std::string>{"Store.dat"});
}

TEST(StoreFile, AStoreFileHeldOpenByAnotherProgramIsNotReplaced)
{
    TempDir dir;
    writeBytes(dir / "Store.dat", "in use");
    auto path = (dir / "Store.dat").u16string();
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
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
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    RecordList records;
    records.append() = *destination(u"n");
    {
        MessageRecorder messages;
        EXPECT_FALSE(writeAddressFile(path, records));
        EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
    }
    (void)!write(done[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
    EXPECT_EQ(readBytes(dir / "Store.dat"), "in use");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});

    MessageRecorder messages;
    EXPECT_TRUE(writeAddressFile(path, records)) << "free again";
}

}  // namespace
}  // namespace qz
