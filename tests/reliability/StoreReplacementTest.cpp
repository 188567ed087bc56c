// qzconv runs that compete for one store file, and runs by a user who may
// not write it. The rules:
//   - a run that exits with 0 has put its data in place (unless another
//     run that also exited with 0 put its own in place after it);
//   - a run that fails says so and changes nothing;
//   - the store file is at every moment the old one or one complete new one;
//   - nothing temporary is left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "reliability/Device.h"
#include "store/StoreWriter.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// A program started in the background, its standard error in a file.
class Running {
public:
    explicit Running(const std::vector<std::string>& arguments)
        : err_(std::tmpfile()), pid_(test::startProgram(arguments, err_))
    {
    }
    ~Running()
    {
        if (!finished_)
            wait();
        std::fclose(err_);
    }
    bool done()
    {
        if (!finished_ && waitpid(pid_, &status_, WNOHANG) == pid_)
            finished_ = true;
        return finished_;
    }
    // The exit status, or -1 for a run ended by a signal.
    int wait()
    {
        if (!finished_ && waitpid(pid_, &status_, 0) == pid_)
            finished_ = true;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    std::string err()
    {
        wait();
        std::string text;
        std::rewind(err_);
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, err_))
            text.append(buffer, n);
        return text;
    }

private:
    std::FILE* err_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool finished_ = false;
};

std::vector<std::string> importOf(const std::string& text, const std::string& store)
{
    return {test::qzconvPath(), "import", "--set", "addressbook", text, store};
}

// Imports `text` into a fresh store file and gives its bytes.
std::string storeFor(const test::TempDir& dir, const std::string& text)
{
    const std::string store = (dir / "single.dat").string();
    auto run = test::runProgram(importOf(text, store), 60);
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    std::string bytes = readBytes(store);
    std::filesystem::remove(store);
    return bytes;
}

const std::string cantOpen = "Can't open File";
// What a run says of a store file that another run holds.
std::string inUse(const std::string& store)
{
    return "A sharing violation occurred while accessing " + store + ".\n";
}

#ifdef QZ_WITH_ASAN
constexpr int rounds = 60;
#else
constexpr int rounds = 200;
#endif

TEST(CompetingRuns, TwoImportsOfOneStoreFile)
{
    TempDir dir;
    const std::string textA = (dir / "a.csv").string(), textB = (dir / "b.csv").string();
    const std::string store = (dir / "Favorites.dat").string();
    writeBytes(textA, test::realisticText(DataSet::AddressBook, 150, DecimalStyle::comma, 1));
    writeBytes(textB, test::realisticText(DataSet::AddressBook, 100, DecimalStyle::comma, 2));
    writeBytes(dir / "old.csv", test::realisticText(DataSet::AddressBook, 100, DecimalStyle::comma, 3));
    const std::string storeA = storeFor(dir, textA), storeB = storeFor(dir, textB);
    const std::string oldStore = storeFor(dir, (dir / "old.csv").string());
    const std::set<std::string> files{"a.csv", "b.csv", "old.csv", "Favorites.dat"};

    int bothDone = 0, oneRefused = 0, firstImports = 0, looks = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every fourth round there is no store file yet.
        const bool first = round % 4 == 3;
        if (first)
            std::filesystem::remove(store);
        else
            writeBytes(store, oldStore);
        firstImports += first;
        Running a(importOf(textA, store));
        Running b(importOf(textB, store));
        while (!a.done() || !b.done()) {
            std::error_code missing;
            if (!std::filesystem::exists(store, missing))
                ASSERT_TRUE(first) << "the store file was gone";
            else {
                std::string now = readBytes(store);
                ASSERT_TRUE(now == oldStore || now == storeA || now == storeB)
                    << "a store file of " << now.size() << " bytes, neither old nor new";
                ++looks;
            }
        }
        const int statusA = a.wait(), statusB = b.wait();
        const std::string errA = a.err(), errB = b.err();
        for (const auto& [status, err] : {std::pair{statusA, errA}, std::pair{statusB, errB}}) {
            ASSERT_TRUE(status == 0 || status == 1) << err;
            EXPECT_EQ(err.empty(), status == 0) << err;
            if (status == 1) {
                EXPECT_EQ(err, inUse(store));
            }
        }
        const bool exists = std::filesystem::exists(store);
        const std::string after = exists ? readBytes(store) : "";
        if (statusA == 0 && statusB == 0) {
            ++bothDone;
            EXPECT_TRUE(after == storeA || after == storeB);
        } else if (statusA == 0) {
            ++oneRefused;
            EXPECT_EQ(after, storeA) << "A exited with 0, its data is not in place";
        } else if (statusB == 0) {
            ++oneRefused;
            EXPECT_EQ(after, storeB) << "B exited with 0, its data is not in place";
        } else {
            ADD_FAILURE() << "both refused";
        }
        ASSERT_EQ(test::filesIn(dir.path()), files) << "something was left behind";
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << rounds << " rounds (" << firstImports << " without a store file): " << bothDone
              << " with both imports done one after the other, " << oneRefused
              << " with one refused; the store file looked at " << looks << " times meanwhile\n";
    EXPECT_GT(oneRefused, 0) << "the imports never overlapped";
}

