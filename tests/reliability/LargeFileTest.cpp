// Large files, through qzconv as a child process: the import's peak memory
// is bounded by its input (at most twice the text file's size plus 16 MiB,
// measured as the peak resident memory of the process) for the inputs that
// would make a careless reader keep far more, millions of fields in one line
// and one very long line; and a file past 2 GiB, which 32-bit Linux handles
// only with 64-bit file offsets, is replaced like any other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "reliability/Device.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::TempDir;

TEST(MemoryBound, AnImportKeepsAtMostTwiceItsTextFilePlusSixteenMebibytes)
{
#ifdef QZ_WITH_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory, red zones and quarantine are no "
                    "measure of the program's own";
#endif
    // A line of `unit` `repeats` times, then `end`. Written piece by piece:
    // the test's own memory, which the forked child starts with, stays small.
    struct Case {
        const char* what;
        std::string unit;
        std::size_t repeats;
        std::string end;
        const char* dataSet;
        int status;
    };
    const Case cases[] = {
        {"ten million tabs", "\t", 10'000'000, "\n", "tourbook", 0},
        {"one field of 50 MB", "x", 50'000'000, "\r\n", "addressbook", 1},
        {"a 50 MB line of ten million fields", "12.5\t", 10'000'000, "\n", "addressbook", 0},
    };
    TempDir dir;
    const std::string text = (dir / "text.csv").string();
    const std::string store = (dir / "store.dat").string();

    long long allowance = 0;
#ifdef QZCONV_EMULATED
    // Under qemu-user the emulator's own code cache and tables count in the
    // process's peak as well: the peak of an import of an empty file is
    // allowed on top.
    test::writeBytes(text, "");
    auto empty = test::runProgram({test::qzconvPath(), "import", "--set", "tourbook", text, store}, 120);
    ASSERT_TRUE(empty.exited && empty.status == 0) << empty.err;
    allowance = static_cast<long long>(empty.peakKilobytes) * 1024;
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(text, std::ios::binary | std::ios::trunc);
            const std::size_t perBlock = 65536 / c.unit.size();
            std::string block;
            for (std::size_t i = 0; i < perBlock; ++i)
                block += c.unit;
            for (std::size_t left = c.repeats; left > 0;) {
                std::size_t units = left < perBlock ? left : perBlock;
                out.write(block.data(), static_cast<std::streamsize>(units * c.unit.size()));
                left -= units;
            }
            out << c.end;
            ASSERT_TRUE(out.good());
        }
        const long long size = static_cast<long long>(std::filesystem::file_size(text));
        auto run = test::runProgram({test::qzconvPath(), "import", "--set", c.dataSet, text, store}, 120);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, c.status) << run.err;
        const long long bound = 2 * size + 16 * 1024 * 1024 + allowance;
        const long long peak = static_cast<long long>(run.peakKilobytes) * 1024;
        EXPECT_LE(peak, bound) << "peak " << peak / 1'000'000 << " MB for " << size
                               << " bytes";
        std::cout << "  " << c.what << ": peak " << peak / 1'000'000 << " MB of at most "
                  << bound / 1'000'000 << " MB, " << run.seconds << " s\n";
    }
}

TEST(LargeFile, AnExportOverATextFilePastTwoGibibytesLeavesOnlyTheExport)
{
    TempDir dir;
    const std::string text = (dir / "text.csv").string();
    const std::string store = (dir / "store.dat").string();
    test::writeBytes(text, "Name\tD\t\t\t\t\t48,1\t11,5\t\t\n");
    auto run = test::runProgram({test::qzconvPath(), "import", "--set", "addressbook", text, store}, 120);
    ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    run = test::runProgram({test::qzconvPath(), "export", store, text}, 120);
    ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    const std::string exported = test::readBytes(text);

    // A sparse file of 3 GiB takes no room on the disk.
    std::filesystem::resize_file(text, 3ull << 30);
    run = test::runProgram({test::qzconvPath(), "export", store, text}, 120);
    ASSERT_TRUE(run.exited) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::filesystem::file_size(text), exported.size());
}

}  // namespace
}  // namespace qz
