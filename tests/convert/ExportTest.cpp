#include "convert/Export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/StoreBuilder.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::Destination;
using test::hexBytes;
using test::MessageRecorder;
using test::readBytes;
using test::StoreBuilder;
using test::TempDir;
using test::writeBytes;

const std::u16string unexpectedFormat = u"Unerwartetes DatenFormat";
const std::u16string unexpectedType = u"Unerwarteter DatenTyp";
using Messages = std::vector<std::u16string>;

// Each test works in a fresh current folder holding store.dat and text.csv.
class Export : public ::testing::Test {
protected:
    struct Outcome {
        std::string text;
        Messages messages;
    };

    // Exports `store` (nothing at all when it is the empty string) into
    // text.csv and gives what the text file and the messages hold.
    Outcome run(const std::string& store, DecimalStyle style = decimalComma)
    {
        writeBytes("store.dat", store);
        MessageRecorder recorder;
        exportStoreFile(u"store.dat", u"text.csv", style);
        std::string text = std::filesystem::exists("text.csv") ? readBytes("text.csv") : "<none>";
        return {text, recorder.texts()};
    }
    // The same with the head in front of `records`.
    Outcome runRecords(const std::string& records, DecimalStyle style = decimalComma)
    {
        return run(StoreBuilder().head(1).bytes() + records, style);
    }

    TempDir folder{true};
};

// A destination line with the given first column and everything else empty.
std::string emptyLine(const std::string& name, const char* pair = "0,000000\t0,000000")
{
    return "\"" + name + "\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + pair + "\t\"\"\t\"\"\r\n";
}

struct RecordCase {
    const char* what;
    std::string records;  // after the head
    DecimalStyle style;
    std::string text;
    Messages messages;
};

std::string bytesOf(StoreBuilder& builder)
{
    return builder.bytes();
}

