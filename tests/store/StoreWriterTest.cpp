/*
 * Checks how destination records become store bytes and how those bytes reach a store file. The
 * helpers build records, write them through a BufferedWriter into a MemorySink, and compare the
 * result with expected hex built from the shared fragments below. The file tests write into a
 * TempDir. Many install a FaultyFileSystem that fails the nth call of one file operation, then
 * check the outcome's fault, that the old store file is unchanged and that no temporary file is
 * left. The StoreFileWriter tests also require that records fed one by one give exactly the bytes
 * of the whole-list writers.
 */
#include "support/StoreLists.h"
#include "store/StoreWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::FaultyFileSystem;
using test::hexBytes;
using test::MessageRecorder;
using test::readBytes;
using test::storeFileIsHeld;
using test::filesIn;
using test::TempDir;
using test::toHex;
using test::writeBytes;

// Every store file starts with these bytes, followed by a four-byte count; an empty list gives
// head plus four zero bytes.
const std::string head = "FF FE FF 08 56 00 30 00 30 00 31 00 2E 00 30 00 30 00 30 00";
// Begins every destination body and every tour record in the expected strings.
const std::string marker = "CB 10 00 00";
// An all-zero double: the encoding of a zero coordinate.
const std::string zeroDouble = "00 00 00 00 00 00 00 00";
// The first coordinate of a destination at 50 degrees, as written after conversion to radians; the
// test of the smallest body reads it back at offset 12.
const std::string fiftyDegrees = "A9 15 A1 5D DE EC EB 3F";
// (0, empty text0), (1, empty text1), closing 1.
const std::string emptyTexts = "00 00 00 00 FF FE FF 00 01 00 00 00 FF FE FF 00 01 00 00 00";

// Builds a record with only its name and two coordinates set; the coordinates are given in
// degrees, and the writer converts them.
std::unique_ptr<DestinationRecord> destination(std::u16string_view name, double coordinate1 = 0.0,
                                               double coordinate2 = 0.0)
{
    auto record = std::make_unique<DestinationRecord>();
    record->setText(DestinationRecord::name, name);
    record->coordinate1 = coordinate1;
    record->coordinate2 = coordinate2;
    return record;
}

// A tour header is a plain destination whose flags hold only isTourHeaderFlag, so its coordinates
// stay zero.
std::unique_ptr<DestinationRecord> tourHeader(std::u16string_view name)
{
    auto record = destination(name);
    // Assigns the flag rather than OR-ing it in, so the header carries no other flag bits.
    record->flags = DestinationRecord::isTourHeaderFlag;
    return record;
}

// Runs write against a fresh MemorySink behind a BufferedWriter with the given capacity and
// returns every byte the sink received.
template <typename Write>
std::string written(Write write, std::uint32_t capacity = BufferedWriter::defaultCapacity)
{
    MemorySink sink;
    BufferedWriter stream(sink, capacity);
    write(stream);
    // Bytes still held in the buffer reach the sink only on flush, so without this call the tail
    // of the output would be missing.
    stream.flush();
    return sink.bytes();
}

// A body is written in place when the buffer can hold it whole, else value
// by value: the same bytes.
std::string bodyOf(const DestinationRecord& record)
{
    // Writing the same record twice through fresh writers is what lets the two buffer sizes be
    // compared.
    auto write = [&](BufferedWriter& s) { writeDestinationBody(record, s); };
    const std::string inPlace = written(write);
    // Capacity 7 is smaller than the 48-byte smallest body and than an eight-byte coordinate, so
    // the whole-record path can never be taken here.
    EXPECT_EQ(written(write, 7), inPlace);
    return toHex(inPlace);
}

TEST(DestinationRecord, ANewRecordIsEmptyAndTextsAreSetOneByOne)
{
    DestinationRecord record;
    // Every text field starts empty, including fields this test never sets.
    for (std::size_t i = 0; i < DestinationRecord::textFieldCount; ++i)
        EXPECT_TRUE(record.text(static_cast<DestinationRecord::TextField>(i)).empty());
    EXPECT_EQ(record.flags, 0u);
    EXPECT_EQ(record.stopCount, 0);
    EXPECT_EQ(record.coordinate1, 0.0);
    EXPECT_EQ(record.coordinate2, 0.0);

    // Setting component4 twice and name twice checks that setText replaces the old text and leaves
    // the other fields alone.
    record.setText(DestinationRecord::component4, u"four");
    record.setText(DestinationRecord::name, u"name");
    record.setText(DestinationRecord::text1, u"one");
    record.setText(DestinationRecord::component4, u"4");
    // The new text is read from the field being replaced, so setText must still work when its
    // input views the record's own storage.
    record.setText(DestinationRecord::name, record.text(DestinationRecord::name).substr(1));
    EXPECT_EQ(record.text(DestinationRecord::name), u"ame");
    EXPECT_EQ(record.text(DestinationRecord::component4), u"4");
    EXPECT_EQ(record.text(DestinationRecord::text1), u"one");
    EXPECT_EQ(record.text(DestinationRecord::text0), u"");
    EXPECT_EQ(record.text(DestinationRecord::component5), u"");
}

