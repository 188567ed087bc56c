// Hostile input: each case ends in bounded time and memory with the
// program's own behaviour and no crash. The large ones run through qzconv
// as a child process, whose run time and peak resident memory are measured;
// in the sanitizer build that qzconv runs with AddressSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>

#include "convert/Export.h"
#include "convert/Import.h"
#include "convert/StoreBuilder.h"
#include "platform/File.h"
#include "reliability/Device.h"
#include "support/StoreLists.h"
#include "store/StoreWriter.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::MessageRecorder;
using test::readBytes;
using test::StoreBuilder;
using test::TempDir;
using test::writeBytes;

#ifdef QZ_WITH_ASAN
constexpr double memoryFactor = 3;  // the sanitizer's shadow memory and quarantine
#else
constexpr double memoryFactor = 1;
#endif
constexpr long megabyte = 1024;  // in kilobytes, as the peak is measured

// Runs qzconv and checks that it ended by itself within the limits.
test::ProgramRun qzconv(const std::vector<std::string>& arguments, double seconds, long megabytes)
{
    std::vector<std::string> command{test::qzconvPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    test::ProgramRun run = test::runProgram(command, seconds);
    EXPECT_FALSE(run.timedOut) << "still running after " << seconds << " s";
    EXPECT_TRUE(run.exited) << "ended by a signal; " << run.err;
    EXPECT_LT(run.peakKilobytes, static_cast<long>(megabytes * memoryFactor * megabyte))
        << "peak memory " << run.peakKilobytes / megabyte << " MB";
    std::cout << "  qzconv " << arguments[0] << ": " << run.seconds << " s, peak "
              << run.peakKilobytes / megabyte << " MB\n";
    return run;
}

class Hostile : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(Hostile, AHundredMegabyteLineIsRefusedAsTooLong)
{
    {
        // Written a megabyte at a time: a child started from a test that
        // holds 100 MB (the sanitizer's quarantine keeps freed memory) would
        // begin with that much resident.
        std::ofstream out(path("long.csv"), std::ios::binary);
        const std::string piece(1'000'000, 'x');
        out << '"';
        for (int i = 0; i < 100; ++i)
            out << piece;
        out << "\"\r\n\"second\"\r\n";
    }
    writeBytes(path("store.dat"), "old");
    auto run = qzconv({"import", "--set", "tourbook", "--force", path("long.csv"), path("store.dat")},
                      120, 20);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Line 1: the line is longer than 1048576 bytes; it is not a text file of "
                       "this kind; nothing was written.\n");
    EXPECT_EQ(readBytes(path("store.dat")), "old");
    EXPECT_EQ(test::filesIn(dir.path()), (std::set<std::string>{"long.csv", "store.dat"}));
}

// Endless input from a pipe ends at its first NUL or at its first line
// longer than 1 MiB, at once and in flat memory, with the store as it was.
TEST_F(Hostile, EndlessPipesAreRefusedWhereTheyStopBeingText)
{
    struct Case {
        const char* what;
        std::string input;  // the shell's words that give standard input
        std::string err;    // empty: any refused line
        const char* set = "tourbook";
    };
    const std::string nul =
        "Line 1: the text holds a NUL character; it is not a text file of this kind; nothing was written.\n";
    const Case cases[] = {
        {"zeros", "</dev/zero", nul},
        {"zeros after lines", "{ printf 'a\\nb\\n'; cat /dev/zero; } |",
         "Line 3: the text holds a NUL character; it is not a text file of this kind; nothing "
         "was written.\n"},
        {"one endless line", "tr '\\0' x </dev/zero |",
         "Line 1: the line is longer than 1048576 bytes; it is not a text file of this kind; "
         "nothing was written.\n"},
        {"UTF-16 zeros", "{ printf '\\377\\376a\\000'; cat /dev/zero; } |",
         "Line 1: the text holds a NUL character; it is not a text file of this kind; nothing "
         "was written.\n"},
        {"random bytes", "</dev/urandom", ""},
        // Lines of one plain field are no destinations however they are
        // split: the first ends the reading.
        {"yes", "yes |", "Line 1: 1 field; a destination line has 8 to 10.\n", "addressbook"},
        {"numbers", "seq 1 1000000000 |", "Line 1: 1 field; a destination line has 8 to 10.\n",
         "addressbook"},
    };
    writeBytes(path("store.dat"), "old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = c.input + " '" + test::qzconvPath() +
                                 "' import --set " + c.set + " --force - '" + path("store.dat") + "'";
        test::ProgramRun run = test::runProgram({"/bin/sh", "-c", line}, 60);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 1);
        if (c.err.empty())
            EXPECT_TRUE(run.err.starts_with("Line ")) << run.err;
        else
            EXPECT_EQ(run.err, c.err);
        EXPECT_LT(run.peakKilobytes, static_cast<long>(20 * memoryFactor * megabyte));
        EXPECT_EQ(readBytes(path("store.dat")), "old");
    }
}

