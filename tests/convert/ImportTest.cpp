#include "convert/Import.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "convert/Export.h"
#include "platform/FileFailure.h"
#include "platform/Text.h"
#include "store/StoreWriter.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::FaultyFileSystem;
using test::MessageRecorder;
using test::readBytes;
using test::TempDir;
using test::toHex;
using test::writeBytes;
using Field = DestinationRecord::TextField;

const std::string headOnly =
    "FF FE FF 08 56 00 30 00 30 00 31 00 2E 00 30 00 30 00 30 00 00 00 00 00";

// The texts of a record in TextField order.
std::vector<std::u16string> textsOf(const DestinationRecord& record)
{
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < DestinationRecord::textFieldCount; ++i)
        texts.emplace_back(record.text(static_cast<Field>(i)));
    return texts;
}

std::set<std::string> filesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string storeBytes(RecordList& records, StoreKind kind)
{
    MemorySink sink;
    BufferedWriter stream(sink);
    if (kind == StoreKind::tourBookRecords)
        writeTourBookStore(records, stream);
    else
        writeAddressStore(records, stream);
    stream.flush();
    return sink.bytes();
}

TEST(ImportLines, EachLineBecomesADestinationOrATourHeader)
{
    struct Case {
        std::string line;
        bool isTourHeader;
        std::vector<std::u16string> texts;  // name, c1, c2, c3, c5, text0, text1, c4
        double coordinate1, coordinate2;
    };
    const std::vector<std::u16string> onlyName{u"n", u"", u"", u"", u"", u"", u"", u""};
    const std::vector<std::u16string> noName(8, u"");
    const std::vector<std::u16string> full{u"n", u"c1", u"c2", u"c3", u"c5", u"t0", u"t1", u"c4"};
    const Case cases[] = {
        {"\"n\"", true, onlyName, 0, 0},
        // Nine fields: a tour header whatever else the line holds.
        {"\"n\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t2,5\t\"t0\"", true, onlyName, 0, 0},
        // Ten fields: column 4 is component5, column 5 component4.
        {"\"n\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t-2,25\t\"t0\"\t\"t1\"", false, full, 1.5, -2.25},
        // Eleven fields: the eleventh is ignored.
        {"\"n\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t-2,25\t\"t0\"\t\"t1\"\t\"more\"", false, full,
         1.5, -2.25},
        // An empty field 1 makes a tour header of a full line.
        {"\"n\"\t\"\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t2,5\t\"t0\"\t\"t1\"", true, onlyName, 0, 0},
        // A tour header that a spreadsheet padded with tabs stays one.
        {"\"n\"\t\t\t\t\t\t\t\t\t", true, onlyName, 0, 0},
        // A spreadsheet writes empty last cells without quotes; the line ends
        // with a tab and still has its ten fields.
        {"\"n\"\t\"D\"\t\t\t\t\t\"48,160000\"\t\"11,580000\"\t\t", false,
         {u"n", u"D", u"", u"", u"", u"", u"", u""}, 48.16, 11.58},
        {"   ", true, noName, 0, 0},
        {"\t\t", true, noName, 0, 0},
        // Blanks outside the quotes go, blanks and quotes inside stay.
        {" \"\" a \"\" \t\"c\"\"1\"\t\t\t\t\t 7 \tx\t\t", false,
         {u"\" a \"", u"c\"\"1", u"", u"", u"", u"", u"", u""}, 7, 0},
    };
    TempDir dir;
    std::string file;
    for (const auto& c : cases)
        file += c.line + "\r\n\r\n";  // the empty lines between them are skipped
    writeBytes(dir / "in.csv", file);

    RecordList records;
    records.append();  // left from before: cleared
    MessageRecorder messages;
    ASSERT_TRUE(importExchangeFile((dir / "in.csv").u16string(), decimalComma, records));
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(records[i].isTourHeader(), cases[i].isTourHeader);
        EXPECT_EQ(records[i].flags, cases[i].isTourHeader ? 1u : 0u);
        EXPECT_EQ(textsOf(records[i]), cases[i].texts);
        EXPECT_DOUBLE_EQ(records[i].coordinate1, cases[i].coordinate1);
        EXPECT_DOUBLE_EQ(records[i].coordinate2, cases[i].coordinate2);
        EXPECT_EQ(records[i].stopCount, 0);
    }

    // Text read through a buffer of any size gives the same records.
    MemorySource source(file);
    BufferedReader tiny(source, 3);
    RecordList again;
    ASSERT_TRUE(importExchangeLines(tiny, decimalComma, again));
    EXPECT_EQ(storeBytes(again, StoreKind::tourBookRecords), storeBytes(records, StoreKind::tourBookRecords));
}