// The order is: name, marker, a layout word (5 here because component5 is set), the component
// count, one group per component led by its number, the two coordinates, and then text0 and text1
// each followed by its closing word.
TEST(DestinationBody, AFullRecordWritesEveryValueInOrder)
{
    auto record = destination(u"N", 50.0, 0.0);
    record->setText(DestinationRecord::component1, u"a");
    record->setText(DestinationRecord::component2, u"b");
    record->setText(DestinationRecord::component3, u"c");
    record->setText(DestinationRecord::component4, u"d");
    record->setText(DestinationRecord::component5, u"e");
    record->setText(DestinationRecord::text0, u"x");
    record->setText(DestinationRecord::text1, u"y");
    EXPECT_EQ(bodyOf(*record),
              "FF FE FF 01 4E 00 " + marker + " 05 00 00 00 05 00 00 00 "
              "01 00 00 00 01 00 00 00 FF FE FF 01 61 00 "
              "02 00 00 00 00 00 00 00 FF FE FF 01 62 00 "
              "03 00 00 00 00 00 00 00 FF FE FF 01 63 00 "
              "04 00 00 00 00 00 00 00 FF FE FF 01 64 00 "
              "05 00 00 00 00 00 00 00 FF FE FF 01 65 00 " +
                  fiftyDegrees + " " + zeroDouble +
                  " 00 00 00 00 FF FE FF 01 78 00 01 00 00 00 FF FE FF 01 79 00 01 00 00 00");
}

// Empty components are skipped, and the count word gives how many groups follow. The layout word
// is 5 only when component5 holds text, and 3 otherwise.
TEST(DestinationBody, OnlyNonEmptyComponentsAreWrittenAndComponent5SetsTheLayout)
{
    using F = DestinationRecord;
    struct Case {
        std::vector<F::TextField> components;
        std::string afterMarker;  // layout, count and groups
    };
    // With component5 and component4 both set, the groups come out in field order, 4 then 5,
    // whatever order setText was called in.
    const Case cases[] = {
        {{}, "03 00 00 00 00 00 00 00"},
        {{F::component5}, "05 00 00 00 01 00 00 00 05 00 00 00 00 00 00 00 FF FE FF 01 7A 00"},
        {{F::component4}, "03 00 00 00 01 00 00 00 04 00 00 00 00 00 00 00 FF FE FF 01 7A 00"},
        {{F::component5, F::component4},
         "05 00 00 00 02 00 00 00 04 00 00 00 00 00 00 00 FF FE FF 01 7A 00 "
         "05 00 00 00 00 00 00 00 FF FE FF 01 7A 00"},
        {{F::component2},
         "03 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 FF FE FF 01 7A 00"},
    };
    // Every case has no name, zero coordinates and empty texts, so only the part after the marker
    // changes.
    for (const auto& c : cases) {
        DestinationRecord record;
        for (auto field : c.components)
            record.setText(field, u"z");
        EXPECT_EQ(bodyOf(record),
                  marker + " " + c.afterMarker + " " + zeroDouble + " " + zeroDouble + " " + emptyTexts)
            << c.components.size() << " components";
    }
}

// Checks both the size of an all-empty body and the degree-to-radian conversion of the two
// coordinates.
TEST(DestinationBody, TheSmallestBodyIs48BytesAndCoordinatesBecomeRadians)
{
    // Pins the exact bit pattern of the conversion constant, so any rounding change in it fails
    // here first.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(degreesToRadians), 0x3F91DF46A2529D39u);
    DestinationRecord empty;
    // 48 bytes: marker 4, layout 4, count 4, two coordinates 16, and the empty text block of 20
    // from emptyTexts.
    EXPECT_EQ(written([&](BufferedWriter& s) { writeDestinationBody(empty, s); }).size(), 48u);

    auto record = destination(u"", 50.0, -180.0);
    auto bytes = written([&](BufferedWriter& s) { writeDestinationBody(*record, s); });
    // An empty name adds no bytes before the marker, so marker, layout and count take bytes 0 to
    // 11 and the first coordinate starts at 12.
    EXPECT_EQ(toHex(bytes.substr(12, 8)), fiftyDegrees);
    double second = 0.0;
    // The second coordinate follows the first at offset 20 and is read back as a native double.
    std::memcpy(&second, bytes.data() + 20, 8);  // the test host is little-endian
    // -180 times the degree factor: the result must equal the product computed here, exactly.
    EXPECT_EQ(second, -180.0 * 0.017453292519943295);
}

