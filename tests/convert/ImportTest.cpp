/*
 * Tests the import of separated text files into a RecordList and into store files:
 * importExchangeFile reads a file, importExchangeBytes reads bytes through a buffer of a given
 * capacity, importToStoreFile reads a file and writes a store, and importCommand does both for a
 * data set. Two imports are compared through storeBytes, which writes their records with the
 * writer of the store kind, so equal store bytes mean equal records. A refusal is checked three
 * ways: the message that a MessageRecorder collects from show() or that describe() gives, an empty
 * record list, and an old store file left byte for byte. FaultyFileSystem makes reads or writes
 * fail and counts them, and the round-trip tests pair the export with the import.
 */
#include "convert/Wording.h"
#include "convert/Import.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "SpreadsheetFiles.h"
#include "convert/Export.h"
#include "platform/FileFailure.h"
#include "platform/Text.h"
#include "support/StoreLists.h"
#include "store/StoreWriter.h"
#include "support/FaultyFileSystem.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::FaultyFileSystem;
using test::MessageRecorder;
using test::readBytes;
using test::filesIn;
using test::TempDir;
using test::toHex;
using test::writeBytes;
using Field = DestinationRecord::TextField;

// Hex of the store file written for a data set with no records, which
// AnEmptyTextFileEmptiesTheDataSet expects back.
const std::string headOnly =
    "FF FE FF 08 56 00 30 00 30 00 31 00 2E 00 30 00 30 00 30 00 00 00 00 00";

// The texts of a record in TextField order.
std::vector<std::u16string> textsOf(const DestinationRecord& record)
{
    // Reads every text field in enum order, which the cases here list as name, c1, c2, c3, c5,
    // text0, text1, c4.
    std::vector<std::u16string> texts;
    for (std::size_t i = 0; i < DestinationRecord::textFieldCount; ++i)
        texts.emplace_back(record.text(static_cast<Field>(i)));
    return texts;
}

std::string storeBytes(RecordList& records, StoreKind kind)
{
    // Writes the records into memory with the writer of the store kind, so two record lists can be
    // compared byte for byte; without the flush, the buffered end of the store would be missing
    // from the sink.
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
    // The expected record of one line: its texts in TextField order and both coordinates, which
    // are 0 for tour headers.
    struct Case {
        std::string line;
        bool isTourHeader;
        std::vector<std::u16string> texts;  // name, c1, c2, c3, c5, text0, text1, c4
        double coordinate1, coordinate2;
    };
    // A tour header keeps only its name; every other text stays empty.
    const std::vector<std::u16string> onlyName{u"n", u"", u"", u"", u"", u"", u"", u""};
    const std::vector<std::u16string> noName(8, u"");
    const std::vector<std::u16string> full{u"n", u"c1", u"c2", u"c3", u"c5", u"t0", u"t1", u"c4"};
    const Case cases[] = {
        {"\"n\"", true, onlyName, 0, 0},
        // Nine fields: a spreadsheet left out the empty last text.
        {"\"n\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t2,5\t\"t0\"", false,
         {u"n", u"c1", u"c2", u"c3", u"c5", u"t0", u"", u"c4"}, 1.5, 2.5},
        // Ten fields: column 4 is component5, column 5 component4.
        {"\"n\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t-2,25\t\"t0\"\t\"t1\"", false, full, 1.5, -2.25},
        // Eleven fields: the eleventh is ignored.
        {"\"n\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t-2,25\t\"t0\"\t\"t1\"\t\"more\"", false, full,
         1.5, -2.25},
        // An empty field 1 does not make a tour header of a stop.
        {"\"n\"\t\"\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t2,5\t\"t0\"\t\"t1\"", false,
         {u"n", u"", u"c2", u"c3", u"c5", u"t0", u"t1", u"c4"}, 1.5, 2.5},
        // A tour header that a spreadsheet padded with tabs stays one.
        {"\"n\"\t\t\t\t\t\t\t\t\t", true, onlyName, 0, 0},
        // A spreadsheet writes empty last cells without quotes; the line ends
        // with a tab and still has its ten fields.
        {"\"n\"\t\"D\"\t\t\t\t\t\"48,160000\"\t\"11,580000\"\t\t", false,
         {u"n", u"D", u"", u"", u"", u"", u"", u""}, 48.16, 11.58},
        {"\"\"", true, noName, 0, 0},
        // Blanks outside the quotes go, blanks inside stay; quotes doubled
        // inside a quoted text are one.
        {" \"\" a \"\" \t\"c\"\"1\"\t\t\t\t\t 7 \t\t\t", false,
         {u"\" a \"", u"c\"1", u"", u"", u"", u"", u"", u""}, 7, 0},
    };
    TempDir dir;
    std::string file;
    // Empty and blank lines before a tour header are skipped (before a stop
    // they would start an unnamed tour).
    for (const auto& c : cases)
        file += (c.isTourHeader ? "\r\n \t \r\n" : "") + c.line + "\r\n";
    writeBytes(dir / "in.csv", file);

    RecordList records;
    records.append();  // left from before: cleared
    MessageRecorder messages;
    ASSERT_TRUE(show(importExchangeFile((dir / "in.csv").u16string(), DecimalStyle::comma, records)));
    // An accepted file presents no message.
    EXPECT_TRUE(messages.messages.empty());
    // One record per case: the empty and blank lines made none, and the record appended before the
    // import is gone.
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(records[i].isTourHeader(), cases[i].isTourHeader);
        // Tour headers carry flags 1 and destinations 0; the import leaves the stop count at 0.
        EXPECT_EQ(records[i].flags, cases[i].isTourHeader ? 1u : 0u);
        EXPECT_EQ(textsOf(records[i]), cases[i].texts);
        EXPECT_DOUBLE_EQ(records[i].coordinate1, cases[i].coordinate1);
        EXPECT_DOUBLE_EQ(records[i].coordinate2, cases[i].coordinate2);
        EXPECT_EQ(records[i].stopCount, 0);
    }

    // Text read through a buffer of any size gives the same records.
    RecordList again;
    // A buffer of 3 bytes makes nearly every line span several refills; the two lists are compared
    // as store bytes.
    ASSERT_TRUE(show(importExchangeBytes(file, StoreKind::tourBookRecords, again, nullptr, 3)));
    EXPECT_EQ(storeBytes(again, StoreKind::tourBookRecords), storeBytes(records, StoreKind::tourBookRecords));
}

// A destination line whose two coordinates are the field given.
std::string lineWithCoordinates(const std::string& field)
{
    // Ten fields: name n, component1 c, four empty texts, the given field as both coordinates,
    // then text0 and text1; the field goes in as written, so cases can add quotes or blanks of
    // their own.
    return "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + field + "\t" + field + "\t\"\"\t\"\"\r\n";
}