TEST(ImportLines, CoordinatesFollowTheDecimalStyle)
{
    struct Case {
        std::string written;
        DecimalStyle style;
        double read;
    };
    const Case cases[] = {
        {"48,137154", decimalComma, 48.137154},
        {"48,137154", decimalPoint, 48.0},  // the number ends at the comma
        {"-11,5", decimalPoint, -11.0},
        {"48.137154", decimalComma, 48.137154},
        {"48.137154", decimalPoint, 48.137154},
        {"\"\"", decimalComma, 0.0},
        {"north", decimalPoint, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written + (c.style == decimalPoint ? " as point" : " as comma"));
        TempDir dir;
        writeBytes(dir / "in.csv",
                   "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + c.written + "\t" + c.written + "\t\"\"\t\"\"\r\n");
        RecordList records;
        ASSERT_TRUE(importExchangeFile((dir / "in.csv").u16string(), c.style, records));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_DOUBLE_EQ(records[0].coordinate1, c.read);
        EXPECT_DOUBLE_EQ(records[0].coordinate2, c.read);
    }
}

TEST(Import, AnEmptyTextFileEmptiesTheDataSet)
{
    for (const std::string& text : {std::string(), std::string("\r\n\n\r\r\n"), std::string("\r")}) {
        for (StoreKind kind : {StoreKind::destinationBodies, StoreKind::tourBookRecords}) {
            TempDir dir;
            writeBytes(dir / "in.csv", text);
            writeBytes(dir / "Store.dat", "the old store file");
            RecordList records;
            MessageRecorder messages;
            EXPECT_TRUE(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                          kind, decimalComma, records));
            EXPECT_EQ(toHex(readBytes(dir / "Store.dat")), headOnly);
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_TRUE(records.empty());
        }
    }
}

TEST(Import, AMissingTextFileLeavesTheStoreFileAlone)
{
    TempDir dir;
    writeBytes(dir / "Store.dat", "the old store file");
    auto textPath = (dir / "missing.csv").u16string();
    RecordList records;
    records.append();
    MessageRecorder messages;
    EXPECT_FALSE(importToStoreFile(textPath, (dir / "Store.dat").u16string(), StoreKind::tourBookRecords,
                                   decimalComma, records));
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{textPath + u" was not found."});
    EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
}