// A header's stop count is the number of plain records after it up to the next header or the end.
// Stops before the first header are written but counted for no tour.
TEST(TourBook, StopCountsFollowTheOrderOfTheRecords)
{
    // [stop, A, stop, stop, B, C, stop]: the first stop belongs to no tour.
    RecordList records;
    // This stop comes before any header, so its count goes nowhere.
    records.append() = *destination(u"s");
    records.append() = *tourHeader(u"A");
    records.append() = *destination(u"");
    records.append() = *destination(u"", 50.0);
    records.append() = *tourHeader(u"B");
    records.append() = *tourHeader(u"C");
    records.append() = *destination(u"");
    // B is followed at once by C, so its count must come out 0 whatever was stored before.
    records[4].stopCount = 99;  // a stale count is worked out anew

    // The writer stores each computed count back into its header record, which the following
    // checks read.
    auto bytes = written([&](BufferedWriter& s) { writeTourBookStore(records, s); });
    // A has two stops after it, B none, and C one, the last record.
    EXPECT_EQ(records[1].stopCount, 2);
    EXPECT_EQ(records[4].stopCount, 0);
    EXPECT_EQ(records[5].stopCount, 1);

    // A stop is the marker, a zero word and then the destination body, which for a named stop
    // starts with the name's text.
    const std::string stop = marker + " 00 00 00 00 ";
    // The start of a body with no name: marker, layout 3 and no components.
    const std::string unnamed = marker + " 03 00 00 00 00 00 00 00 ";
    // Each tour record is the marker, the name's text, a word of 1 and the stop count, here 2 for
    // A, 0 for B and 1 for C.
    const std::string expected =
        head + " 03 00 00 00 " +
        stop + "FF FE FF 01 73 00 " + unnamed + zeroDouble + " " + zeroDouble + " " + emptyTexts + " " +
        marker + " FF FE FF 01 41 00 01 00 00 00 02 00 00 00 " +
        stop + unnamed + zeroDouble + " " + zeroDouble + " " + emptyTexts + " " +
        stop + unnamed + fiftyDegrees + " " + zeroDouble + " " + emptyTexts + " " +
        marker + " FF FE FF 01 42 00 01 00 00 00 00 00 00 00 " +
        marker + " FF FE FF 01 43 00 01 00 00 00 01 00 00 00 " +
        stop + unnamed + zeroDouble + " " + zeroDouble + " " + emptyTexts;
    EXPECT_EQ(toHex(bytes), expected);
}

// An empty name still writes its text bytes, so the tour record keeps the same layout as a named
// one.
TEST(TourBook, AnUnnamedTourHeaderStillWritesItsName)
{
    auto header = tourHeader(u"");
    EXPECT_EQ(toHex(written([&](BufferedWriter& s) { writeTourRecord(*header, s); })),
              marker + " FF FE FF 00 01 00 00 00 00 00 00 00");
}

// An address file does not group records into tours. The header is written as an ordinary body
// with its name, and the count after the head is 2 for the two records.
TEST(AddressFile, ATourHeaderIsWrittenAsADestinationAndCounted)
{
    RecordList records;
    records.append() = *tourHeader(u"T");
    records.append() = *destination(u"");
    auto bytes = written([&](BufferedWriter& s) { writeAddressStore(records, s); });
    const std::string body = marker + " 03 00 00 00 00 00 00 00 " + zeroDouble + " " + zeroDouble + " " +
                             emptyTexts;
    EXPECT_EQ(toHex(bytes), head + " 02 00 00 00 FF FE FF 01 54 00 " + body + " " + body);
}