TEST(ImportLines, CoordinatesReadEitherSeparatorAndRefuseWhatIsNoNumber)
{
    // Sixty characters, to see a refused field cut to its first 40 with an ellipsis, while a field
    // of exactly 40 is shown whole.
    const std::string sixty = "12345678901234567890123456789012345678901234567890abcdefghij";
    struct Case {
        std::string written;
        double read;           // when accepted
        std::u16string shown;  // the field in the refusal, empty when accepted
    };
    // Accepted: nothing, an empty quote, a sign, a missing integer or fraction part, either
    // decimal separator, and exponents. Refused: a second separator, letters, infinity,
    // hexadecimal, 181 and 48137 past 180, and 1e400, which overflows a double.
    const Case cases[] = {
        {"", 0.0, u""},
        {"\"\"", 0.0, u""},
        {"+1", 1.0, u""},
        {".5", 0.5, u""},
        {"5.", 5.0, u""},
        {"1,5", 1.5, u""},
        {"1.5", 1.5, u""},
        {"\" 48,137154\"", 48.137154, u""},  // the blanks around a coordinate go, quoted or not
        {" \"48,137154\" ", 48.137154, u""},
        {"1e2", 100.0, u""},
        {"1,5e1", 15.0, u""},
        {"-180", -180.0, u""},
        {"1.2.3", 0.0, u"1.2.3"},
        {"48.1 N", 0.0, u"48.1 N"},
        {"inf", 0.0, u"inf"},
        {"0x10", 0.0, u"0x10"},
        {"181", 0.0, u"181"},
        {"48137", 0.0, u"48137"},
        {"1e400", 0.0, u"1e400"},
        {"north", 0.0, u"north"},
        {std::string(sixty.begin(), sixty.begin() + 40), 0.0,
         std::u16string(sixty.begin(), sixty.begin() + 40)},
        {sixty, 0.0, std::u16string(sixty.begin(), sixty.begin() + 40) + u"..."},
    };
    // Each case runs under both decimal styles with the same expectation, so a point and a comma
    // are both read whichever style is given.
    for (DecimalStyle style : {DecimalStyle::point, DecimalStyle::comma}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.written + (style == DecimalStyle::point ? " as point" : " as comma"));
            TempDir dir;
            writeBytes(dir / "in.csv", "\"Tour\"\r\n" + lineWithCoordinates(c.written));
            // Content that is no store file, to see whether a refusal leaves it as it was.
            writeBytes(dir / "Store.dat", "the old store file");
            RecordList records;
            MessageRecorder messages;
            bool replaced = show(importToStoreFile((dir / "in.csv").u16string(),
                                              (dir / "Store.dat").u16string(),
                                              StoreKind::tourBookRecords, style, records));
            if (c.shown.empty()) {
                ASSERT_TRUE(replaced);
                RecordList read;
                // importToStoreFile leaves records empty even on success (checked below), so the
                // file is read once more to see the coordinates; read[1] is the stop after the
                // header.
                ASSERT_TRUE(show(importExchangeFile((dir / "in.csv").u16string(), style, read)));
                ASSERT_EQ(read.size(), 2u);
                // Exact comparison: the text must give the very double that the literal in the
                // case gives.
                EXPECT_EQ(read[1].coordinate1, c.read);
                EXPECT_EQ(read[1].coordinate2, c.read);
            } else {
                EXPECT_FALSE(replaced);
                EXPECT_EQ(messages.texts(), std::vector<std::u16string>{
                                                u"Line 2: \"" + c.shown +
                                                u"\" is not a coordinate; nothing was written."});
                EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
            }
            // In both branches importToStoreFile leaves no records behind.
            EXPECT_TRUE(records.empty());
        }
    }
}