TEST(Import, ATextTooLongForTheStoreRefusesTheWholeFile)
{
    const std::string longest(255, 'x');
    const std::string tooLong(256, 'y');
    const std::string good = "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\n";
    struct Case {
        std::string lastLine;
        bool refused;
    };
    const Case cases[] = {
        {"\"" + tooLong + "\"", true},                                          // a tour's name
        {"\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"" + tooLong + "\"", true},  // text1
        {"\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"" + tooLong + "\"\t1\t2\t\"\"\t\"\"", true},  // component4
        {"\"" + longest + "\"\t\"" + longest + "\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"" + longest + "\"",
         false},
        // Fields that are not stored as texts may be as long as they like.
        {"\"n\"\t\"\"\t\"" + tooLong + "\"", false},
        {"\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1" + tooLong + "\t2\t\"\"\t\"\"\t\"" + tooLong + "\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastLine.substr(0, 40));
        TempDir dir;
        // Lines are counted as read, the empty second line too.
        writeBytes(dir / "in.csv", good + "\r\n" + c.lastLine + "\r\n" + good);
        writeBytes(dir / "Store.dat", "the old store file");
        RecordList records;
        MessageRecorder messages;
        bool replaced = importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                          StoreKind::destinationBodies, decimalComma, records);
        EXPECT_TRUE(records.empty());
        if (c.refused) {
            EXPECT_FALSE(replaced);
            EXPECT_EQ(messages.texts(),
                      std::vector<std::u16string>{
                          u"Line 3: a text is longer than 255 characters; nothing was written."});
            EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
        } else {
            EXPECT_TRUE(replaced);
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_NE(readBytes(dir / "Store.dat"), "the old store file");
        }
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"Store.dat", "in.csv"}));
    }
}

TEST(Import, AFailureWhileReadingIsRaisedWithTheListEmptyAndTheStoreFileAlone)
{
    TempDir dir;
    std::string line = "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n";
    std::string file;
    while (file.size() < 3 * BufferedReader::defaultCapacity)
        file += line;
    writeBytes(dir / "in.csv", file);
    writeBytes(dir / "Store.dat", "the old store file");
    RecordList records;
    MessageRecorder messages;
    FaultyFileSystem faults(FaultyFileSystem::Operation::read, 2);
    EXPECT_THROW(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                   StoreKind::destinationBodies, decimalComma, records),
                 FileError);
    EXPECT_TRUE(faults.struck());
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");

    // importExchangeFile on its own leaves no half-read list behind either.
    FaultyFileSystem again(FaultyFileSystem::Operation::read, 3);
    EXPECT_THROW(importExchangeFile((dir / "in.csv").u16string(), decimalComma, records), FileError);
    EXPECT_TRUE(records.empty());
}

TEST(Import, AFailedStoreWriteLeavesTheOldStoreFileAndAnEmptyList)
{
    TempDir dir;
    writeBytes(dir / "in.csv", "\"Tour\"\r\n\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n");
    writeBytes(dir / "Store.dat", "the old store file");
    RecordList records;
    MessageRecorder messages;
    FaultyFileSystem faults(FaultyFileSystem::Operation::write, 1);
    EXPECT_FALSE(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                   StoreKind::tourBookRecords, decimalComma, records));
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Error Writing File"});
    EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"Store.dat", "in.csv"}));
}

TEST(Import, TheTextFileIsReadAndTheStoreWrittenInLargePieces)
{
    TempDir dir;
    std::string line = "\"a name\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1,5\t2,5\t\"\"\t\"\"\r\n";
    std::string file;
    while (file.size() < 1000000)
        file += line;
    writeBytes(dir / "in.csv", file);
    RecordList records;
    {
        FaultyFileSystem reads(FaultyFileSystem::Operation::read, INT_MAX);
        ASSERT_TRUE(importExchangeFile((dir / "in.csv").u16string(), decimalComma, records));
        EXPECT_LE(reads.calls(), static_cast<int>(file.size() / BufferedReader::defaultCapacity) + 2);
    }
    std::size_t count = records.size();
    FaultyFileSystem writes(FaultyFileSystem::Operation::write, INT_MAX);
    ASSERT_TRUE(writeAddressFile((dir / "Store.dat").u16string(), records));
    EXPECT_LE(writes.calls(),
              static_cast<int>(readBytes(dir / "Store.dat").size() / BufferedWriter::defaultCapacity) + 2);
    EXPECT_EQ(count, file.size() / line.size());
}