// With no records both writers must give the head followed by a zero count, replacing whatever was
// in the file before.
TEST(StoreFile, AnEmptyListGivesTheHeadOnlyForBothWriters)
{
    TempDir dir;
    // Any existing content, store or not, is replaced when the file is written this way.
    writeBytes(dir / "a.dat", "old content");
    MessageRecorder messages;
    RecordList records;
    // show turns the outcome into messages for the MessageRecorder; the check that no message was
    // recorded comes later.
    EXPECT_TRUE(show(writeAddressFile((dir / "a.dat").u16string(), records)));
    EXPECT_TRUE(show(writeTourBookFile((dir / "t.dat").u16string(), records)));
    EXPECT_EQ(toHex(readBytes(dir / "a.dat")), head + " 00 00 00 00");
    EXPECT_EQ(toHex(readBytes(dir / "t.dat")), head + " 00 00 00 00");
    EXPECT_TRUE(messages.messages.empty());
    // No temporary file may remain after a successful write.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"a.dat", "t.dat"}));
}

// Enough records for the store file to go out in several pieces.
void fillMany(RecordList& records)
{
    // 4000 records, each with component1 set; every 50th (0, 50, 100, …) is a tour header, which
    // makes 80 tours of 49 stops each.
    for (int i = 0; i < 4000; ++i) {
        // The other records get coordinates i and -i degrees, so no two bodies are alike.
        records.append() = *(i % 50 == 0 ? tourHeader(u"tour") : destination(u"a destination's name", i, -i));
        records[records.size() - 1].setText(DestinationRecord::component1, u"component");
    }
}

// The file must hold exactly the bytes the in-memory writer gives for the same list.
TEST(StoreFile, ALargeListIsWrittenAsItsBytes)
{
    TempDir dir;
    RecordList records;
    fillMany(records);
    MessageRecorder messages;
    ASSERT_TRUE(show(writeTourBookFile((dir / "t.dat").u16string(), records)));
    EXPECT_EQ(readBytes(dir / "t.dat"), written([&](BufferedWriter& s) { writeTourBookStore(records, s); }));
    // More than three buffers' worth shows that the file was written in several flushes, not in
    // one.
    EXPECT_GT(readBytes(dir / "t.dat").size(), 3 * BufferedWriter::defaultCapacity);
    EXPECT_TRUE(messages.messages.empty());
}

// Records that come one after another give the bytes of the whole list:
// the counts that are known only later are written into their places,
// also when those have left the buffer long since (a tour of many stops,
// the head of a large file), and a writer started again from its
// beginning writes as a new one would.
TEST(StoreFileWriter, RecordsAsTheyComeGiveTheBytesOfTheWholeList)
{
    // Describes one list to feed through StoreFileWriter and compare with the whole-list writer of
    // the same kind.
    struct Shape {
        const char* what;
        StoreKind kind;
        int records;
        int tourEvery;  // a tour header every so many records; 0: none
        int stopsFirst; // stops before the first tour header
    };
    // 20000 records with a header every 20000 give a single header at index 0 and one tour of
    // 19999 stops, whose count is written long after its record left the buffer.
    const Shape shapes[] = {
        {"one long tour", StoreKind::tourBookRecords, 20000, 20000, 0},
        {"many short tours", StoreKind::tourBookRecords, 20000, 2, 0},
        {"stops before the first tour", StoreKind::tourBookRecords, 3000, 1000, 5},
        {"tours only", StoreKind::tourBookRecords, 10, 1, 0},
        {"an address book", StoreKind::destinationBodies, 20000, 7, 0},
        {"nothing", StoreKind::tourBookRecords, 0, 1, 0},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        RecordList records;
        for (int i = 0; i < shape.stopsFirst; ++i)
            records.append() = *destination(u"early", i, i);
        for (int i = 0; i < shape.records; ++i)
            records.append() = *(i % shape.tourEvery == 0 ? tourHeader(u"tour") : destination(u"stop", i, -i));
        // The expected bytes come from the whole-list writers, which the earlier tests check
        // against hand-built hex.
        const std::string expected = written([&](BufferedWriter& s) {
            if (shape.kind == StoreKind::tourBookRecords)
                writeTourBookStore(records, s);
            else
                writeAddressStore(records, s);
        });
        TempDir dir;
        const auto path = (dir / "Store.dat").u16string();
        // The writer is created per shape, so open, put and finish run on a fresh writer each
        // time.
        StoreFileWriter writer(shape.kind);
        ASSERT_TRUE(writer.open(path).ok());
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_TRUE(writer.put(records[i].view()).ok());
        // records() counts every put, tour headers included.
        EXPECT_EQ(writer.records(), records.size());
        ASSERT_TRUE(writer.finish().ok());
        // Compares with EXPECT_TRUE so that a mismatch reports the failure without printing both
        // large byte strings.
        EXPECT_TRUE(readBytes(dir / "Store.dat") == expected);
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
    }
}