TEST(ImportLines, TheCutOfALongFieldKeepsWholeCharacters)
{
    // U+1F600 is two code units; placed so that the 40th unit is its first
    // half, the field is shown with 39.
    const std::string face = "\xF0\x9F\x98\x80";
    const std::u16string faceUnits = u"\U0001F600";
    struct Case {
        std::string field;
        std::u16string shown;
    };
    // 39 x and the face: the 40th unit is a high surrogate, so 39 are shown. 38 x, the face and
    // more: the face ends at unit 40 and is kept before the ellipsis. 38 x and the face alone make
    // 40 units, shown whole. 40 x: the face lies past the cut.
    const Case cases[] = {
        {std::string(39, 'x') + face + "yz", std::u16string(39, u'x') + u"..."},
        {std::string(38, 'x') + face + "yz", std::u16string(38, u'x') + faceUnits + u"..."},
        {std::string(38, 'x') + face, std::u16string(38, u'x') + faceUnits},  // 40 units: not cut
        {std::string(40, 'x') + face, std::u16string(40, u'x') + u"..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        RecordList records;
        MessageRecorder messages;
        // importExchangeBytes returns the refusal as its Outcome without presenting it, and leaves
        // the list empty.
        const Outcome outcome =
            importExchangeBytes(lineWithCoordinates(c.field), StoreKind::destinationBodies, records);
        EXPECT_TRUE(messages.messages.empty()) << "the import gives its problem, it shows nothing";
        ASSERT_TRUE(outcome.problem());
        EXPECT_EQ(describe(outcome),
                  u"Line 1: \"" + c.shown + u"\" is not a coordinate; nothing was written.");
        // A refused line is a warning.
        EXPECT_EQ(outcome.problem()->kind, MessageKind::warning);
        EXPECT_TRUE(records.empty());
    }
}

// UTF-16 bytes of the text, with their mark.
std::string utf16(std::u16string_view text, bool little)
{
    // Mark FF FE for little-endian or FE FF for big-endian, then each unit's two bytes in that
    // order: U+00FC gives FC 00 little-endian and 00 FC big-endian.
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(Import, TheTextFileIsReadInItsCharacterSet)
{
    // One destination whose texts need more than one byte per character, U+1F600 among them as a
    // surrogate pair; one coordinate uses a comma and the other a point, though the style is
    // point.
    const std::u16string line =
        u"\"M\u00FCnchen\"\t\"\u0141\u00F3d\u017A \U0001F600\"\t\"\"\t\"\"\t\"\"\t\"\"\t48,1\t11.5\t\"\"\t\"\"";
    const std::string utf8Line = toUtf8(line);
    const std::vector<std::u16string> wide = {u"M\u00FCnchen", u"\u0141\u00F3d\u017A \U0001F600"};
    const std::vector<std::u16string> latin1 = {u"M\u00FCnchen", u"\u00E4"};
    // U+00FC in UTF-8 is two bytes but one UTF-16 unit, so 255 of them are 510 bytes and 255
    // characters.
    const std::string uuml = "\xC3\xBC";
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        std::vector<std::u16string> names;  // name and component1 of each record, in turn
        std::u16string refusal;             // the message when refused
    };
    const Case cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8Line + "\r\n", TextEncoding::utf8WithMark,
         wide, u""},
        {"UTF-8 without a mark", utf8Line + "\r\n", TextEncoding::utf8, wide, u""},
        {"UTF-16 little-endian", utf16(line + u"\r\n", true), TextEncoding::utf16le, wide, u""},
        {"UTF-16 big-endian, lines ending in CR", utf16(line + u"\r", false) + "\0\r",
         TextEncoding::utf16be, wide, u""},
        {"UTF-16 little-endian, odd last byte", utf16(line + u"\r\n", true) + "\"",
         TextEncoding::utf16le, {}, u"Line 2: the text is not valid UTF-16; nothing was written."},
        {"UTF-16 big-endian, a surrogate alone", utf16(line + u"\r\n\"\xDC00\"", false),
         TextEncoding::utf16be, {}, u"Line 2: the text is not valid UTF-16; nothing was written."},
        // Bytes 80 to 9F of a one-byte file are Windows-1252.
        {"Windows-1252", "\"\x84Zur Post\x93 \x80\"\t\"\x9C\x81\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n",
         TextEncoding::latin1, {u"\u201EZur Post\u201C \u20AC", u"\u0153\u0081"}, u""},
        {"ISO 8859-1", "\"M\xFCnchen\"\t\"\xE4\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n",
         TextEncoding::latin1, latin1, u""},
        // Two bytes that would be UTF-8 (C3 A4) in a file that is not.
        {"ISO 8859-1 with a UTF-8 look-alike",
         "\"M\xFCnchen\"\t\"\xC3\xA4\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n",
         TextEncoding::latin1, {u"M\u00FCnchen", u"\u00C3\u00A4"}, u""},
        // 510 bytes, 255 code units: fits once decoded.
        {"255 characters in UTF-8", "\"" + repeat(uuml, 255) + "\"\r\n", TextEncoding::utf8,
         {std::u16string(255, u'\u00FC'), u""}, u""},
        {"256 characters in UTF-8", "\xEF\xBB\xBF\"" + repeat(uuml, 256) + "\"\r\n",
         TextEncoding::utf8WithMark, {},
         u"Line 1: a text is longer than 255 characters; nothing was written."},
        {"128 characters above U+FFFF", "\"" + repeat("\xF0\x9F\x98\x80", 128) + "\"\r\n",
         TextEncoding::utf8, {},
         u"Line 1: a text is longer than 255 characters; nothing was written."},
        {"a bad byte on line 3",
         "\xEF\xBB\xBF" + utf8Line + "\r\n\r\n\"\xFC\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\tx\t2\t\"\"\t\"\"\r\n" +
             utf8Line,
         TextEncoding::utf8WithMark, {},
         u"Line 3: the text is not valid UTF-8; nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeBytes(dir / "in.csv", c.bytes);
        writeBytes(dir / "Store.dat", "the old store file");
        RecordList records;
        MessageRecorder messages;
        // The out-parameter is checked in refused cases too: the character set is reported even
        // when the file is refused.
        TextEncoding encoding = TextEncoding::latin1;
        bool read = show(importExchangeFile((dir / "in.csv").u16string(), DecimalStyle::point, records,
                                       StoreKind::tourBookRecords, &encoding));
        EXPECT_EQ(encoding, c.encoding);
        if (c.refusal.empty()) {
            ASSERT_TRUE(read);
            EXPECT_TRUE(messages.messages.empty());
            std::vector<std::u16string> names;
            for (std::size_t i = 0; i < records.size(); ++i) {
                names.emplace_back(records[i].text(DestinationRecord::name));
                names.emplace_back(records[i].text(DestinationRecord::component1));
            }
            EXPECT_EQ(names, c.names);
        } else {
            EXPECT_FALSE(read);
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(messages.texts(), std::vector<std::u16string>{c.refusal});
            // importToStoreFile refuses the same file and leaves the old store file as it was.
            EXPECT_FALSE(show(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                           StoreKind::tourBookRecords, DecimalStyle::point, records)));
            EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
        }
        // The same bytes in memory, through a tiny buffer, read alike.
        RecordList again;
        MessageRecorder quiet;
        TextEncoding inMemory = TextEncoding::latin1;
        // The in-memory import through a 3-byte buffer must agree on acceptance, on the character
        // set and, when accepted, on the store bytes.
        EXPECT_EQ(show(importExchangeBytes(c.bytes, StoreKind::tourBookRecords, again, &inMemory, 3)), read);
        EXPECT_EQ(inMemory, c.encoding);
        if (read) {
            EXPECT_EQ(storeBytes(again, StoreKind::tourBookRecords),
                      storeBytes(records, StoreKind::tourBookRecords));
        }
    }
}

TEST(Import, TheFirstFaultInFileOrderIsReported)
{
    // 256 characters, one more than the 255 that the refusals name as the limit.
    const std::string tooLong = "\"" + std::string(256, 'y') + "\"";
    // A destination line with the given name, coordinates and a text.
    auto destination = [](const std::string& name, const std::string& c1, const std::string& c2) {
        // Ten fields with the name as given and the coordinates in columns 7 and 8.
        return name + "\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + c1 + "\t" + c2 + "\t\"\"\t\"\"\r\n";
    };
    const std::string good = destination("\"n\"", "1", "2");
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string message;
    };
    // Within a line, a long text is named before bad coordinates, and coordinate 1 before
    // coordinate 2; across lines, the earlier line is named even when a later line holds a bad
    // byte or NUL that decoding meets before parsing gets there; an invalid byte is named before
    // anything else on its line.
    const Case cases[] = {
        {"a long text before coordinate 1", good + destination(tooLong, "a", "b"),
         u"Line 2: a text is longer than 255 characters; nothing was written."},
        {"coordinate 1 before coordinate 2", good + destination("\"n\"", "a", "b"),
         u"Line 2: \"a\" is not a coordinate; nothing was written."},
        {"coordinate 2", good + destination("\"n\"", "1", "b") + destination("\"n\"", "a", "2"),
         u"Line 2: \"b\" is not a coordinate; nothing was written."},
        {"a bad byte before the rest of its line",
         "\xEF\xBB\xBF" + good + destination(tooLong, "a", "\xFF"),
         u"Line 2: the text is not valid UTF-8; nothing was written."},
        {"an earlier line before a bad byte",
         "\xEF\xBB\xBF" + destination("\"n\"", "1", "b") + destination("\"\xFF\"", "1", "2"),
         u"Line 1: \"b\" is not a coordinate; nothing was written."},
        // Lines are read ahead of the ones being parsed: thousands of lines
        // later, a bad byte still comes after the refused line.
        {"a refused line far before a bad byte",
         "\xEF\xBB\xBF" + repeat(good, 3000) + destination("\"n\"", "1", "b") + repeat(good, 5000) +
             destination("\"\xFF\"", "1", "2"),
         u"Line 3001: \"b\" is not a coordinate; nothing was written."},
        {"a refused line far before a NUL", repeat(good, 4000) + destination(tooLong, "1", "2") +
                                                repeat(good, 3000) + std::string(1, '\0'),
         u"Line 4001: a text is longer than 255 characters; nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList records;
        MessageRecorder messages;
        // Address-book kind, so the destination lines need no tour header before them.
        EXPECT_FALSE(show(importExchangeBytes(c.bytes, StoreKind::destinationBodies, records)));
        EXPECT_EQ(messages.texts(), std::vector<std::u16string>{c.message});
        EXPECT_TRUE(records.empty());
    }
}