TEST_F(Export, WorkedExamples)
{
    const Destination named{u"Home", u"Main St 1", u"12345", u"Town", u"", u"", 50, 180, u"t0", u"t1"};
    const std::string namedLine =
        "\"Home\"\t\"Main St 1\"\t\"12345\"\t\"Town\"\t\"\"\t\"\"\t50,000000\t180,000002\t\"t0\"\t\"t1\"\r\n";
    const RecordCase cases[] = {
        {"a tour header named A with two stops",
         hexBytes("CB 10 00 00 FF FE FF 01 41 00 01 00 00 00 02 00 00 00"), decimalComma,
         "\"A\"\r\n", {}},
        {"a destination, 50 and 180 degrees, comma", bytesOf(StoreBuilder().destination(named)),
         decimalComma, namedLine, {}},
        {"a destination, 50 and 180 degrees, point", bytesOf(StoreBuilder().destination(named)),
         decimalPoint,
         "\"Home\"\t\"Main St 1\"\t\"12345\"\t\"Town\"\t\"\"\t\"\"\t50.000000\t180.000002\t\"t0\"\t\"t1\"\r\n",
         {}},
        {"an unnamed destination begins with 4299 and 3",
         bytesOf(StoreBuilder().destination({.component1 = u"Street", .latitude = -8.25})),
         decimalComma, "\"\"\t\"Street\"\t\"\"\t\"\"\t\"\"\t\"\"\t-8,250000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"an unnamed destination with component5 (4299 and 5): column 4 filled, column 5 empty",
         bytesOf(StoreBuilder().destination({.component5 = u"five"})), decimalComma,
         "\"\"\t\"\"\t\"\"\t\"\"\t\"five\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"component4 goes to column 5",
         bytesOf(StoreBuilder().destination({.component4 = u"four"})), decimalComma,
         "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"four\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"a named tour stop and an unnamed one; the export goes on after them",
         bytesOf(StoreBuilder()
                     .tourStop({.name = u"Stop", .component1 = u"c"})
                     .tourStop({.text1 = u"x"})
                     .tourHeader(u"B", 0)),
         decimalComma,
         "\"Stop\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n"
         "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"x\"\r\n\"B\"\r\n",
         {}},
        {"a tour header with an empty name; its stop count is not written",
         bytesOf(StoreBuilder().tourHeader(u"", 3)), decimalComma, "\"\"\r\n", {}},
        {"a negative integer in a tour header's name place",
         bytesOf(StoreBuilder().integer(4299).integer(-5).integer(1).integer(0)), decimalComma,
         "\"\"\r\n", {}},
        {"a negative component count reads no groups",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(-2).real(0).real(0)
                     .integer(0).string(u"t0").integer(1).string(u"t1").integer(1)),
         decimalComma, "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"t0\"\t\"t1\"\r\n", {}},
        {"further text pairs are dropped; the first pair's tag is not examined",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(0).real(0).real(0)
                     .integer(9).string(u"t0").integer(7).string(u"drop").integer(0)
                     .string(u"drop too").integer(1).string(u"t1").integer(1)),
         decimalComma, "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"t0\"\t\"t1\"\r\n", {}},
        {"a tag that comes twice keeps the later text",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(2)
                     .integer(2).integer(0).string(u"first").integer(2).integer(0).string(u"second")
                     .real(0).real(0).integer(0).string(u"").integer(1).string(u"").integer(1)),
         decimalComma, "\"\"\t\"\"\t\"second\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"texts are not carried over from the record before",
         bytesOf(StoreBuilder().destination(named).destination({})), decimalComma,
         namedLine + emptyLine(""), {}},
        {"tag 1 with qualifier 0 after a good record",
         bytesOf(StoreBuilder().destination(named).integer(4299).integer(3).integer(1)
                     .integer(1).integer(0).string(u"x")),
         decimalComma, namedLine, {u"Unerwarteter DatenTyp 1,0"}},
        {"tag 6", bytesOf(StoreBuilder().integer(4299).integer(3).integer(1).integer(6).integer(0)),
         decimalComma, "", {u"Unerwarteter DatenTyp 6,0"}},
        {"tag 2 with qualifier 1",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(1).integer(2).integer(1)),
         decimalComma, "", {u"Unerwarteter DatenTyp 2,1"}},
        {"negative tag and qualifier",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(3).integer(-1).integer(-7)),
         decimalComma, "", {u"Unerwarteter DatenTyp -1,-7"}},
        {"a record that begins with an integer other than 4299",
         bytesOf(StoreBuilder().destination(named).integer(4300).integer(3)), decimalComma,
         namedLine, {unexpectedType}},
        {"the marker after a name is not 4299",
         bytesOf(StoreBuilder().string(u"N").integer(3).integer(3)), decimalComma, "",
         {unexpectedType}},
        {"an unnamed tour stop with another integer in the marker's place",
         bytesOf(StoreBuilder().integer(4299).integer(0).integer(17).integer(3)), decimalComma,
         "", {unexpectedType}},
        {"an integer where a component's text must stand",
         bytesOf(StoreBuilder().destination(named).integer(4299).integer(3).integer(1)
                     .integer(2).integer(0).integer(77)),
         decimalComma, namedLine, {unexpectedFormat}},
        {"an integer where text0 must stand",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(0).real(0).real(0).integer(0)
                     .integer(5).integer(1).string(u"").integer(1)),
         decimalComma, "", {unexpectedFormat}},
        {"the records after a bad one are never looked at",
         bytesOf(StoreBuilder().integer(1).destination(named)), decimalComma, "",
         {unexpectedType}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = runRecords(c.records, c.style);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

// Cutting a record anywhere inside it is reported, and the lines of the
// records before it stay.
TEST_F(Export, ARecordCutOffAnywhereIsReportedAfterTheLinesBefore)
{
    const Destination full{u"Name", u"c1", u"c2", u"c3", u"c4", u"c5", 1, 2, u"t0", u"t1"};
    std::string good = StoreBuilder().tourHeader(u"Before", 1).bytes();
    const std::pair<const char*, std::string> records[] = {
        {"named destination", StoreBuilder().destination(full).bytes()},
        {"unnamed destination", StoreBuilder().destination({.component2 = u"x"}).bytes()},
        {"tour header", StoreBuilder().tourHeader(u"Tour", 2).bytes()},
        {"named tour stop", StoreBuilder().tourStop(full).bytes()},
        {"unnamed tour stop", StoreBuilder().tourStop({}).bytes()},
    };
    for (const auto& [what, record] : records) {
        ASSERT_EQ(runRecords(good + record).messages, Messages{}) << what;
        for (std::size_t length = 1; length < record.size(); ++length) {
            SCOPED_TRACE(std::string(what) + " cut to " + std::to_string(length) + " bytes");
            auto outcome = runRecords(good + record.substr(0, length));
            EXPECT_EQ(outcome.text, "\"Before\"\r\n");
            EXPECT_EQ(outcome.messages, Messages{unexpectedFormat});
        }
    }
}

struct HeadCase {
    const char* what;
    std::string store;
    std::string text;  // the text file afterwards; it held "old\r\n" before
    Messages messages;
};

TEST_F(Export, TheTextFileIsOnlyReplacedOnceTheStoreFileHasAGoodHead)
{
    const std::string version = StoreBuilder().string(u"V001.000").bytes();
    const HeadCase cases[] = {
        {"an empty store file is an empty data set", "", "", {}},
        {"a store file of only the head", StoreBuilder().head(0).bytes(), "", {}},
        {"the head count's value is not used", StoreBuilder().head(-99).tourHeader(u"T", 0).bytes(),
         "\"T\"\r\n", {}},
        {"another version", StoreBuilder().string(u"V001.001").integer(0).bytes(), "old\r\n",
         {unexpectedFormat}},
        {"a version in other case", StoreBuilder().string(u"v001.000").integer(0).bytes(),
         "old\r\n", {unexpectedFormat}},
        {"the version without a head count", version, "old\r\n", {unexpectedFormat}},
        {"the version and part of a head count", version + hexBytes("01 00"), "old\r\n",
         {unexpectedFormat}},
        {"three bytes", hexBytes("FF FE FF"), "old\r\n", {unexpectedFormat}},
        {"a version string cut off", version.substr(0, 11), "old\r\n", {unexpectedFormat}},
        {"a file that begins with an integer", StoreBuilder().integer(4299).integer(0).bytes(),
         "old\r\n", {unexpectedFormat}},
        {"a text file, not a store file", "\"A\"\r\n", "old\r\n", {unexpectedFormat}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes("text.csv", "old\r\n");
        auto outcome = run(c.store);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

TEST_F(Export, AMissingStoreFileLeavesTheTextFileAlone)
{
    writeBytes("text.csv", "edited\r\n");
    MessageRecorder recorder;
    exportStoreFile(u"missing.dat", u"text.csv", decimalComma);
    EXPECT_EQ(recorder.texts(), Messages{u"missing.dat was not found."});
    EXPECT_EQ(readBytes("text.csv"), "edited\r\n");

    exportStoreFile(u"no folder/missing.dat", u"new.csv", decimalComma);
    EXPECT_EQ(recorder.texts().back(), u"no folder/missing.dat contains an invalid path.");
    EXPECT_FALSE(std::filesystem::exists("new.csv"));
}

TEST_F(Export, AStoreFileHeldByTheNavigationSoftwareLeavesTheTextFileAlone)
{
    writeBytes("store.dat", StoreBuilder().head(1).tourHeader(u"T", 0).bytes());
    writeBytes("text.csv", "edited\r\n");
    File holder;
    ASSERT_TRUE(holder.open(u"store.dat", modeRead));
    MessageRecorder recorder;
    exportStoreFile(u"store.dat", u"text.csv", decimalComma);
    EXPECT_EQ(recorder.texts(), Messages{u"A sharing violation occurred while accessing store.dat."});
    EXPECT_EQ(readBytes("text.csv"), "edited\r\n");
    holder.close();
}

TEST_F(Export, ATextFileThatCannotBeCreated)
{
    for (const std::string& store : {std::string(), StoreBuilder().head(1).tourHeader(u"T", 0).bytes()}) {
        writeBytes("store.dat", store);
        MessageRecorder recorder;
        exportStoreFile(u"store.dat", u"no folder/text.csv", decimalComma);
        EXPECT_EQ(recorder.texts(), Messages{u"Can't open File"});
    }
    // The store file was closed: it can be had for exclusive use again.
    File store;
    EXPECT_TRUE(store.open(u"store.dat", modeRead));
}

TEST_F(Export, BothFilesAreClosedAfterEveryEnd)
{
    const std::string stores[] = {
        "",
        StoreBuilder().head(1).tourHeader(u"T", 0).bytes(),
        StoreBuilder().head(1).integer(5).bytes(),
        StoreBuilder().string(u"V002.000").bytes(),
    };
    for (const auto& store : stores) {
        run(store);
        File storeFile;
        File textFile;
        EXPECT_TRUE(storeFile.open(u"store.dat", modeRead));
        if (std::filesystem::exists("text.csv")) {
            EXPECT_TRUE(textFile.open(u"text.csv", modeRead));
        }
        storeFile.close();
        textFile.close();
        std::filesystem::remove("text.csv");
    }
}

TEST_F(Export, TheStoreFileIsNotChanged)
{
    std::string store = StoreBuilder().head(2).destination({.name = u"x"}).integer(3).bytes();
    run(store);
    EXPECT_EQ(readBytes("store.dat"), store);
}

// The three buttons' commands use the data sets' device paths below the
// current folder, and messages show those paths as they are.
TEST_F(Export, TheCommandsUseTheDataSetsPaths)
{
#ifdef _WIN32
    GTEST_SKIP() << "device paths are rooted on the current drive, not the current folder";
#endif
    std::filesystem::create_directories("ResidentFlash/Navigation");
    std::filesystem::create_directory("sdmmc disk");
    writeBytes("ResidentFlash/Navigation/TourBookManager.dat",
               StoreBuilder().head(1).tourHeader(u"Tour", 0).bytes());
    writeBytes("ResidentFlash/Navigation/LastDestinationsManager.dat",
               StoreBuilder().head(1).destination({.latitude = 1.5}).bytes());
    MessageRecorder recorder;
    exportCommand(DataSet::TourBook, decimalComma);
    exportCommand(DataSet::LastDestinations, decimalPoint);
    exportCommand(DataSet::AddressBook, decimalComma);
    EXPECT_EQ(readBytes("sdmmc disk/TourBook.csv"), "\"Tour\"\r\n");
    EXPECT_EQ(readBytes("sdmmc disk/LastDestinations.csv"), emptyLine("", "1.500000\t0.000000"));
    EXPECT_EQ(recorder.texts(), Messages{u"\\ResidentFlash\\Navigation\\Favorites.dat was not found."});
}

}  // namespace
}  // namespace qz