// A writer that ends without finish() (the records' source stopped at a
// problem) leaves the old store file and no temporary file.
TEST(StoreFileWriter, WithoutFinishNothingChanges)
{
    RecordList records;
    fillMany(records);
    TempDir dir;
    writeBytes(dir / "Store.dat", "the old store file");
    const auto path = (dir / "Store.dat").u16string();
    {
        StoreFileWriter writer(StoreKind::tourBookRecords);
        ASSERT_TRUE(writer.open(path).ok());
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_TRUE(writer.put(records[i].view()).ok());
        // While the writer is open, the new bytes go to a temporary file beside the old store
        // file, which stays as it was.
        EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "the records are in the temporary file";
    }
    // Leaving the block destroys the writer without finish(), which must remove the temporary file
    // and release the store file.
    EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
    EXPECT_FALSE(storeFileIsHeld(path));
}

// A failure of the system while the new file is written keeps its cause,
// for the store file's name: a full disk, an I/O error, at the
// head, at a record, at the flush to the disk and at the replacement, in
// the outcome's fault (the dialog says "Error Writing File", qzconv adds
// the cause); a lack of memory has no cause.
TEST(StoreFileWriter, AFailureWhileWritingKeepsTheSystemsCause)
{
    using Op = FaultyFileSystem::Operation;
    using Kind = FaultyFileSystem::Kind;
    // Each case fails the nth call of one operation with one kind of fault, and names the cause
    // the fault must carry.
    struct Case {
        const char* name;
        Op op;
        int nth;
        Kind kind;
        SystemError error;
        int cause;
    };
    // The first write carries the head, and write 3 falls on the records. A short write has no
    // system error of its own, yet counts as a full disk.
    const Case cases[] = {
        {"a full disk at the head", Op::write, 1, Kind::error, {ENOSPC, causeDiskFull}, causeDiskFull},
        {"a full disk at a record", Op::write, 3, Kind::error, {ENOSPC, causeDiskFull}, causeDiskFull},
        {"a short write", Op::write, 2, Kind::shortWrite, {}, causeDiskFull},
        {"an I/O error at the flush", Op::flush, 1, Kind::error, {EIO, causeHardIO}, causeHardIO},
        {"an I/O error at the replacement", Op::replace, 1, Kind::error, {EIO, causeHardIO}, causeHardIO},
        {"a lack of memory at a record", Op::write, 2, Kind::outOfMemory, {}, causeNone},
    };
    RecordList records;
    fillMany(records);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir / "Store.dat", "the old store file");
        const auto path = (dir / "Store.dat").u16string();
        StoreFileWriter writer(StoreKind::tourBookRecords);
        Outcome outcome;
        {
            FaultyFileSystem faults(c.op, c.nth, c.kind, c.error);
            outcome = writer.open(path);
            // Stops at the first problem, as a caller would; finish runs only if every put
            // succeeded.
            for (std::size_t i = 0; outcome && i < records.size(); ++i)
                outcome = writer.put(records[i].view());
            if (outcome)
                outcome = writer.finish();
            // The fault must actually have fired, or the case tests nothing.
            EXPECT_TRUE(faults.struck());
        }
        // problem() must be set: a failed write is reported, not silently dropped.
        ASSERT_TRUE(outcome.problem());
        const Fault& fault = *outcome.fault();
        EXPECT_EQ(fault.kind, FaultKind::writeFailed);
        EXPECT_EQ(fault.code, c.cause);
        EXPECT_EQ(fault.file, path);
        EXPECT_EQ(writer.failure().cause, c.cause);
        // A lack of memory has no system cause, so only the other cases check the file name and
        // system error.
        if (c.cause != causeNone) {
            EXPECT_EQ(writer.failure().fileName, path);
            EXPECT_EQ(outcome.fault()->file, path);
            // A short write has no errno, so the writer records -1 for it; the other cases keep
            // the code given to the fault.
            EXPECT_EQ(writer.failure().systemError, c.kind == Kind::shortWrite ? -1 : c.error.code);
            EXPECT_EQ(outcome.fault()->systemError, writer.failure().systemError);
        }
        EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
    }
}