// Lines go to the parser in batches; a line longer than a batch has one of
// its own, and the lines around it keep their order and numbers.
TEST(Import, LinesAcrossBatchesKeepTheirOrder)
{
    std::string text;
    // 6000 destinations named by their index; before the one named 2500 comes a blank line of
    // 200000 spaces.
    for (int i = 0; i < 6000; ++i) {
        if (i == 2500)
            text += std::string(200000, ' ') + "\r\n";  // a blank line, longer than a batch
        text += '"';
        text += std::to_string(i);
        text += "\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n";
    }
    RecordList records;
    // ASSERT_TRUE takes the Outcome as a bool.
    ASSERT_TRUE(importExchangeBytes(text, StoreKind::destinationBodies, records));
    ASSERT_EQ(records.size(), 6000u);
    for (std::size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(toUtf8(records[i].text(DestinationRecord::name)), std::to_string(i));
    text += std::string(300000, 'x') + "\r\n";
    MessageRecorder messages;
    EXPECT_FALSE(show(importExchangeBytes(text, StoreKind::destinationBodies, records)));
    EXPECT_EQ(messages.texts(),
              std::vector<std::u16string>{u"Line 6002: 1 field; a destination line has 8 to 10."});
}

TEST(Import, LinesOfEightOrMoreFieldsAreDestinationsWithOrWithoutComponent1)
{
    // A line of `count` fields: name, component1 (or empty), c2, c3, c5, c4,
    // two coordinates, then text0 and text1 as far as the count goes.
    auto line = [](std::size_t count, bool component1) {
        // Eleven fields; a line takes the first count of them, so 7 stops before the second
        // coordinate and 11 adds a field that is ignored.
        const std::string fields[] = {"\"n\"", component1 ? "\"c1\"" : "\"\"", "\"c2\"", "\"c3\"",
                                      "\"c5\"", "\"c4\"", "1,5", "-2.5", "\"t0\"", "\"t1\"", "\"x\""};
        std::string text = fields[0];
        for (std::size_t i = 1; i < count; ++i)
            text += "\t" + fields[i];
        return "\r\n" + text + "\r\n";
    };
    for (const DataSetInfo& info : dataSets) {
        const bool tourBook = info.kind == StoreKind::tourBookRecords;
        // 7 fields is refused for both kinds; 8 to 11 give a destination.
        for (std::size_t count : {7u, 8u, 9u, 10u, 11u}) {
            for (bool component1 : {true, false}) {
                SCOPED_TRACE(toUtf8(info.label) + ", " + std::to_string(count) + " fields" +
                             (component1 ? "" : ", no component1"));
                RecordList records;
                const Outcome outcome = importExchangeBytes(line(count, component1), info.kind, records);
                if (count < 8) {
                    ASSERT_TRUE(outcome.problem());
                    EXPECT_EQ(describe(outcome),
                              tourBook ? u"Line 2: 7 fields; a tour stop line has 8 to 10 fields, a "
                                         u"tour header line one."
                                       : u"Line 2: 7 fields; a destination line has 8 to 10.");
                    EXPECT_TRUE(records.empty());
                    continue;
                }
                ASSERT_TRUE(outcome.ok());
                // In a tour book the empty line 1 before the stop is an
                // unnamed tour's header.
                ASSERT_EQ(records.size(), tourBook ? 2u : 1u);
                const DestinationRecord& record = records[records.size() - 1];
                EXPECT_FALSE(record.isTourHeader());
                // text0 needs 9 fields and text1 needs 10; component4 comes from field 6 whatever
                // the count.
                const std::vector<std::u16string> texts{
                    u"n", component1 ? u"c1" : u"", u"c2", u"c3", u"c5",
                    count >= 9 ? u"t0" : u"", count >= 10 ? u"t1" : u"", u"c4"};
                EXPECT_EQ(textsOf(record), texts);
                EXPECT_EQ(record.coordinate1, 1.5);
                EXPECT_EQ(record.coordinate2, -2.5);
            }
        }
    }
}

// Whole files that are refused, each with the message that names the first
// line at fault and why; nothing is kept of the lines before it.
TEST(Import, ARefusedLineNamesItsNumberAndCause)
{
    const std::string good = "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"";
    const std::string goodSemicolons = "n;c;;;;;1;2;;";
    struct Case {
        const char* what;
        std::string bytes;
        StoreKind kind;
        std::u16string message;
    };
    const auto address = StoreKind::destinationBodies;
    const auto tours = StoreKind::tourBookRecords;
    const Case cases[] = {
        {"a name alone in an address book", good + "\r\n\"Tour\"\r\n", address,
         u"Line 2: 1 field; a destination line has 8 to 10."},
        {"three fields", good + "\n\n\"a\"\t\"b\"\t\"c\"\n", address,
         u"Line 3: 3 fields; a destination line has 8 to 10."},
        {"three fields in a tour book", "\"Tour\"\r\n\"a\"\t\"b\"\t\"c\"\r\n", tours,
         u"Line 2: 3 fields; a tour stop line has 8 to 10 fields, a tour header line one."},
        {"lines ending in CR alone are counted", good + "\r" + good + "\r\r\"a\"\t\"b\"\r", address,
         u"Line 4: 2 fields; a destination line has 8 to 10."},
        {"a NUL character", good + "\r\n\"a" + std::string(1, '\0') + "\"\t\"b\"\r\n", address,
         u"Line 2: the text holds a NUL character; it is not a text file of this kind; nothing "
         u"was written."},
        {"UTF-16 without a mark, a line of it cut", std::string("\"\0T\0\"\0\r\0\n\0\"\0", 11), tours,
         u"Line 2: the text is not valid UTF-16; nothing was written."},
        {"a NUL between two others: not UTF-16", std::string("\"T\0\0\0\"\r\n", 8), tours,
         u"Line 1: the text holds a NUL character; it is not a text file of this kind; nothing "
         u"was written."},
        {"UTF-32 with a mark", std::string("\xFF\xFE\0\0\"\0\0\0T\0\0\0\"\0\0\0", 16), tours,
         u"Line 1: the text holds a NUL character; it is not a text file of this kind; nothing "
         u"was written."},
        {"a quote not closed", goodSemicolons + "\r\n" + goodSemicolons + "\r\n\"n;c;;;;;1;2;;\r\n",
         address, u"Line 3: a quote is not closed; nothing was written."},
        {"a decimal comma not quoted", "n,c,,,,,48,1,11,5,\"t0\",\"t1\"\r\n", address,
         u"Line 1: 12 fields; a destination line has 8 to 10."},
        {"a tour stop of eleven fields", "Tour;;;;;;;;;;;;;\r\nn;c;;;;;1;2;;;x\r\n", tours,
         u"Line 2: 11 fields; a tour stop line has 8 to 10 fields, a tour header line one. The "
         u"lines were taken as separated by semicolons: more lines have the fields of a record "
         u"that way than with commas."},
        {"a one-cell line spread over two", "\"\"\"Tour\"\"\"\r\n\"\"\"n\"\"\tc\t\t\t\t\t1\t2\";x\r\n",
         tours,
         u"Line 2: the file holds each line in one spreadsheet cell, but this line is spread "
         u"over several; open the text file in the spreadsheet as tab-separated text; nothing "
         u"was written."},
        {"a one-cell file with a line of its own", "\"\"\"n\"\"\tc\t\t\t\t\t1\t2\"\r\nn;c;;;;;1;2;;\r\n",
         address,
         u"Line 2: the file holds each line in one spreadsheet cell, but this line is spread "
         u"over several; open the text file in the spreadsheet as tab-separated text; nothing "
         u"was written."},
        // Within a line, the characters come first, then the shape, then a
        // text too long, then the coordinates.
        {"a NUL before the shape", std::string("\"a\0\"\t\"b\"\r\n", 10), address,
         u"Line 1: the text holds a NUL character; it is not a text file of this kind; nothing "
         u"was written."},
        {"the shape before a text too long", repeat("x", 256).insert(0, 1, '"') + "\"\t\"b\"\r\n", address,
         u"Line 1: 2 fields; a destination line has 8 to 10."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList records;
        // A buffer of 3 bytes, so each refusal is met across many refills; the earlier good lines
        // leave no record.
        const Outcome outcome = importExchangeBytes(c.bytes, c.kind, records, nullptr, 3);
        ASSERT_TRUE(outcome.problem());
        EXPECT_EQ(describe(outcome), c.message);
        EXPECT_EQ(outcome.problem()->kind, MessageKind::warning);
        EXPECT_TRUE(records.empty());
    }
}

// The same records, however the file separates its fields.
TEST(Import, SemicolonsCommasAndTheSeparatorLine)
{
    // Tab-separated reference: the header holds a semicolon and component1 a comma, both inside
    // quotes, the name holds doubled quotes, and the last line is a destination with an empty
    // name.
    const std::string tabs = "\"Tour; one\"\r\n"
                             "\"Gasthof \"\"Zur Post\"\"\"\t\"Main St, 5\"\t\"\"\t\"\"\t\"\"\t\"\"\t48,5\t-11,25\t\"\"\t\"t1\"\r\n"
                             "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n";
    RecordList expected;
    TextLayout layout;
    // The layout out-parameter reports the separator that the import chose.
    ASSERT_TRUE(importExchangeBytes(tabs, StoreKind::tourBookRecords, expected, nullptr,
                                    BufferedReader::defaultCapacity, &layout)
                    .ok());
    EXPECT_EQ(layout.separator, u'\t');
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[1].text(DestinationRecord::name), u"Gasthof \"Zur Post\"");
    EXPECT_EQ(expected[2].coordinate2, 2.0);
    // The store bytes of the tab-separated import, which every other layout must match.
    const std::string bytes = storeBytes(expected, StoreKind::tourBookRecords);
    struct Case {
        const char* what;
        std::string text;
        char16_t separator;
    };
    // The first case ends with a line of separators only, which adds no record, as the equal store
    // bytes show. The short case drops trailing empty fields and writes decimals with a point. The
    // comma case quotes 48,5 so its comma doesn't split the field. sep=| names the separator on a
    // first line that gives no record.
    const Case cases[] = {
        {"semicolons", "\"Tour; one\";;;;;;;;;\n\"Gasthof \"\"Zur Post\"\"\";\"Main St, 5\";;;;;48,5;-11,25;;t1\n"
                       ";;;;;;1;2;;\n;;;;;;;;;\n", u';'},
        {"semicolons, as short as can be", "\"Tour; one\"\r\n\"Gasthof \"\"Zur Post\"\"\";Main St, 5;;;;;"
                                           "48.5;-11.25;;t1\r\n;;;;;;1;2\r\n", u';'},
        {"commas", "\"Tour; one\",,,,,,,,,\r\n\"Gasthof \"\"Zur Post\"\"\",\"Main St, 5\",,,,,\"48,5\","
                   "-11.25,,t1\r\n,,,,,,1,2,,\r\n", u','},
        {"the separator line", "sep=|\r\n\"Tour; one\"\r\n\"Gasthof \"\"Zur Post\"\"\"|Main St, 5|||||48,5|"
                               "-11.25||t1\r\n||||||1|2||\r\n", u'|'},
        {"UTF-8, semicolons", "\xEF\xBB\xBF\"Tour; one\";;;;;;;;;\r\n\"Gasthof \"\"Zur Post\"\"\";\"Main St, 5\";;;;;"
                              "48,5;-11,25;;t1\r\n;;;;;;1;2;;\r\n", u';'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordList records;
        TextLayout read;
        // A 7-byte buffer, so lines and the sep= line span refills.
        const Outcome outcome = importExchangeBytes(c.text, StoreKind::tourBookRecords, records, nullptr,
                                                    7, &read);
        ASSERT_TRUE(outcome.ok()) << toUtf8(describe(outcome));
        EXPECT_EQ(read.separator, c.separator);
        EXPECT_EQ(toHex(storeBytes(records, StoreKind::tourBookRecords)), toHex(bytes));
    }
}

// A file shaped as a spreadsheet saves a tab-separated file that it opened
// without splitting the lines: each line one quoted cell, its quotes
// doubled. Read, it gives the records of the lines in the cells.
TEST(Import, OneCellLinesAreReadAsTheLinesInsideThem)
{
    // Each exported line put in one cell: quotes doubled, the whole in quotes.
    auto asCell = [](const std::string& line) {
        // Each double quote is written twice and the whole line is wrapped in quotes: the line "n"
        // with its quotes becomes """n""".
        std::string cell = "\"";
        for (char c : line) {
            cell += c;
            if (c == '"')
                cell += c;
        }
        return cell + "\"";
    };
    // The literal is split after \xDF because a following e would be read as one more hex digit;
    // that byte keeps the file from being valid UTF-8.
    const std::string lines[] = {
        "\"Tour \"\"1\"\"\"",
        "\"Gasthof \"\"Zur Post\"\"\"\t\"Hauptstra\xDF" "e 12\"\t\"\"\t\"\"\t\"\"\t\"\"\t48,137154\t11,576124\t\"\"\t\"\"",
        "\"\"\t\"x\"\t\"\"\t\"\"\t\"\"\t\"\"\t-1,5\t2,5\t\"t0\"\t\"t1\"",
    };
    std::string exported;
    std::string cells;
    std::string padded;
    for (const auto& line : lines) {
        exported += line + "\r\n";
        cells += asCell(line) + "\r\n";
        // The same cells, each followed by three empty semicolon-separated cells.
        padded += asCell(line) + ";;;\r\n";
    }
    for (StoreKind kind : {StoreKind::tourBookRecords, StoreKind::destinationBodies}) {
        // An address file has no tour header, so its text starts after the first line.
        const std::string& text = kind == StoreKind::tourBookRecords ? exported : exported.substr(exported.find('\n') + 1);
        RecordList expected;
        ASSERT_TRUE(importExchangeBytes(text, kind, expected).ok());
        const std::string bytes = storeBytes(expected, kind);
        for (const std::string& saved : {cells, padded}) {
            const std::string& file = kind == StoreKind::tourBookRecords ? saved : saved.substr(saved.find('\n') + 1);
            RecordList records;
            TextLayout layout;
            // A 5-byte buffer; cellLines reports that the lines were read from inside one cell
            // each.
            const Outcome outcome = importExchangeBytes(file, kind, records, nullptr, 5, &layout);
            ASSERT_TRUE(outcome.ok()) << toUtf8(describe(outcome));
            EXPECT_TRUE(layout.cellLines);
            EXPECT_EQ(toHex(storeBytes(records, kind)), toHex(bytes));
        }
    }
}

TEST(Import, AnEmptyTextFileEmptiesTheDataSet)
{
    // No bytes at all, line ends only, and a lone CR: each is accepted and writes a store file of
    // the head alone, for both kinds.
    for (const std::string& text : {std::string(), std::string("\r\n\n\r\r\n"), std::string("\r")}) {
        for (StoreKind kind : {StoreKind::destinationBodies, StoreKind::tourBookRecords}) {
            TempDir dir;
            writeBytes(dir / "in.csv", text);
            writeBytes(dir / "Store.dat", "the old store file");
            RecordList records;
            MessageRecorder messages;
            EXPECT_TRUE(show(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                          kind, DecimalStyle::comma, records)));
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
    EXPECT_FALSE(show(importToStoreFile(textPath, (dir / "Store.dat").u16string(), StoreKind::tourBookRecords,
                                   DecimalStyle::comma, records)));
    // The message names the path as it was given.
    EXPECT_EQ(messages.texts(), std::vector<std::u16string>{textPath + u" was not found."});
    EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");
    EXPECT_TRUE(records.empty());
    // Only the old store file is in the folder: nothing was created beside it.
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
    // Refused: a text of 256 characters as name, as text1 and as component4. Accepted: three texts
    // of 255, and a line whose coordinate has 300 decimals and whose 256 characters stand in an
    // eleventh field, which is not stored and so is not checked.
    const Case cases[] = {
        {"\"" + tooLong + "\"" + std::string(9, '\t'), true},                   // a name
        {"\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"" + tooLong + "\"", true},  // text1
        {"\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"" + tooLong + "\"\t1\t2\t\"\"\t\"\"", true},  // component4
        {"\"" + longest + "\"\t\"" + longest + "\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"" + longest + "\"",
         false},
        // Fields that are not stored as texts may be as long as they like.
        {"\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1." + std::string(300, '5') + "\t2\t\"\"\t\"\"\t\"" + tooLong + "\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastLine.substr(0, 40));
        TempDir dir;
        // Lines are counted as read, the empty second line too.
        writeBytes(dir / "in.csv", good + "\r\n" + c.lastLine + "\r\n" + good);
        writeBytes(dir / "Store.dat", "the old store file");
        RecordList records;
        MessageRecorder messages;
        bool replaced = show(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                          StoreKind::destinationBodies, DecimalStyle::comma, records));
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
        // The folder holds only the two files written here, so nothing temporary is left behind.
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"Store.dat", "in.csv"}));
    }
}