TEST_F(Hostile, AMillionTabsAreOneTourOrABlankLine)
{
    std::string tabs(1'000'000, '\t');
    tabs += "\r\n";
    writeBytes(path("tabs.csv"), "\"\"" + tabs + tabs);
    auto run = qzconv({"import", "--set", "tourbook", path("tabs.csv"), path("store.dat")}, 60, 200);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(path("store.dat")),
              StoreBuilder().head(1).tourHeader(u"", 0).bytes());
}

// A store file with a good record first, and then `rest`.
std::string afterAGoodRecord(const std::string& rest)
{
    return StoreBuilder()
               .head(2)
               .destination({u"Good", u"Street", u"", u"", u"", u"", 48.5, 11.5, u"", u""})
               .bytes() +
           rest;
}

const std::string goodLine = "\"Good\"\t\"Street\"\t\"\"\t\"\"\t\"\"\t\"\"\t48,500000\t11,500000\t\"\"\t\"\"\r\n";

TEST_F(Hostile, BrokenStoreFilesEndWithTheirMessage)
{
    StoreBuilder countless;
    countless.integer(RecordMarker).integer(3).integer(2147483647);
    for (int i = 0; i < 10000; ++i)
        countless.integer(1).integer(1).string(u"A");
    struct Case {
        const char* what;
        std::string store;
        std::string message;
    };
    const Case cases[] = {
        {"a component count of 2147483647", afterAGoodRecord(countless.bytes()),
         "Unerwartetes DatenFormat\n"},
        {"a string length byte of 255 at the end", afterAGoodRecord(test::hexBytes("FF FE FF FF 41 00 42 00")),
         "Unerwartetes DatenFormat\n"},
        {"a string head as the file's last bytes", afterAGoodRecord(test::hexBytes("FF FE FF FF")),
         "Unerwartetes DatenFormat\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("store.dat"), c.store);
        auto run = qzconv({"export", path("store.dat"), path("text.csv")}, 60, 100);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(readBytes(path("text.csv")), goodLine);
    }
}

TEST_F(Hostile, TwoHundredMegabytesOfRandomBytes)
{
    const std::string random = path("random.dat");
    {
        std::ofstream out(random, std::ios::binary);
        std::mt19937_64 generator(2026);
        std::vector<std::uint64_t> chunk(1 << 17);  // 1 MB
        for (int megabytes = 0; megabytes < 200; ++megabytes) {
            for (auto& word : chunk)
                word = generator();
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
        }
    }
    // As a store file: not one.
    writeBytes(path("text.csv"), "an earlier export\r\n");
    auto run = qzconv({"export", random, path("text.csv")}, 60, 100);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Unerwartetes DatenFormat\n");
    EXPECT_EQ(readBytes(path("text.csv")), "an earlier export\r\n");

    // Behind a good head, the records decode until the first that does not.
    {
        std::fstream file(random, std::ios::binary | std::ios::in | std::ios::out);
        std::string head = StoreBuilder().head(7).bytes();
        file.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    run = qzconv({"export", random, path("text.csv")}, 60, 100);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("Unerwartete")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);

    // As a text file: it begins with a store head now, which qzconv refuses
    // as a text. Without it: lines of random bytes, refused at the first
    // text that a store string cannot hold, or imported.
    writeBytes(path("store.dat"), "old");
    run = qzconv({"import", "--set", "tourbook", "--force", random, path("store.dat")}, 120, 200);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with(" is a store file, not a text file; nothing was written.\n")) << run.err;
    {
        std::fstream file(random, std::ios::binary | std::ios::in | std::ios::out);
        const std::string lines(24, '\n');
        file.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    }
    run = qzconv({"import", "--set", "tourbook", "--force", random, path("store.dat")}, 120, 200);
    if (run.status == 1) {
        EXPECT_TRUE(run.err.starts_with("Line ")) << run.err;
        EXPECT_EQ(readBytes(path("store.dat")), "old");
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
    }
    std::filesystem::remove(random);
}