// Asked to, the writer replaces only a store file: a file that is missing,
// empty or begins with the store head. Anything else is left as it was.
TEST(StoreFileWriter, ReplacesOnlyAStoreFileWhenAskedTo)
{
    // The bytes of an empty store file: the 20-byte head and a zero count, 24 bytes in all.
    const std::string storeHead = hexBytes(head + " 00 00 00 00");
    // Each case pairs the file's prior content (nullopt for no file) with whether open(path, true)
    // must accept it.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true},
        {"", true},
        {storeHead, true},
        {storeHead.substr(0, 20), true},
        {"the user's text", false},
        {storeHead.substr(0, 19), false},
        {"\xFF\xFE", false},
    };
    for (const auto& [before, replaced] : cases) {
        SCOPED_TRACE(before ? toHex(*before) : "no file");
        TempDir dir;
        if (before)
            writeBytes(dir / "Store.dat", *before);
        StoreFileWriter writer(StoreKind::destinationBodies);
        const auto path = (dir / "Store.dat").u16string();
        // The second argument asks for the check of the old file before anything is written.
        Outcome opened = writer.open(path, true);
        if (!replaced) {
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.fault()->kind, FaultKind::notAStore);
            EXPECT_EQ(opened.fault()->file, path);
            EXPECT_EQ(readBytes(dir / "Store.dat"), *before);
            EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
            continue;
        }
        ASSERT_TRUE(opened.ok());
        // Finishing with no records must leave exactly the head and a zero count.
        ASSERT_TRUE(writer.finish().ok());
        EXPECT_EQ(readBytes(dir / "Store.dat"), storeHead);
    }
}

TEST(StoreFile, AFailureLeavesTheOldStoreFileAndNoTemporaryFile)
{
    using Op = FaultyFileSystem::Operation;
    using Kind = FaultyFileSystem::Kind;
    struct Case {
        const char* what;
        Op operation;
        int nth;
        Kind kind;
        std::u16string_view message;
    };
    const std::u16string_view cantOpen = u"Can't open File", errorWriting = u"Error Writing File";
    // Taking the store file and making the temporary file fail as cantCreate, and every later step
    // fails as writeFailed.
    const Case cases[] = {
        {"taking the store file", Op::lockStore, 1, Kind::error, cantOpen},
        {"making the temporary file", Op::createTemporary, 1, Kind::error, cantOpen},
        {"the first write", Op::write, 1, Kind::error, errorWriting},
        {"a write midway", Op::write, 3, Kind::error, errorWriting},
        {"a short write midway (disk full)", Op::write, 2, Kind::shortWrite, errorWriting},
        {"memory running out midway", Op::write, 2, Kind::outOfMemory, errorWriting},
        {"the flush", Op::flush, 1, Kind::error, errorWriting},
        {"writing the head's count into its place", Op::seek, 1, Kind::error, errorWriting},
        {"the replacement", Op::replace, 1, Kind::error, errorWriting},
    };
    RecordList records;
    fillMany(records);
    for (const auto& c : cases) {
        // Each failure is tried for both writers, since each writes its own head and counts.
        for (bool tourBook : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (tourBook ? ", tour book" : ", address file"));
            TempDir dir;
            writeBytes(dir / "Store.dat", "the old store file");
            auto path = (dir / "Store.dat").u16string();
            // The fault object stays in scope for the whole call, so it covers every file
            // operation made inside writeTourBookFile or writeAddressFile.
            FaultyFileSystem faults(c.operation, c.nth, c.kind);
            const Outcome outcome =
                tourBook ? writeTourBookFile(path, records) : writeAddressFile(path, records);
            // Checks that the nth call of the chosen operation really happened for this list and
            // writer.
            EXPECT_TRUE(faults.struck());
            ASSERT_FALSE(outcome.ok());
            // A failed write is a typed fault, worded at the edge ("Error Writing File").
            if (c.message == errorWriting) {
                EXPECT_EQ(outcome.fault()->kind, FaultKind::writeFailed);
            } else {
                EXPECT_EQ(outcome.fault()->kind, FaultKind::cantCreate);  // "Can't open File"
            }
            EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
            EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
            // A failure must also release the store file.
            EXPECT_FALSE(storeFileIsHeld(path)) << "the store file is still held";
        }
    }
}