TEST(ImportCommand, EachDataSetWritesItsOwnStoreFileFromItsOwnTextFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the device paths name folders at the root of the current drive";
#endif
#ifdef _WIN32
    GTEST_SKIP() << "device paths are rooted on the current drive, not the current folder";
#endif
    const std::string text = "\"s\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1,5\t2,5\t\"\"\t\"\"\r\n"
                             "\"Tour\"\r\n"
                             "\"t\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t-1\t-2\t\"x\"\t\"y\"\r\n";
    for (const DataSetInfo& info : dataSets) {
        SCOPED_TRACE(toUtf8(info.label));
        TempDir device(true);
        std::filesystem::create_directories("sdmmc disk");
        std::filesystem::create_directories("ResidentFlash/Navigation");
        auto host = [](std::u16string_view devicePath) {
            std::u16string path = u"." + std::u16string(devicePath);
            for (char16_t& c : path)
                if (c == u'\\')
                    c = u'/';
            return std::filesystem::path(path);
        };
        writeBytes(host(info.exchangePath), text);

        RecordList expected;
        ASSERT_TRUE(importExchangeFile(info.exchangePath, decimalComma, expected));
        ASSERT_EQ(expected.size(), 3u);
        const std::string bytes = storeBytes(expected, info.kind);

        RecordList records;
        MessageRecorder messages;
        importCommand(info.dataSet, decimalComma, records);
        EXPECT_TRUE(records.empty());
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(readBytes(host(info.storePath)), bytes);
        // A second import of the same file gives the same store file.
        importCommand(info.dataSet, decimalComma, records);
        EXPECT_EQ(readBytes(host(info.storePath)), bytes);
        EXPECT_EQ(filesIn("ResidentFlash/Navigation").size(), 1u);
    }
}

// Records whose texts survive a text file: within U+00FF, without tabs or
// line ends, a non-empty component1, whole degrees between -45 and 45.
void fillForRoundTrip(RecordList& records)
{
    auto destination = [&](std::u16string_view name, std::u16string_view component1, double c1, double c2) {
        DestinationRecord& record = records.append();
        record.setTexts({name, component1, u"Stra\u00DFe 1", u"", u"\u00FF5", u"\"quoted\"", u" blank ",
                         u"c4"});
        record.coordinate1 = c1;
        record.coordinate2 = c2;
    };
    auto header = [&](std::u16string_view name) {
        DestinationRecord& record = records.append();
        record.setText(DestinationRecord::name, name);
        record.flags = DestinationRecord::isTourHeaderFlag;
    };
    destination(u"before any tour", u"1", 45, -45);
    header(u"M\u00FCnchen \"tour\"");
    destination(u"", u"only component1", 0, 0);
    destination(u"\"", u"x\"", -1, 13);
    header(u"");
    header(u" spaced ");
    destination(std::u16string(255, u'n'), std::u16string(255, u'c'), 44, -44);
}

TEST(RoundTrip, ExportThenImportGivesTheSameStoreFile)
{
    for (StoreKind kind : {StoreKind::destinationBodies, StoreKind::tourBookRecords}) {
        for (DecimalStyle style : {decimalPoint, decimalComma}) {
            SCOPED_TRACE((kind == StoreKind::tourBookRecords ? "tour book, " : "address file, ") +
                         std::string(style == decimalPoint ? "point" : "comma"));
            TempDir dir;
            auto original = (dir / "Original.dat").u16string();
            auto text = (dir / "Exported.csv").u16string();
            auto copy = (dir / "Copy.dat").u16string();
            RecordList records;
            fillForRoundTrip(records);
            MessageRecorder messages;
            ASSERT_TRUE(kind == StoreKind::tourBookRecords ? writeTourBookFile(original, records)
                                                           : writeAddressFile(original, records));
            exportStoreFile(original, text, style);
            ASSERT_TRUE(importToStoreFile(text, copy, kind, style, records));
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_EQ(toHex(readBytes(dir / "Copy.dat")), toHex(readBytes(dir / "Original.dat")));
        }
    }
}

}  // namespace
}  // namespace qz