TEST_F(Hostile, AStoreFileThatIsAFolder)
{
    std::filesystem::create_directory(path("store.dat"));
    writeBytes(path("text.csv"), goodLine);
    auto run = qzconv({"export", path("store.dat"), path("text.csv")}, 30, 100);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Access to " + path("store.dat") + " was denied.\n");
    EXPECT_EQ(readBytes(path("text.csv")), goodLine);

    // Refused before anything is written.
    run = qzconv({"import", "--set", "addressbook", path("text.csv"), path("store.dat")}, 30, 100);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Can't open File: " + path("store.dat") + " is a folder.\n");
    EXPECT_TRUE(std::filesystem::is_directory(path("store.dat")));
    EXPECT_EQ(test::filesIn(dir.path()), (std::set<std::string>{"store.dat", "text.csv"}));
}

// Another program (this one) holds a file open while qzconv runs.
TEST_F(Hostile, AFileHeldOpenByAnotherProcess)
{
    const std::string store = afterAGoodRecord("");
    writeBytes(path("store.dat"), store);
    writeBytes(path("text.csv"), "\"an earlier export\"\r\n");
    {
        File held;
        ASSERT_TRUE(held.open((dir / "store.dat").u16string(), modeRead));
        auto run = qzconv({"import", "--set", "tourbook", path("text.csv"), path("store.dat")}, 30, 100);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "A sharing violation occurred while accessing " + path("store.dat") + ".\n");
        run = qzconv({"export", path("store.dat"), path("text.csv")}, 30, 100);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "A sharing violation occurred while accessing " + path("store.dat") + ".\n");
    }
    EXPECT_EQ(readBytes(path("store.dat")), store);
    EXPECT_EQ(readBytes(path("text.csv")), "\"an earlier export\"\r\n");
    {
        File held;
        ASSERT_TRUE(held.open((dir / "text.csv").u16string(), modeRead));
        auto run = qzconv({"import", "--set", "addressbook", path("text.csv"), path("store.dat")}, 30, 100);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "A sharing violation occurred while accessing " + path("text.csv") + ".\n");
        run = qzconv({"export", path("store.dat"), path("text.csv")}, 30, 100);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Can't open File: " + path("text.csv") + " is in use by another program.\n");
    }
    EXPECT_EQ(readBytes(path("store.dat")), store);
    EXPECT_EQ(readBytes(path("text.csv")), "\"an earlier export\"\r\n");
    EXPECT_EQ(test::filesIn(dir.path()), (std::set<std::string>{"store.dat", "text.csv"}));
}

// Odd bytes in a text file, read by the import, written by the store writer
// and exported again.
TEST_F(Hostile, OddBytesInATextFile)
{
    const std::string fill = "\t\"\"\t\"\"\t\"\"\t\"\"\t";
    const std::string nul(1, '\0');
    const std::string digits400(400, '7');
    struct Case {
        const char* what;
        std::string line;
        bool isTourHeader;
        std::u16string name;
        double coordinate1 = 0, coordinate2 = 0;
        std::size_t records = 1;
    };
    const Case cases[] = {
        {"a byte-order mark is not part of the name", "\xEF\xBB\xBF\"Name\"\t\"c1\"" + fill + "1\t2\t\"\"\t\"\"",
         false, u"Name", 1, 2},
        {"lines ending in CR alone", "\"one\"\r\"two\"\r\"three\"\r", true, u"one", 0, 0, 3},
        {"400 digits", "\"n\"\t\"c1\"" + fill + std::string(400, '0') + "12,5\t0," + digits400 +
         "\t\"\"\t\"\"", false, u"n", 12.5, 7.0 / 9.0},
        {"400 digits after the point, and a tiny exponent", "\"n\"\t\"c1\"" + fill + "0," + std::string(399, '0') +
         "1\t-1e-999\t\"\"\t\"\"", false, u"n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("text.csv"), c.line + "\r\n \t \t\r\n");  // the blank line is skipped
        RecordList records;
        MessageRecorder messages;
        ASSERT_TRUE(show(importExchangeFile((dir / "text.csv").u16string(), DecimalStyle::comma, records)));
        EXPECT_TRUE(messages.messages.empty());
        ASSERT_EQ(records.size(), c.records);
        EXPECT_EQ(records[0].isTourHeader(), c.isTourHeader);
        EXPECT_EQ(records[0].text(DestinationRecord::name), c.name);
        EXPECT_EQ(records[0].coordinate1, c.coordinate1);
        EXPECT_EQ(records[0].coordinate2, c.coordinate2);

        // Written and exported again, whatever the numbers became.
        ASSERT_TRUE(show(writeAddressFile((dir / "store.dat").u16string(), records)));
        show(exportStoreFile((dir / "store.dat").u16string(), (dir / "again.csv").u16string(), DecimalStyle::comma));
        EXPECT_TRUE(messages.messages.empty());
        std::string again = readBytes(path("again.csv"));
        EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), static_cast<std::ptrdiff_t>(c.records));
    }

    // A NUL anywhere refuses the file: a binary file, or UTF-16 without a mark.
    for (const std::string& line : {"\"a\"" + nul + "\t\"c1\"" + fill + "1\t2\t\"\"\t\"\"",
                                    "\"n\"\t\"c1\"" + fill + "1" + nul + "5\t2\t\"\"\t\"\"", nul}) {
        writeBytes(path("text.csv"), "\"Tour\"\r\n" + line + "\r\n");
        RecordList records;
        MessageRecorder messages;
        EXPECT_FALSE(show(importExchangeFile((dir / "text.csv").u16string(), DecimalStyle::comma, records)));
        EXPECT_EQ(messages.texts(), std::vector<std::u16string>{
                                        u"Line 2: the text holds a NUL character; it is not a text file "
                                        u"of this kind; nothing was written."});
        EXPECT_TRUE(records.empty());
    }

    // Numbers beyond the doubles, or not numbers at all, refuse the file.
    for (const std::string& number : {std::string("1e999"), std::string("-nan"), digits400}) {
        SCOPED_TRACE(number);
        writeBytes(path("text.csv"), "\"n\"\t\"c1\"" + fill + number + "\t0\t\"\"\t\"\"\r\n");
        RecordList records;
        MessageRecorder messages;
        EXPECT_FALSE(show(importExchangeFile((dir / "text.csv").u16string(), DecimalStyle::comma, records)));
        std::u16string shown(number.begin(), number.begin() + std::min<std::size_t>(number.size(), 40));
        if (number.size() > 40)
            shown += u"...";
        EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Line 1: \"" + shown +
                                                               u"\" is not a coordinate; nothing was written."});
        EXPECT_TRUE(records.empty());
    }
}