TEST(StoreFile, AFailedCloseAfterTheReplacementIsNoFailure)
{
    // The new file is on the disk and in place before either file is closed
    // (on Windows the old one goes before, without this call).
    RecordList records;
    fillMany(records);
    const std::string expected = written([&](BufferedWriter& s) { writeAddressStore(records, s); });
    int closes = 0;
    {
        TempDir dir;
        writeBytes(dir / "Store.dat", "the old store file");
        MessageRecorder messages;
        // nth 0 fails nothing and only counts, which gives the number of close calls in a
        // successful write.
        FaultyFileSystem counting(FaultyFileSystem::Operation::close, 0);
        ASSERT_TRUE(show(writeAddressFile((dir / "Store.dat").u16string(), records)));
        // The count is read before the counter leaves scope at the end of this block.
        closes = counting.calls();
    }
    ASSERT_GT(closes, 0);
    // Failing each close in turn, on a fresh folder each time, must still give success, the new
    // bytes and no message.
    for (int nth = 1; nth <= closes; ++nth) {
        SCOPED_TRACE("close " + std::to_string(nth));
        TempDir dir;
        writeBytes(dir / "Store.dat", "the old store file");
        MessageRecorder messages;
        FaultyFileSystem faults(FaultyFileSystem::Operation::close, nth);
        EXPECT_TRUE(show(writeAddressFile((dir / "Store.dat").u16string(), records)));
        EXPECT_TRUE(faults.struck());
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(readBytes(dir / "Store.dat"), expected);
        EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
    }
}

