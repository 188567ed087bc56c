// Large files, through qzconv as a child process: the import streams, so
// its peak memory (the peak resident memory of the process) is 16 MiB and
// its longest line (held as UTF-16, two bytes a character; a line longer
// than 1 MiB is refused as soon as it is seen) whatever the shape of the
// text: a million short lines, one tour of a million stops, millions of
// fields in one line, one very long line; a text from a pipe, which is kept
// as it is read, adds its size up to 64 MiB, and nothing beyond (the rest
// goes into a file). And a file past 2 GiB, which
// 32-bit Linux handles only with 64-bit file offsets, is replaced like any
// other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "reliability/Device.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::TempDir;

TEST(MemoryBound, AnImportKeepsSixteenMebibytesAndItsLongestLine)
{
#ifdef QZ_WITH_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory, red zones and quarantine are no "
                    "measure of the program's own";
#endif
    // `lines` lines of `unit` `repeats` times, each followed by `end`, after
    // `first`. Written piece by piece: the test's own memory, which the
    // forked child starts with, stays small.
    struct Case {
        const char* what;
        std::string first;
        std::string unit;
        std::size_t repeats;
        std::string end;
        std::size_t lines;
        const char* dataSet;
        int status;
        bool pipe;  // read from a pipe, not from the file
    };
    const std::string stop = "\"Stop\"\t\"Street 1\"\t\"\"\t\"\"\t\"\"\t\"\"\t48,1\t11,5\t\"\"\t\"\"";
    const Case cases[] = {
        {"ten million tabs", "", "\t", 10'000'000, "\n", 1, "tourbook", 1, false},
        {"one field of 50 MB", "", "x", 50'000'000, "\r\n", 1, "addressbook", 1, false},
        {"a 50 MB line of ten million fields", "", "12.5\t", 10'000'000, "\n", 1, "addressbook", 1, false},
        {"a million one-character lines", "", "x", 1, "\n", 1'000'000, "tourbook", 0, false},
        {"one tour of a million stops", "\"Tour\"\r\n", stop, 1, "\r\n", 1'000'000, "tourbook", 0, false},
        {"a million one-character lines from a pipe", "", "x", 1, "\n", 1'000'000, "tourbook", 0, true},
        {"a tour of 1.6 million stops, 100 MB from a pipe", "\"Tour\"\r\n", stop, 1, "\r\n", 1'600'000,
         "tourbook", 0, true},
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
    auto empty = test::runProgram(
        {test::qzconvPath(), "import", "--set", "tourbook", "--allow-empty", text, store}, 120);
    ASSERT_TRUE(empty.exited && empty.status == 0) << empty.err;
    allowance = static_cast<long long>(empty.peakKilobytes) * 1024;
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t longestLine = 0;
        {
            std::ofstream out(text, std::ios::binary | std::ios::trunc);
            out << c.first;
            longestLine = c.first.size();
            const std::size_t perBlock = 65536 / c.unit.size();
            std::string block;
            for (std::size_t i = 0; i < perBlock; ++i)
                block += c.unit;
            for (std::size_t line = 0; line < c.lines; ++line) {
                for (std::size_t left = c.repeats; left > 0;) {
                    std::size_t units = left < perBlock ? left : perBlock;
                    out.write(block.data(), static_cast<std::streamsize>(units * c.unit.size()));
                    left -= units;
                }
                out << c.end;
            }
            longestLine = std::min(std::max(longestLine, c.repeats * c.unit.size()),
                                   std::size_t(1) << 20);
            ASSERT_TRUE(out.good());
        }
        const long long size = static_cast<long long>(std::filesystem::file_size(text));
        std::vector<std::string> command{test::qzconvPath(), "import", "--set", c.dataSet, text, store};
        if (c.pipe) {
            std::string line = "cat '" + text + "' | '" + test::qzconvPath() + "' import --set " +
                               c.dataSet + " - '" + store + "'";
            command = {"/bin/sh", "-c", line};
        }
        std::filesystem::remove(store);
        auto run = test::runProgram(command, 120);
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, c.status) << run.err;
        const long long bound = (c.pipe ? std::min(size, 64ll << 20) : 0) + 16 * 1024 * 1024 +
                                2 * static_cast<long long>(longestLine) + allowance;
        const long long peak = static_cast<long long>(run.peakKilobytes) * 1024;
        EXPECT_LE(peak, bound) << "peak " << peak / 1'000'000 << " MB for " << size
                               << " bytes";
        std::cout << "  " << c.what << ": peak " << peak / 1'000'000 << " MB of at most "
                  << bound / 1'000'000 << " MB, " << run.seconds << " s\n";
    }
}

// diff holds the records of both sides: at most 150 bytes a record besides
// its texts (here so short that they take no memory of their own), on top
// of what a diff of one record takes.
TEST(MemoryBound, DiffKeepsARecordInAHundredAndFiftyBytesBesidesItsTexts)
{
#ifdef QZ_WITH_ASAN
    GTEST_SKIP() << "AddressSanitizer's memory is no measure of the program's own";
#endif
    TempDir dir;
    const std::string text = (dir / "text.csv").string();
    const std::string store = (dir / "store.dat").string();
    auto diffPeak = [&](std::size_t records) -> long long {
        {
            std::ofstream out(text, std::ios::binary | std::ios::trunc);
            for (std::size_t i = 0; i < records; ++i)
                out << "\"N" << i % 100000 << "\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.1\t11.5\t\"\"\t\"\"\r\n";
        }
        auto run = test::runProgram(
            {test::qzconvPath(), "import", "--set", "addressbook", text, store}, 120);
        EXPECT_TRUE(run.exited && run.status == 0) << run.err;
        // One record changed in the middle.
        {
            std::fstream out(text, std::ios::binary | std::ios::in | std::ios::out);
            out.seekp(static_cast<std::streamoff>(std::filesystem::file_size(text) / 2));
            out << 'X';
        }
        run = test::runProgram({test::qzconvPath(), "diff", "--quiet", store, text}, 120);
        EXPECT_TRUE(run.exited && run.status == 1) << run.err;
        return static_cast<long long>(run.peakKilobytes) * 1024;
    };
    const long long one = diffPeak(1);
    constexpr std::size_t records = 300'000;
    const long long many = diffPeak(records);
    const long long perRecord = (many - one) / static_cast<long long>(2 * records);
    std::cout << "  diff: " << perRecord << " bytes a record (" << many / 1'000'000 << " MB for "
              << records << " records on each side)\n";
    EXPECT_LE(perRecord, 150);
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