// A text that another program changes between the import's two passes (it
// does not lock the file, as `dd conv=notrunc` does not): the import stops,
// naming the file, and the store file stays as it was. Left alone, the same
// text imports.
TEST(ChangedInput, ATextChangedBetweenTheImportsPassesIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    auto rewriteAt = [](const std::filesystem::path& file, double where, const std::string& bytes) {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(std::filesystem::file_size(file) * where));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const Case cases[] = {
        {"left alone", nullptr},
        {"a record rewritten in place, same length",
         [&](const std::filesystem::path& f) { rewriteAt(f, 0.5, "\"changed\""); }},
        {"its last bytes rewritten", [&](const std::filesystem::path& f) { rewriteAt(f, 0.999, "0"); }},
        {"grown by a record",
         [](const std::filesystem::path& f) {
             std::ofstream(f, std::ios::app | std::ios::binary)
                 << "\"new\"\t\"\"\t\"\"\t\"\"\t\"\"\t1.0\t2.0\t\"\"\t\"\"\r\n";
         }},
        {"cut off", [](const std::filesystem::path& f) {
             std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto text = dir / "AddressBook.csv";
        const auto store = dir / "Favorites.dat";
        writeBytes(text, test::realisticText(DataSet::AddressBook, 20, DecimalStyle::comma, 3));
        RecordList records;
        ASSERT_TRUE(show(importToStoreFile(text.u16string(), store.u16string(),
                                           StoreKind::destinationBodies, DecimalStyle::comma,
                                           records)));
        const std::string oldStore = readBytes(store);
        writeBytes(text, test::realisticText(DataSet::AddressBook, 5000, DecimalStyle::comma, 4));
        MessageRecorder messages;
        {
            // The second seek of the text file is its rewind for the second pass.
            test::FaultyFileSystem pausing(test::FaultyFileSystem::Operation::seek, 2, [&] {
                if (c.change)
                    c.change(text);
            });
            try {
                show(importToStoreFile(text.u16string(), store.u16string(),
                                       StoreKind::destinationBodies, DecimalStyle::comma, records));
            } catch (...) {
                reportFailure();
            }
            EXPECT_TRUE(pausing.struck());
        }
        if (!c.change) {
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_NE(readBytes(store), oldStore);
        } else {
            EXPECT_EQ(messages.messages,
                      (std::vector<test::Message>{
                          {text.u16string() + u" changed while it was read; nothing was written.",
                           MessageKind::error}}));
            EXPECT_EQ(readBytes(store), oldStore);
        }
        EXPECT_EQ(test::filesIn(dir.path()),
                  (std::set<std::string>{"AddressBook.csv", "Favorites.dat"}));
    }
}

}  // namespace
}  // namespace qz