TEST(Import, AFailureWhileReadingIsRaisedWithTheListEmptyAndTheStoreFileAlone)
{
    TempDir dir;
    std::string line = "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n";
    std::string file;
    // At least three buffers' worth of whole lines, so reading the file takes several read calls.
    while (file.size() < 3 * BufferedReader::defaultCapacity)
        file += line;
    writeBytes(dir / "in.csv", file);
    writeBytes(dir / "Store.dat", "the old store file");
    RecordList records;
    MessageRecorder messages;
    FaultyFileSystem faults(FaultyFileSystem::Operation::read, 2);
    // The read failure comes out of show() as a FileError, not as a presented message.
    EXPECT_THROW(show(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                   StoreKind::destinationBodies, DecimalStyle::comma, records)),
                 FileError);
    EXPECT_TRUE(faults.struck());
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(readBytes(dir / "Store.dat"), "the old store file");

    // importExchangeFile on its own leaves no half-read list behind either.
    FaultyFileSystem again(FaultyFileSystem::Operation::read, 3);
    // The same failure through importExchangeFile alone also leaves the list empty.
    EXPECT_THROW(show(importExchangeFile((dir / "in.csv").u16string(), DecimalStyle::comma, records)), FileError);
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
    EXPECT_FALSE(show(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(),
                                   StoreKind::tourBookRecords, DecimalStyle::comma, records)));
    // A failed write is presented as Error Writing File, and the store is left as it was with no
    // other file beside it.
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
    // About a megabyte of identical lines, so the numbers of read and write calls can be set
    // against the buffer capacities.
    while (file.size() < 1000000)
        file += line;
    writeBytes(dir / "in.csv", file);
    RecordList records;
    {
        FaultyFileSystem reads(FaultyFileSystem::Operation::read, INT_MAX);
        ASSERT_TRUE(show(importExchangeFile((dir / "in.csv").u16string(), DecimalStyle::comma, records)));
        // Twice: a file of ASCII bytes only is read to its end to tell its
        // character set, and then again for its lines.
        EXPECT_LE(reads.calls(),
                  2 * (static_cast<int>(file.size() / BufferedReader::defaultCapacity) + 2));
    }
    std::size_t count = records.size();
    FaultyFileSystem writes(FaultyFileSystem::Operation::write, INT_MAX);
    ASSERT_TRUE(show(writeAddressFile((dir / "Store.dat").u16string(), records)));
    // Writes are bounded by the store size over the writer's capacity, plus two.
    EXPECT_LE(writes.calls(),
              static_cast<int>(readBytes(dir / "Store.dat").size() / BufferedWriter::defaultCapacity) + 2);
    // Every line is the same and the file holds whole lines only, so the record count is the file
    // size over one line's length.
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
                             "\"Tour\"\t\t\t\t\t\t\t\t\t\r\n"
                             "\"t\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t-1\t-2\t\"x\"\t\"y\"\r\n";
    for (const DataSetInfo& info : dataSets) {
        SCOPED_TRACE(toUtf8(info.label));
        TempDir device(true);
        // Made relative to the current folder, where TempDir(true) puts the test; host maps the
        // device paths into it.
        std::filesystem::create_directories("sdmmc disk");
        std::filesystem::create_directories("ResidentFlash/Navigation");
        // Prefixes a dot and turns backslashes into slashes: a device path \A\b.csv becomes
        // ./A/b.csv.
        auto host = [](std::u16string_view devicePath) {
            std::u16string path(u".");
            path += devicePath;
            for (char16_t& c : path)
                if (c == u'\\')
                    c = u'/';
            return std::filesystem::path(path);
        };
        writeBytes(host(info.exchangePath), text);

        // The records read directly from the text file give the store bytes that importCommand
        // must write.
        RecordList expected;
        ASSERT_TRUE(show(importExchangeFile(info.exchangePath, DecimalStyle::comma, expected, info.kind)));
        ASSERT_EQ(expected.size(), 3u);
        const std::string bytes = storeBytes(expected, info.kind);

        MessageRecorder messages;
        show(importCommand(info.dataSet, DecimalStyle::comma));
        EXPECT_TRUE(messages.messages.empty());
        EXPECT_EQ(readBytes(host(info.storePath)), bytes);
        // A second import of the same file gives the same store file.
        show(importCommand(info.dataSet, DecimalStyle::comma));
        EXPECT_EQ(readBytes(host(info.storePath)), bytes);
        // Still one file in the folder after two imports: no temporary file is left.
        EXPECT_EQ(filesIn("ResidentFlash/Navigation").size(), 1u);
    }
}