TEST(StoreFile, AFailedWriteOfANewStoreFileLeavesNoFileAtAll)
{
    TempDir dir;
    RecordList records;
    fillMany(records);
    MessageRecorder messages;
    // The second write fails after the temporary file has been created and its first write made.
    FaultyFileSystem faults(FaultyFileSystem::Operation::write, 2);
    const Outcome outcome = writeAddressFile((dir / "New.dat").u16string(), records);
    EXPECT_TRUE(messages.messages.empty()) << "the writer gives its problem, it shows nothing";
    ASSERT_TRUE(outcome.problem());
    EXPECT_EQ(outcome.fault()->kind, FaultKind::writeFailed);
    // The fault's problem has warning kind, and writeAddressFile records no message of its own;
    // only show would do that.
    EXPECT_EQ(outcome.problem()->kind, MessageKind::warning);
    // With no old store file, a failure leaves the folder empty: the temporary file is gone and no
    // store file was made.
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

TEST(StoreFile, TheTemporaryFilesHaveShortNamesOfFixedLengthInTheStoreFilesFolder)
{
    const std::u16string folder = u"\\ResidentFlash\\Navigation\\";
    // The prefix is made from the whole path of the store file and lies in the same folder.
    const std::u16string a = temporaryStorePrefix(folder + u"Favorites.dat");
    const std::u16string b = temporaryStorePrefix(folder + u"TourBookManager.dat");
    const std::u16string c = temporaryStorePrefix(folder + u"LastDestinationsManager.dat");
    for (const auto& prefix : {a, b, c}) {
        EXPECT_TRUE(prefix.starts_with(folder + u".qz"));
        // The prefix is the folder, then ".qz", then eight more characters, whatever the length of
        // the file name.
        EXPECT_EQ(prefix.size(), folder.size() + 11) << "fixed length, whatever the store file's name";
    }
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    // The same path always gives the same prefix, so a later run can find the files an earlier run
    // left.
    EXPECT_EQ(temporaryStorePrefix(u"dir/Store.dat"), temporaryStorePrefix(u"dir/Store.dat"));
    // A 255-character name still gives the same short form.
    EXPECT_TRUE(temporaryStorePrefix(u"dir/" + std::u16string(255, u'n')).starts_with(u"dir/.qz"));
    EXPECT_TRUE(temporaryStorePrefix(u"Store.dat").starts_with(u".qz"));

    // Each run's own name, and which names a later run takes for leftovers.
    EXPECT_EQ(temporaryName(u"d/.qz81387dba", 0x0f3c9a27u), u"d/.qz81387dba.0f3c9a27.tmp");
    // temporaryName adds a dot, the run number as eight lowercase hex digits, and ".tmp";
    // 0x0f3c9a27 becomes ".0f3c9a27.tmp".
    struct Case {
        std::u16string_view name;
        bool leftover;
    };
    // Only the exact form counts as a leftover: lowercase digits, exactly eight of them, a dot
    // before them, the .tmp ending and the same prefix, or else the bare prefix followed by
    // ".tmp".
    const Case cases[] = {
        {u".qz81387dba.0f3c9a27.tmp", true},
        {u".qz81387dba.tmp", true},  // the one name of earlier versions
        {u".qz81387dba.0F3C9A27.tmp", false},
        {u".qz81387dba.0f3c9a2.tmp", false},
        {u".qz81387dba.0f3c9a277.tmp", false},
        {u".qz81387dba-0f3c9a27.tmp", false},
        {u".qz81387dba.0f3c9a27.dat", false},
        {u".qz81387dbb.0f3c9a27.tmp", false},
        {u".qz81387dba", false},
        {u"Favorites.dat", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isTemporaryName(u".qz81387dba", c.name), c.leftover)
            << std::string(c.name.begin(), c.name.end());
    }
}

TEST(StoreFile, TemporaryFilesLeftByKilledRunsAreRemovedNotWritten)
{
    TempDir dir;
    writeBytes(dir / "Store.dat", "old");
    const std::u16string prefix = temporaryStorePrefix((dir / "Store.dat").u16string());
    // Leftovers of any size and any run number, 1 up to 0xffffffff, must be removed.
    writeBytes(std::filesystem::path(temporaryName(prefix, 1)), std::string(200000, 'x'));
    writeBytes(std::filesystem::path(temporaryName(prefix, 0xffffffffu)), "y");
    // The bare prefix + ".tmp" form is also taken as a leftover and removed.
    writeBytes(std::filesystem::path(prefix + u".tmp"), "z");
    writeBytes(dir / "Other.dat", "another store file");
    RecordList records;
    records.append() = *destination(u"n");
    MessageRecorder messages;
    ASSERT_TRUE(show(writeAddressFile((dir / "Store.dat").u16string(), records)));
    EXPECT_EQ(readBytes(dir / "Store.dat"), written([&](BufferedWriter& s) { writeAddressStore(records, s); }));
    // Only the new store file and the unrelated store file remain.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"Other.dat", "Store.dat"}));
    EXPECT_TRUE(messages.messages.empty());
}

TEST(StoreFile, AStorePathThatNamesAFolderIsRefusedAndTheFolderUntouched)
{
    TempDir dir(true);
    std::filesystem::create_directory(dir / "sub");
    // A folder with the store file's name, holding a file, which must stay untouched.
    std::filesystem::create_directory(dir / "Store.dat");
    // Unrelated files named as a temporary file for an empty store name is,
    // or was once.
    const std::string emptyNamesTemporary =
        std::filesystem::path(temporaryName(temporaryStorePrefix(u""), 7)).string();
    for (const auto& folder : {dir.path(), dir / "sub"}) {
        writeBytes(folder / ".tmp", "keep");
        writeBytes(folder / emptyNamesTemporary, "keep");
    }
    writeBytes(dir / "Store.dat" / "inside", "keep");
    const auto before = filesIn(dir.path());
    const auto beforeSub = filesIn(dir / "sub");
    RecordList records;
    records.append() = *destination(u"n");
    // Paths that are empty, end in a separator or name an existing folder must all be refused
    // before anything is created or removed.
    for (std::u16string path : {u"", u"./", u"sub/", u"sub\\", u".", u"sub", u"Store.dat"}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        MessageRecorder messages;
        EXPECT_FALSE(show(writeAddressFile(path, records)));
        // A refused path gives exactly one message, "Can't open File".
        EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
        EXPECT_EQ(filesIn(dir.path()), before);
        EXPECT_EQ(filesIn(dir / "sub"), beforeSub);
        EXPECT_EQ(readBytes(dir / ".tmp"), "keep");
        EXPECT_EQ(readBytes(dir / "sub" / ".tmp"), "keep");
        EXPECT_EQ(readBytes(dir / "Store.dat" / "inside"), "keep");
    }
}

TEST(StoreFile, ATemporaryFileThatCannotBeMadeChangesNothing)
{
    TempDir dir;
    RecordList records;
    records.append() = *destination(u"n");
    {
        MessageRecorder messages;
        // The folder of the store path does not exist, so no temporary file can be made there.
        EXPECT_FALSE(show(writeAddressFile((dir / "missing" / "Store.dat").u16string(), records)));
        EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
    }
    // A folder that refuses new files (read-only flash, no permission).
    writeBytes(dir / "Store.dat", "old");
    MessageRecorder messages;
    // Making the temporary file fails with access denied, which is reported as "Can't open File"
    // and leaves the old file as it was.
    FaultyFileSystem faults(FaultyFileSystem::Operation::createTemporary, 1,
                            FaultyFileSystem::Kind::error, {EACCES, causeAccessDenied});
    EXPECT_FALSE(show(writeTourBookFile((dir / "Store.dat").u16string(), records)));
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{u"Can't open File"});
    EXPECT_EQ(readBytes(dir / "Store.dat"), "old");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"Store.dat"});
}

}  // namespace
}  // namespace qz