// Two imports at once into two store files of one folder, each a new file
// every other round. The two names share the short part of their temporary
// files' names, so each run meets the other's file as a possible leftover:
// neither may take it, neither waits for or refuses the other, and each
// store file gets its own records.
TEST(CompetingRuns, TwoImportsIntoTwoStoreFilesOfOneFolder)
{
    TempDir dir;
    const std::string textA = (dir / "a.csv").string(), textB = (dir / "b.csv").string();
    const std::string storeA = (dir / "s797291.dat").string();
    const std::string storeB = (dir / "s1406110.dat").string();
    ASSERT_EQ(temporaryStorePrefix(std::filesystem::path(storeA).u16string()),
              temporaryStorePrefix(std::filesystem::path(storeB).u16string()));
    writeBytes(textA, test::realisticText(DataSet::AddressBook, 3000, DecimalStyle::comma, 1));
    writeBytes(textB, test::realisticText(DataSet::AddressBook, 2000, DecimalStyle::comma, 2));
    const std::string bytesA = storeFor(dir, textA), bytesB = storeFor(dir, textB);
    const std::set<std::string> files{"a.csv", "b.csv", "s797291.dat", "s1406110.dat"};
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The older store files hold each other's records.
        if (round % 2 == 0) {
            std::filesystem::remove(storeA);
            std::filesystem::remove(storeB);
        } else {
            writeBytes(storeA, bytesB);
            writeBytes(storeB, bytesA);
        }
        Running a(importOf(textA, storeA));
        Running b(importOf(textB, storeB));
        const int statusA = a.wait(), statusB = b.wait();
        EXPECT_EQ(statusA, 0) << a.err();
        EXPECT_EQ(statusB, 0) << b.err();
        EXPECT_EQ(readBytes(storeA), bytesA);
        EXPECT_EQ(readBytes(storeB), bytesB);
        ASSERT_EQ(test::filesIn(dir.path()), files) << "something was left behind";
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(CompetingRuns, AnImportAndAnExportOfOneStoreFile)
{
    TempDir dir;
    const std::string textNew = (dir / "new.csv").string();
    const std::string store = (dir / "Favorites.dat").string();
    const std::string exported = (dir / "export.csv").string();
    writeBytes(textNew, test::realisticText(DataSet::AddressBook, 150, DecimalStyle::comma, 1));
    writeBytes(dir / "old.csv", test::realisticText(DataSet::AddressBook, 150, DecimalStyle::comma, 2));
    const std::string newStore = storeFor(dir, textNew);
    const std::string oldStore = storeFor(dir, (dir / "old.csv").string());
    // What an export of either store file writes.
    auto exportOf = [&](const std::string& bytes) {
        writeBytes(store, bytes);
        auto run = test::runProgram({test::qzconvPath(), "export", store, exported}, 60);
        EXPECT_TRUE(run.exited && run.status == 0) << run.err;
        return readBytes(exported);
    };
    const std::string oldExport = exportOf(oldStore), newExport = exportOf(newStore);
    const std::string earlier = "an earlier export\r\n";

    int importsRefused = 0, exportsRefused = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeBytes(store, oldStore);
        writeBytes(exported, earlier);
        Running import(importOf(textNew, store));
        Running exporting({test::qzconvPath(), "export", store, exported});
        while (!import.done() || !exporting.done()) {
            std::string now = readBytes(store);
            ASSERT_TRUE(now == oldStore || now == newStore) << now.size() << " bytes";
        }
        const int importStatus = import.wait(), exportStatus = exporting.wait();
        const std::string importErr = import.err(), exportErr = exporting.err();
        ASSERT_TRUE(importStatus == 0 || importStatus == 1) << importErr;
        ASSERT_TRUE(exportStatus == 0 || exportStatus == 1) << exportErr;
        if (importStatus == 0) {
            EXPECT_EQ(readBytes(store), newStore);
        } else {
            ++importsRefused;
            EXPECT_EQ(importErr, inUse(store));
            EXPECT_EQ(readBytes(store), oldStore);
        }
        const std::string text = readBytes(exported);
        if (exportStatus == 0) {
            EXPECT_TRUE(text == oldExport || text == newExport) << "a text file of " << text.size()
                                                              << " bytes, neither export";
        } else {
            ++exportsRefused;
            EXPECT_NE(exportErr.find("sharing violation"), std::string::npos) << exportErr;
            EXPECT_EQ(text, earlier);
        }
        ASSERT_EQ(test::filesIn(dir.path()),
                  (std::set<std::string>{"new.csv", "old.csv", "Favorites.dat", "export.csv"}));
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << rounds << " rounds: " << importsRefused << " imports and " << exportsRefused
              << " exports refused while the other held the store file\n";
}

// Runs as the ordinary user nobody, when this process may switch to it.
bool canRunAsNobody()
{
    return geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0;
}

TEST(OrdinaryUser, AStoreFileTheUserMayNotWriteIsLeftAsItWas)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to run as nobody";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        mode_t folderMode;
        bool replaced;
    };
    const Case cases[] = {
        {"write-protected (0444), the user's own", nobody, 0444, 0777, false},
        {"another user's (0644)", 0, 0644, 0777, false},
        {"in a folder the user may not write (0666)", 0, 0666, 0755, false},
        {"the user's own (0640)", nobody, 0640, 0777, true},
        {"anybody's (0666) in a folder anybody may write", 0, 0666, 0777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const auto folder = dir / "device";
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), c.folderMode);
        const std::string text = (dir / "new.csv").string();
        writeBytes(text, test::realisticText(DataSet::AddressBook, 20, DecimalStyle::comma, 1));
        ::chmod(text.c_str(), 0644);
        const auto store = folder / "Favorites.dat";
        writeBytes(store, "old");
        ASSERT_EQ(::chown(store.c_str(), c.owner, c.owner == nobody ? nogroup : 0), 0);
        ASSERT_EQ(::chmod(store.c_str(), c.mode), 0);

        // The program is copied where nobody may run it: the build tree
        // may sit in a folder that only its owner may enter.
        std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                         "--clear-groups"};
        for (const auto& word : test::qzconvCopiedTo(dir / "bin"))
            command.push_back(word);
        // "old" is no store file: --force replaces it.
        for (const std::string word : {"import", "--set", "addressbook", "--force"})
            command.push_back(word);
        command.push_back(text);
        command.push_back(store.string());
        auto run = test::runProgram(command, 60);
        ASSERT_TRUE(run.exited);
        struct stat after {};
        ASSERT_EQ(::stat(store.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (c.replaced) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(readBytes(store), "old");
            EXPECT_EQ(after.st_uid, nobody) << "only root may give a file to another user";
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(cantOpen), std::string::npos) << run.err;
            EXPECT_EQ(readBytes(store), "old");
            EXPECT_EQ(after.st_uid, c.owner);
        }
        EXPECT_EQ(test::filesIn(folder), std::set<std::string>{"Favorites.dat"});
    }
}

}  // namespace
}  // namespace qz