// Texts exported by the program, then opened and saved again by a
// spreadsheet (tests/fixtures/spreadsheet): each save NAME.SAVE.csv gives
// the same store file as the export NAME.exported.csv it was made from. The
// name of the save tells what it is read as.
TEST(Import, WhatASpreadsheetSavesImportsToTheSameStoreFile)
{
    auto has = [](std::string_view name, std::string_view part) {
        return name.find(part) != std::string_view::npos;
    };
    std::size_t saves = 0;
    for (const SpreadsheetFile& exported : spreadsheetFiles) {
        const std::string_view name = exported.name;
        if (!name.ends_with(".exported.csv"))
            continue;
        // The data set is the name up to its first dot; a set name holding TourBook selects the
        // tour-book kind.
        const std::string_view set = name.substr(0, name.find('.'));
        const StoreKind kind = has(set, "TourBook") ? StoreKind::tourBookRecords : StoreKind::destinationBodies;
        RecordList original;
        ASSERT_TRUE(importExchangeBytes(exported.bytes, kind, original).ok()) << name;
        ASSERT_GT(original.size(), 3u);
        const std::string expected = toHex(storeBytes(original, kind));
        for (const SpreadsheetFile& save : spreadsheetFiles) {
            const std::string_view saved = save.name;
            // Every other file of the same data set is a save of this export.
            if (saved == name || saved.substr(0, saved.find('.')) != set)
                continue;
            SCOPED_TRACE(saved);
            ++saves;
            RecordList records;
            TextLayout layout;
            const Outcome outcome =
                importExchangeBytes(save.bytes, kind, records, nullptr, BufferedReader::defaultCapacity, &layout);
            ASSERT_TRUE(outcome.ok()) << toUtf8(describe(outcome));
            EXPECT_EQ(toHex(storeBytes(records, kind)), expected);
            // The save's name tells the separator, one-cell lines and character set that the
            // layout must report.
            const char16_t separator = has(saved, "semicolon") ? u';' : has(saved, "comma") ? u',' : u'\t';
            EXPECT_EQ(layout.separator, separator);
            EXPECT_EQ(layout.cellLines, has(saved, "onecell"));
            if (has(saved, "utf16le"))  // Gnumeric's, without a mark
                EXPECT_EQ(layout.encoding, TextEncoding::utf16leUnmarked);
            else if (has(saved, "utf16"))
                EXPECT_EQ(layout.encoding, TextEncoding::utf16le);
            else if (has(saved, "latin1") || has(saved, "cp1252"))
                EXPECT_EQ(layout.encoding, TextEncoding::latin1);
            else
                EXPECT_TRUE(layout.encoding == TextEncoding::utf8 || layout.encoding == TextEncoding::utf8WithMark);
        }
    }
    // At least 30 saves must have been compared, so the loop can't pass by finding none.
    EXPECT_GE(saves, 30u);
}

