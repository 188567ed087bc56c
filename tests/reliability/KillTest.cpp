// qzconv import of a large text file, killed with SIGKILL at many moments
// spread over its run: the store file is always byte-identical to the old
// one or to the complete new one, and the next import succeeds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "reliability/Device.h"
#include "store/StoreWriter.h"
#include "support/TemporaryFiles.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;
using Clock = std::chrono::steady_clock;

pid_t startImport(const std::string& text, const std::string& store)
{
    pid_t child = fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::string qzconv = test::qzconvPath();
        execl(qzconv.c_str(), qzconv.c_str(), "import", "--set", "tourbook", text.c_str(),
              store.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// 100,000 records; the sanitizer build's qzconv, unoptimised and checked,
// takes some twenty times as long for each, so there a quarter of them keeps
// the sixty kills within a minute or two.
#ifdef QZ_WITH_ASAN
constexpr int records = 25000;
#else
constexpr int records = 100000;
#endif

TEST(Killed, AnImportAtFiftyMomentsLeavesTheOldOrTheNewStoreFile)
{
    TempDir dir;
    const std::string big = (dir / "big.csv").string();
    const std::string small = (dir / "small.csv").string();
    const std::string store = (dir / "TourBookManager.dat").string();
    writeBytes(big, test::realisticText(DataSet::TourBook, records, DecimalStyle::comma));
    writeBytes(small, test::realisticText(DataSet::TourBook, 50, DecimalStyle::comma, 3));

    // The complete new store file, and how long writing it takes: the
    // median of three runs.
    std::vector<double> durations;
    test::ProgramRun run;
    for (int i = 0; i < 3; ++i) {
        auto started = Clock::now();
        run = test::runProgram({test::qzconvPath(), "import", "--set", "tourbook", big, store}, 300);
        durations.push_back(std::chrono::duration<double>(Clock::now() - started).count());
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    }
    std::sort(durations.begin(), durations.end());
    const double duration = durations[1];
    const std::string newStore = readBytes(store);
    run = test::runProgram({test::qzconvPath(), "import", "--set", "tourbook", small, store}, 60);
    ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    const std::string oldStore = readBytes(store);
    ASSERT_NE(oldStore, newStore);

    // Kill moments spread evenly over the run, in an order that spreads
    // every first part of them as well (the golden ratio's multiples),
    // until 60 kills hit a running import.
    // The span they are spread over follows the runs: on a machine that
    // became busier since the runs above (other tests, an emulator), runs
    // take longer, and a span that no run outlasts would never reach the
    // writing of the new file; one that most runs end within wastes them.
    int attempts = 0, kills = 0, whileReading = 0, whileWriting = 0, afterReplacing = 0, finished = 0;
    double span = duration;
    int finishedBefore = 0;
    for (; kills < 60 && attempts < 200; ++attempts) {
        SCOPED_TRACE("attempt " + std::to_string(attempts));
        if (attempts > 0 && attempts % 10 == 0) {
            const int recent = finished - finishedBefore;
            if (recent == 0)
                span *= 1.5;
            else if (recent > 5)
                span *= 0.7;
            finishedBefore = finished;
        }
        double fraction = 0.5 + 0.6180339887498949 * attempts;
        fraction -= static_cast<long>(fraction);
        auto delay = std::chrono::duration<double>(span * fraction);
        pid_t child = startImport(big, store);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        int status = 0;
        bool ranToItsEnd = waitpid(child, &status, WNOHANG) == child;
        if (!ranToItsEnd) {
            kill(child, SIGKILL);
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) || WIFEXITED(status));
            ranToItsEnd = WIFEXITED(status);
        }

        const std::string after = readBytes(store);
        ASSERT_TRUE(after == oldStore || after == newStore)
            << "a store file of " << after.size() << " bytes, neither old nor new";
        if (ranToItsEnd) {
            ++finished;
            EXPECT_EQ(after, newStore);
        } else {
            ++kills;
            if (after == newStore)
                ++afterReplacing;
            else if (!test::temporaryFilesOf(store).empty())
                ++whileWriting;
            else
                ++whileReading;
        }

        // The next import succeeds and leaves nothing behind.
        run = test::runProgram({test::qzconvPath(), "import", "--set", "tourbook", small, store}, 60);
        ASSERT_TRUE(run.exited && run.status == 0) << run.err;
        EXPECT_EQ(run.err, "");
        ASSERT_EQ(readBytes(store), oldStore);
        ASSERT_EQ(test::filesIn(dir.path()),
                  (std::set<std::string>{"big.csv", "small.csv", "TourBookManager.dat"}));
    }
    std::cout << "import of " << records << " records in " << duration << " s; " << kills
              << " kills survived (" << whileReading << " while reading, " << whileWriting
              << " while writing the temporary file, " << afterReplacing
              << " after the replacement), " << finished << " of " << attempts
              << " runs ended before their kill\n";
    ::testing::Test::RecordProperty("killsSurvived", kills);
    EXPECT_GE(kills, 50);
    EXPECT_GT(whileReading, 0);
    EXPECT_GT(whileWriting, 0);
}

}  // namespace
}  // namespace qz