// What pandas writes with df.to_csv(path, sep="\t"), its index and header
// left on (tests/fixtures/spreadsheet/Pandas-*): refused at the header row
// with its cause, not read as records moved to a coordinate of 0.
TEST(Import, APandasSaveWithItsIndexAndHeaderIsRefusedWithTheirName)
{
    std::size_t files = 0;
    for (const SpreadsheetFile& save : spreadsheetFiles) {
        if (!save.name.starts_with("Pandas-"))
            continue;
        SCOPED_TRACE(save.name);
        ++files;
        const StoreKind kind = save.name.find("TourBook") != std::string_view::npos
                                   ? StoreKind::tourBookRecords
                                   : StoreKind::destinationBodies;
        RecordList records;
        const Outcome outcome = importExchangeBytes(save.bytes, kind, records);
        ASSERT_TRUE(outcome.problem());
        EXPECT_EQ(describe(outcome),
                  u"Line 1: the line holds the column numbers 0, 1, 2, ... of a header row and an "
                  u"index column; save the file without them; nothing was written.");
        // Without the header row, the index column shifts the texts: a line
        // whose last text stands after the tenth field is refused.
        std::string_view body = save.bytes.substr(save.bytes.find('\n') + 1);
        const Outcome shifted = importExchangeBytes(body, kind, records);
        ASSERT_TRUE(shifted.problem());
        EXPECT_NE(describe(shifted).find(u"the columns look shifted by an index column"),
                  std::u16string::npos)
            << toUtf8(describe(shifted));
    }
    // Exactly two Pandas files are expected.
    EXPECT_EQ(files, 2u);
}

// Records whose texts survive a text file: within U+00FF, without tabs or
// line ends, a non-empty component1, whole degrees between -45 and 45.
void fillForRoundTrip(RecordList& records)
{
    // setTexts takes the texts in TextField order; text0 and text1 hold quotes and blanks at both
    // ends.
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
        // A header carries only its name and the tour-header flag.
        record.flags = DestinationRecord::isTourHeaderFlag;
    };
    // A destination before any header, an empty name, an empty component1, coordinates at 180,
    // texts of quotes alone, two headers in a row and 255-character texts.
    destination(u"before any tour", u"1", 45, -45);
    header(u"M\u00FCnchen \"tour\"");
    destination(u"", u"only component1", 0, 0);
    destination(u"no component1", u"", 180, -180);
    destination(u"\"\"\"", u"\"a\"\"b\"", 59.000001, -74.044502);
    destination(u"\"", u"x\"", -1, 13);
    header(u"");
    header(u" spaced ");
    destination(std::u16string(255, u'n'), std::u16string(255, u'c'), 44, -44);
}

TEST(RoundTrip, ExportThenImportGivesTheSameStoreFile)
{
    for (StoreKind kind : {StoreKind::destinationBodies, StoreKind::tourBookRecords}) {
        for (DecimalStyle style : {DecimalStyle::point, DecimalStyle::comma}) {
            SCOPED_TRACE((kind == StoreKind::tourBookRecords ? "tour book, " : "address file, ") +
                         std::string(style == DecimalStyle::point ? "point" : "comma"));
            TempDir dir;
            auto original = (dir / "Original.dat").u16string();
            auto text = (dir / "Exported.csv").u16string();
            auto copy = (dir / "Copy.dat").u16string();
            RecordList records;
            fillForRoundTrip(records);
            MessageRecorder messages;
            ASSERT_TRUE(kind == StoreKind::tourBookRecords ? show(writeTourBookFile(original, records))
                                                           : show(writeAddressFile(original, records)));
            show(exportStoreFile(original, text, style));
            ASSERT_TRUE(show(importToStoreFile(text, copy, kind, style, records)));
            EXPECT_TRUE(messages.messages.empty());
            // Compared as hex, so a mismatch shows where the two stores part.
            EXPECT_EQ(toHex(readBytes(dir / "Copy.dat")), toHex(readBytes(dir / "Original.dat")));
        }
    }
}

// A text file read, stored and exported again is the same text file: the
// coordinates' six decimals come back (pi/180 and 180/pi are each other's
// inverse within far less than a millionth of a degree), and so do the
// quotes of the texts.
TEST(RoundTrip, ImportThenExportGivesTheSameTextFile)
{
    std::string text = "\"Tour \"\"A\"\"\"\r\n";
    std::uint64_t state = 12345;
    // A 64-bit linear congruential step; dropping the low 11 bits keeps the higher bits, which
    // vary more from step to step.
    auto next = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return state >> 11;
    };
    auto coordinate = [&](std::uint64_t millionths) {
        // Appended piece by piece: g++ 12 at -O3 takes inserts and
        // literal + temporary for overlapping copies (-Wrestrict).
        const std::uint64_t value = millionths % 180'000'001;
        const std::string fraction = std::to_string(value % 1'000'000);
        // The sign comes from a fresh draw.
        std::string text = next() % 2 ? "-" : "";
        text += std::to_string(value / 1'000'000);
        text += '.';
        text.append(6 - fraction.size(), '0');
        text += fraction;
        return text;
    };
    std::vector<std::string> values = {"180.000000", "-180.000000", "0.000000", "59.000001",
                                       "-74.044502", "89.999999", "179.999999"};
    for (int i = 0; i < 3000; ++i)
        values.push_back(coordinate(next()));
    // One line per pair of values; 3007 values make 1503 lines, and the last value is left
    // unpaired.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        text += "\"n\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + values[i] + "\t" + values[i + 1] + "\t\"\"\"\"\t\"\"\r\n";
    for (StoreKind kind : {StoreKind::destinationBodies, StoreKind::tourBookRecords}) {
        TempDir dir;
        // The address file leaves out the tour header line.
        writeBytes(dir / "in.csv", kind == StoreKind::tourBookRecords ? text : text.substr(text.find('\n') + 1));
        RecordList records;
        ASSERT_TRUE(importToStoreFile((dir / "in.csv").u16string(), (dir / "Store.dat").u16string(), kind,
                                      DecimalStyle::point, records)
                        .ok());
        ASSERT_TRUE(exportStoreFile((dir / "Store.dat").u16string(), (dir / "out.csv").u16string(),
                                    DecimalStyle::point)
                        .ok());
        // Byte equality covers the doubled quotes and the six decimals as written.
        EXPECT_EQ(readBytes(dir / "out.csv"), readBytes(dir / "in.csv"));
    }
}

// Store texts that a text file can't carry as they are: a tab, a line end or
// U+0000 comes back a blank; U+0080 to U+009F come back as they were (the
// export writes UTF-8 for them, as a one-byte file is read as Windows-1252).
TEST(RoundTrip, TextsWithControlCharacters)
{
    TempDir dir;
    RecordList records;
    DestinationRecord& record = records.append();
    // A tab, a CR LF, a NUL and three characters between U+0080 and U+009F.
    record.setTexts({u"a\tb", u"c\r\nd", std::u16string_view(u"e\0f", 3), u"\u0080\u009F\u0085", u"", u"",
                     u"", u""});
    ASSERT_TRUE(writeAddressFile((dir / "Original.dat").u16string(), records).ok());
    ASSERT_TRUE(exportStoreFile((dir / "Original.dat").u16string(), (dir / "out.csv").u16string(),
                                DecimalStyle::comma)
                    .ok());
    // The export begins with the UTF-8 mark.
    EXPECT_EQ(readBytes(dir / "out.csv").substr(0, 3), "\xEF\xBB\xBF");
    RecordList read;
    ASSERT_TRUE(importExchangeFile((dir / "out.csv").u16string(), DecimalStyle::comma, read,
                                   StoreKind::destinationBodies)
                    .ok());
    ASSERT_EQ(read.size(), 1u);
    // A tab, a CR, an LF and a NUL each became one blank, so the CR LF gave two.
    EXPECT_EQ(textsOf(read[0]), (std::vector<std::u16string>{u"a b", u"c  d", u"e f",
                                                             u"\u0080\u009F\u0085", u"", u"", u"", u""}));
}

}  // namespace
}  // namespace qz
