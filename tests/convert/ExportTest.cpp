/*
 * Checks the export of a device store file into a tab-separated text file, and the command that
 * does it for each data set. Each test builds store bytes value by value with StoreBuilder, writes
 * them as store.dat in a fresh current folder, and runs exportStoreFile. It then compares the
 * exact bytes of text.csv, and the messages that show passed to a MessageRecorder, with the
 * expectations. Table-driven cases cover record layouts, bad and cut-off records, the choice of
 * character set, the head checks that decide whether text.csv is replaced at all, files that
 * cannot be opened, an export-import-export round trip, and the counting of texts written
 * otherwise.
 */
#include "convert/Wording.h"
#include "convert/Export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/Import.h"
#include "convert/StoreBuilder.h"
#include "platform/File.h"
#include "platform/Text.h"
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

// These are the two message texts that a bad store produces. Expectations compare whole message
// lists against them, so a change in wording fails every case that stops. Some cases spell out the
// second one followed by the offending tag and qualifier.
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
    Outcome run(const std::string& store, DecimalStyle style = DecimalStyle::comma,
                ExportEncoding encoding = ExportEncoding::automatic)
    {
        // The store file is rewritten on every call, so a case in a loop never sees the bytes of
        // the case before. The empty string gives a zero-byte store.dat.
        writeBytes("store.dat", store);
        // The recorder is created before show runs, so it catches this export's message only. It
        // is dropped when run returns.
        MessageRecorder recorder;
        show(exportStoreFile(u"store.dat", u"text.csv", style, encoding));
        // The sentinel is not "" so that a missing file can be told apart from an empty one.
        // text.csv is not deleted between calls, so an export that leaves the file alone reads
        // back the previous call's text.
        std::string text = std::filesystem::exists("text.csv") ? readBytes("text.csv") : "<none>";
        return {text, recorder.texts()};
    }
    // The same with the head in front of `records`.
    Outcome runRecords(const std::string& records, DecimalStyle style = DecimalStyle::comma,
                       ExportEncoding encoding = ExportEncoding::automatic)
    {
        // The count given to head is arbitrary: a head count of -99 is accepted too, in the head
        // cases below.
        return run(StoreBuilder().head(1).bytes() + records, style, encoding);
    }

    TempDir folder{true};
};

// A destination line with the given first column and everything else empty.
std::string emptyLine(const std::string& name, const char* pair = "0,000000\t0,000000")
{
    // The line has ten columns: the quoted name, five empty quoted components, the unquoted
    // coordinate pair, two empty quoted texts, and CRLF. The default pair uses comma style, so a
    // point-style caller passes its own, such as "1.500000\t0.000000".
    return "\"" + name + "\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + pair + "\t\"\"\t\"\"\r\n";
}

// One worked example: the records follow a head, and text and messages are the whole expected file
// and the full message list.
struct RecordCase {
    const char* what;
    std::string records;  // after the head
    DecimalStyle style;
    std::string text;
    Messages messages;
};

// Lets a case write a chained builder expression in place and take its bytes in one step.
std::string bytesOf(StoreBuilder& builder)
{
    return builder.bytes();
}

TEST_F(Export, WorkedExamples)
{
    // With comma style, the coordinates 50 and 180 print with six decimals: 50,000000 and
    // 180,000000.
    const Destination named{u"Home", u"Main St 1", u"12345", u"Town", u"", u"", 50, 180, u"t0", u"t1"};
    const std::string namedLine =
        "\"Home\"\t\"Main St 1\"\t\"12345\"\t\"Town\"\t\"\"\t\"\"\t50,000000\t180,000000\t\"t0\"\t\"t1\"\r\n";
    // Every case here has a good head, and at most one message is expected. When a record is bad,
    // the lines of the records before it stay and nothing after it is read; the "after a good
    // record" cases keep namedLine for this reason. The first case is spelled as raw bytes and
    // expects only the name line, because a tour header's stop count is never written. The cases
    // also fix the column order, with component5 in column 4 and component4 in column 5. A
    // negative component count reads no component groups, so the two reals follow at once.
    const RecordCase cases[] = {
        {"a tour header named A with two stops",
         hexBytes("CB 10 00 00 FF FE FF 01 41 00 01 00 00 00 02 00 00 00"), DecimalStyle::comma,
         "\"A\"\r\n", {}},
        {"a destination, 50 and 180 degrees, comma", bytesOf(StoreBuilder().destination(named)),
         DecimalStyle::comma, namedLine, {}},
        {"a destination, 50 and 180 degrees, point", bytesOf(StoreBuilder().destination(named)),
         DecimalStyle::point,
         "\"Home\"\t\"Main St 1\"\t\"12345\"\t\"Town\"\t\"\"\t\"\"\t50.000000\t180.000000\t\"t0\"\t\"t1\"\r\n",
         {}},
        {"an unnamed destination begins with 4299 and 3",
         bytesOf(StoreBuilder().destination({.component1 = u"Street", .latitude = -8.25})),
         DecimalStyle::comma, "\"\"\t\"Street\"\t\"\"\t\"\"\t\"\"\t\"\"\t-8,250000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"an unnamed destination with component5 (4299 and 5): column 4 filled, column 5 empty",
         bytesOf(StoreBuilder().destination({.component5 = u"five"})), DecimalStyle::comma,
         "\"\"\t\"\"\t\"\"\t\"\"\t\"five\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"component4 goes to column 5",
         bytesOf(StoreBuilder().destination({.component4 = u"four"})), DecimalStyle::comma,
         "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"four\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"a named tour stop and an unnamed one; the export goes on after them",
         bytesOf(StoreBuilder()
                     .tourStop({.name = u"Stop", .component1 = u"c"})
                     .tourStop({.text1 = u"x"})
                     .tourHeader(u"B", 0)),
         DecimalStyle::comma,
         "\"Stop\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n"
         "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"x\"\r\n\"B\"\r\n",
         {}},
        {"a tour header with an empty name; its stop count is not written",
         bytesOf(StoreBuilder().tourHeader(u"", 3)), DecimalStyle::comma, "\"\"\r\n", {}},
        {"a negative integer in a tour header's name place",
         bytesOf(StoreBuilder().integer(4299).integer(-5).integer(1).integer(0)), DecimalStyle::comma,
         "\"\"\r\n", {}},
        {"a negative component count reads no groups",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(-2).real(0).real(0)
                     .integer(0).string(u"t0").integer(1).string(u"t1").integer(1)),
         DecimalStyle::comma, "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"t0\"\t\"t1\"\r\n", {}},
        {"further text pairs are dropped; the first pair's tag is not examined",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(0).real(0).real(0)
                     .integer(9).string(u"t0").integer(7).string(u"drop").integer(0)
                     .string(u"drop too").integer(1).string(u"t1").integer(1)),
         DecimalStyle::comma, "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"t0\"\t\"t1\"\r\n", {}},
        {"a tag that comes twice keeps the later text",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(2)
                     .integer(2).integer(0).string(u"first").integer(2).integer(0).string(u"second")
                     .real(0).real(0).integer(0).string(u"").integer(1).string(u"").integer(1)),
         DecimalStyle::comma, "\"\"\t\"\"\t\"second\"\t\"\"\t\"\"\t\"\"\t0,000000\t0,000000\t\"\"\t\"\"\r\n", {}},
        {"texts are not carried over from the record before",
         bytesOf(StoreBuilder().destination(named).destination({})), DecimalStyle::comma,
         namedLine + emptyLine(""), {}},
        {"tag 1 with qualifier 0 after a good record",
         bytesOf(StoreBuilder().destination(named).integer(4299).integer(3).integer(1)
                     .integer(1).integer(0).string(u"x")),
         DecimalStyle::comma, namedLine, {u"Unerwarteter DatenTyp 1,0"}},
        {"tag 6", bytesOf(StoreBuilder().integer(4299).integer(3).integer(1).integer(6).integer(0)),
         DecimalStyle::comma, "", {u"Unerwarteter DatenTyp 6,0"}},
        {"tag 2 with qualifier 1",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(1).integer(2).integer(1)),
         DecimalStyle::comma, "", {u"Unerwarteter DatenTyp 2,1"}},
        {"negative tag and qualifier",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(3).integer(-1).integer(-7)),
         DecimalStyle::comma, "", {u"Unerwarteter DatenTyp -1,-7"}},
        {"a record that begins with an integer other than 4299",
         bytesOf(StoreBuilder().destination(named).integer(4300).integer(3)), DecimalStyle::comma,
         namedLine, {unexpectedType}},
        {"the marker after a name is not 4299",
         bytesOf(StoreBuilder().string(u"N").integer(3).integer(3)), DecimalStyle::comma, "",
         {unexpectedType}},
        {"an unnamed tour stop with another integer in the marker's place",
         bytesOf(StoreBuilder().integer(4299).integer(0).integer(17).integer(3)), DecimalStyle::comma,
         "", {unexpectedType}},
        {"an integer where a component's text must stand",
         bytesOf(StoreBuilder().destination(named).integer(4299).integer(3).integer(1)
                     .integer(2).integer(0).integer(77)),
         DecimalStyle::comma, namedLine, {unexpectedFormat}},
        {"an integer where text0 must stand",
         bytesOf(StoreBuilder().integer(4299).integer(3).integer(0).real(0).real(0).integer(0)
                     .integer(5).integer(1).string(u"").integer(1)),
         DecimalStyle::comma, "", {unexpectedFormat}},
        {"the records after a bad one are never looked at",
         bytesOf(StoreBuilder().integer(1).destination(named)), DecimalStyle::comma, "",
         {unexpectedType}},
    };
    // SCOPED_TRACE puts the case's description in any failure. Each case runs a complete export of
    // its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = runRecords(c.records, c.style);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

// Like RecordCase, but the varying input is the requested encoding. The decimal style is always
// comma here.
struct CharsetCase {
    const char* what;
    std::string records;  // after the head
    ExportEncoding encoding;
    std::string text;
    Messages messages;
};

// Short names keep the case table readable.
constexpr auto automatic = ExportEncoding::automatic;
constexpr auto latin1 = ExportEncoding::latin1;
constexpr auto utf8 = ExportEncoding::utf8;
// This is the UTF-8 byte order mark. The export puts it at the start of every file it writes in
// UTF-8, and never in a one-byte-per-character file.
const std::string mark = "\xEF\xBB\xBF";

// A destination line of the given texts in column order (name, the
// components in columns 1 to 5, text0, text1) and coordinates 0.
std::string lineOf(const std::vector<std::string>& texts)
{
    // texts must hold at least eight entries. The coordinates go in after the sixth, so the eight
    // texts fill columns 0 to 5, then 8 and 9. For example, eight empty strings give the same line
    // as emptyLine("").
    std::string line;
    for (std::size_t i = 0; i < 8; ++i) {
        line += (i == 0 ? "\"" : "\t\"") + texts[i] + "\"";
        if (i == 5)
            line += "\t0,000000\t0,000000";
    }
    return line + "\r\n";
}

// A line with only the name column filled and everything else empty.
std::string nameLine(const std::string& name)
{
    return lineOf({name, "", "", "", "", "", "", ""});
}

TEST_F(Export, TheCharacterSetOfTheTextFile)
{
    // München fits in ISO 8859-1. Łódź has two characters beyond it, so under automatic it forces
    // the file into UTF-8.
    const std::string munich = StoreBuilder().tourStop({.name = u"M\u00FCnchen"}).bytes();
    const std::string lodz = StoreBuilder().tourStop({.name = u"\u0141\u00F3d\u017A"}).bytes();
    // These are the UTF-8 bytes the export must produce for Łódź, spelled out for comparison.
    const std::string lodzUtf8 = "\xC5\x81\xC3\xB3" "d\xC5\xBA";
    // A destination whose text0 is an integer: the record stops the export.
    const std::string textMissing =
        StoreBuilder().integer(4299).integer(3).integer(0).real(0).real(0).integer(0).integer(5).bytes();
    // The rule under automatic: a character beyond ISO 8859-1 switches the whole file to UTF-8
    // with the mark, including lines written before the wide text. This happens only when the wide
    // text is in a record that gets written. A wide text in or after a record that stops the
    // export, or in a cut-off record, leaves the file at one byte per character. With latin1, each
    // wide character becomes a question mark. A character above U+FFFF is written as one four-byte
    // sequence, and a lone surrogate as U+FFFD.
    const CharsetCase cases[] = {
        {"texts in ISO 8859-1 only: one byte each, no mark",
         munich + StoreBuilder().tourHeader(u"\u00FF", 1).tourStop({.text1 = u"\u00E9"}).bytes(),
         automatic, nameLine("M\xFCnchen") + "\"\xFF\"\r\n" + lineOf({"", "", "", "", "", "", "", "\xE9"}),
         {}},
        {"\u0141\u00F3d\u017A in the last record: the whole file in UTF-8", munich + munich + lodz,
         automatic, mark + nameLine("M\xC3\xBCnchen") + nameLine("M\xC3\xBCnchen") + nameLine(lodzUtf8),
         {}},
        {"a tour header's wide name", munich + StoreBuilder().tourHeader(u"Plze\u0148", 0).bytes(),
         automatic, mark + nameLine("M\xC3\xBCnchen") + "\"Plze\xC5\x88\"\r\n", {}},
        {"the only wide text after a record that stops the export", munich + textMissing + lodz,
         automatic, nameLine("M\xFCnchen"), {unexpectedFormat}},
        {"the only wide text in a record cut off by the end of the file",
         munich + lodz.substr(0, lodz.size() - 1), automatic, nameLine("M\xFCnchen"),
         {unexpectedFormat}},
        {"the only wide text after a bad record", munich + StoreBuilder().integer(7).bytes() + lodz,
         automatic, nameLine("M\xFCnchen"), {unexpectedType}},
        {"a wide text before a bad record: the lines before the problem in UTF-8, one message",
         lodz + munich + StoreBuilder().integer(7).bytes() + lodz, automatic,
         mark + nameLine(lodzUtf8) + nameLine("M\xC3\xBCnchen"), {unexpectedType}},
        {"a character above U+FFFF is one character of four bytes",
         StoreBuilder().tourStop({.text0 = u"\U0001F697"}).bytes(), automatic,
         mark + lineOf({"", "", "", "", "", "", "\xF0\x9F\x9A\x97", ""}), {}},
        {"a surrogate without its partner becomes U+FFFD",
         StoreBuilder().tourStop({.name = u"a\xD83D", .component1 = u"\xDE97z"}).bytes(), automatic,
         mark + lineOf({"a\xEF\xBF\xBD", "\xEF\xBF\xBDz", "", "", "", "", "", ""}), {}},
        {"latin1 writes a question mark for a wide character", munich + lodz, latin1,
         nameLine("M\xFCnchen") + nameLine("?\xF3" "d?"), {}},
        {"utf8 also for texts in ISO 8859-1", munich, utf8, mark + nameLine("M\xC3\xBCnchen"), {}},
        {"utf8 with a problem after the lines", munich + textMissing, utf8,
         mark + nameLine("M\xC3\xBCnchen"), {unexpectedFormat}},
    };
    // The comparison uses hex forms so that a failure shows readable bytes instead of raw
    // non-ASCII text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto outcome = runRecords(c.records, DecimalStyle::comma, c.encoding);
        // Comparing hex keeps the check byte-exact while making a mismatch visible at the byte
        // where it starts.
        EXPECT_EQ(test::toHex(outcome.text), test::toHex(c.text));
        EXPECT_EQ(outcome.messages, c.messages);
    }
}

TEST_F(Export, AnEmptyDataSetIsAnEmptyFileUnlessUtf8IsAskedFor)
{
    // Both a zero-byte store and a head with no records are empty data sets. Only utf8 still
    // writes something: the mark on its own.
    for (const std::string& store : {std::string(), StoreBuilder().head(0).bytes()}) {
        EXPECT_EQ(run(store, DecimalStyle::comma, automatic).text, "");
        EXPECT_EQ(run(store, DecimalStyle::comma, latin1).text, "");
        EXPECT_EQ(run(store, DecimalStyle::comma, utf8).text, mark);
    }
    // A store file that is not one leaves the text file alone in every case.
    writeBytes("text.csv", "old\r\n");
    // The loop left a text.csv behind, so it is overwritten first. That way "old\r\n" afterwards
    // proves an unaccepted version string left the file untouched, even with utf8.
    EXPECT_EQ(run(StoreBuilder().string(u"V002.000").bytes(), DecimalStyle::comma, utf8).text, "old\r\n");
}

// Texts that a UTF-8 file keeps and a file of one byte per character
// cannot: beyond ISO 8859-1, above U+FFFF, and next to them the characters
// that spreadsheets and the import treat specially.
const Destination wideTexts[] = {
    {u"\u0141\u00F3d\u017A", u"ul. Piotrkowska 1", u"90-001", u"\u0141\u00F3d\u017A", u"",
     u"\u0141\u00F3dzkie", 51.759445, 19.457216, u"", u"\u20AC 5"},
    {u"Plze\u0148 \"n\u00E1m\u011Bst\u00ED\"", u"n\u00E1m. Republiky", u"", u"Plze\u0148", u"CZ",
     u"", 49.747, 13.377, u"\U0001F697 \u00FF", u""},
    {u"\u00C5re", u"", u"", u"", u"", u"\u00E5", -0.5, 180, u"", u"\U0010FFFF"},
};

// With `keepCoordinates` false, all coordinates are 0, which survives a text
// file exactly (other values may move in the sixth decimal: the two
// conversion factors are not each other's inverse).
std::string wideStore(bool keepCoordinates = true)
{
    // The head count is arbitrary, as elsewhere.
    StoreBuilder builder;
    builder.head(3);
    // Each destination is copied, so zeroing the coordinates never changes the shared wideTexts
    // table.
    for (Destination d : wideTexts) {
        if (!keepCoordinates)
            d.latitude = d.longitude = 0;
        builder.destination(d);
    }
    return builder.bytes();
}

// The text with its quotes doubled, in quotes as the export writes it.
std::u16string doubledQuotes(std::u16string_view text, bool quoted)
{
    // For example, Plzeň "náměstí" becomes "Plzeň ""náměstí""" with the outer quotes. With quoted
    // false, only the inner quotes are doubled.
    std::u16string doubled = quoted ? u"\"" : u"";
    for (char16_t c : text) {
        doubled += c;
        if (c == u'"')
            doubled += c;
    }
    if (quoted)
        doubled += u'"';
    return doubled;
}

// The export's UTF-8, decoded here on its own: the mark, then for every
// record a line whose quoted texts are the store's texts exactly, but for
// their quotes, doubled.
TEST_F(Export, AUtf8FileHoldsTheStoresTextsExactly)
{
    // Point style is used so the coordinate columns can be checked as -0.500000 and 180.000000.
    const std::string text = run(wideStore(), DecimalStyle::point).text;
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // The text is decoded and encoded again. Any bytes that do not come back unchanged make the
    // assertion fail before the columns are compared.
    const std::u16string decoded = fromUtf8(text.substr(3));
    ASSERT_EQ(toUtf8(decoded), text.substr(3)) << "not well-formed UTF-8";

    std::vector<std::vector<std::u16string>> lines;
    // Every line, including the last, must end in CRLF, or the ASSERT_NE stops the test. No text
    // in wideTexts holds a tab, so splitting at every tab gives the columns exactly.
    for (std::size_t begin = 0; begin < decoded.size();) {
        std::size_t end = decoded.find(u"\r\n", begin);
        ASSERT_NE(end, std::u16string::npos);
        std::vector<std::u16string> fields;
        std::u16string_view line(decoded.data() + begin, end - begin);
        // find gives npos when no tab is left, and substr then takes the rest of the line as the
        // last field.
        for (std::size_t field = 0;; ++field) {
            std::size_t tab = line.find(u'\t');
            fields.emplace_back(line.substr(0, tab));
            if (tab == std::u16string_view::npos)
                break;
            line.remove_prefix(tab + 1);
        }
        lines.push_back(fields);
        begin = end + 2;
    }
    ASSERT_EQ(lines.size(), std::size(wideTexts));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Destination& d = wideTexts[i];
        // The expected values follow the export's column order: component5 comes before
        // component4. The coordinate columns are left empty here because they are checked on their
        // own below.
        const std::u16string expected[] = {d.name, d.component1, d.component2, d.component3,
                                           d.component5, d.component4, u"", u"", d.text0, d.text1};
        ASSERT_EQ(lines[i].size(), 10u) << i;
        // Columns 6 and 7 hold unquoted coordinates, so they are skipped in the text comparison.
        for (std::size_t column : {0, 1, 2, 3, 4, 5, 8, 9})
            EXPECT_EQ(lines[i][column], doubledQuotes(expected[column], true)) << i << " " << column;
    }
    // Only the third record is checked here; its coordinates print with six decimals in point
    // style.
    EXPECT_EQ(lines[2][6], u"-0.500000");
    EXPECT_EQ(lines[2][7], u"180.000000");
}

// Export, import and export again keep every text and every byte of the
// store file.
TEST_F(Export, WideTextsSurviveExportImportExport)
{
    // The coordinates are zeroed so that the comparison of again.dat with the store can be
    // byte-exact; see wideStore.
    const std::string store = wideStore(false);
    const std::string text = run(store, DecimalStyle::comma).text;
    RecordList records;
    MessageRecorder recorder;
    // The import reads the comma-style text back into a destination store, which must equal the
    // original store byte for byte.
    ASSERT_TRUE(show(importToStoreFile(u"text.csv", u"again.dat", StoreKind::destinationBodies,
                                  DecimalStyle::comma, records)));
    EXPECT_EQ(test::toHex(readBytes("again.dat")), test::toHex(store));
    // Exporting the re-imported store must give the very same text file, mark included.
    show(exportStoreFile(u"again.dat", u"again.csv", DecimalStyle::comma));
    EXPECT_EQ(readBytes("again.csv"), text);
    EXPECT_EQ(recorder.texts(), Messages{});
}

// Cutting a record anywhere inside it is reported, and the lines of the
// records before it stay.
TEST_F(Export, ARecordCutOffAnywhereIsReportedAfterTheLinesBefore)
{
    // Every field is filled so that every kind of value in the record gets cut somewhere.
    const Destination full{u"Name", u"c1", u"c2", u"c3", u"c4", u"c5", 1, 2, u"t0", u"t1"};
    std::string good = StoreBuilder().tourHeader(u"Before", 1).bytes();
    // One complete record of each layout the export reads.
    const std::pair<const char*, std::string> records[] = {
        {"named destination", StoreBuilder().destination(full).bytes()},
        {"unnamed destination", StoreBuilder().destination({.component2 = u"x"}).bytes()},
        {"tour header", StoreBuilder().tourHeader(u"Tour", 2).bytes()},
        {"named tour stop", StoreBuilder().tourStop(full).bytes()},
        {"unnamed tour stop", StoreBuilder().tourStop({}).bytes()},
    };
    for (const auto& [what, record] : records) {
        // The uncut record must pass first. Otherwise a message in the cut runs could come from
        // the record itself rather than from the cut.
        ASSERT_EQ(runRecords(good + record).messages, Messages{}) << what;
        // Every prefix from one byte up to one short of the whole record is tried. Each must give
        // just the Before line and one unexpectedFormat message.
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
    // The accepted version string is V001.000, with the case exactly as shown. The head is
    // accepted only when that string is followed by a complete head count, whatever the count's
    // value. Every shorter, different or other-kind start leaves text.csv as it was and reports
    // unexpectedFormat.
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
        // "old\r\n" is written before each case, so a text of "old\r\n" afterwards means the
        // export did not touch the file.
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
    // The export gives the problem for its caller to show; it shows nothing.
    const qz::Outcome outcome = exportStoreFile(u"missing.dat", u"text.csv", DecimalStyle::comma);
    EXPECT_TRUE(recorder.messages.empty());
    ASSERT_TRUE(outcome.problem());
    EXPECT_EQ(describe(outcome), u"missing.dat was not found.");
    EXPECT_EQ(outcome.problem()->kind, MessageKind::warning);
    EXPECT_EQ(readBytes("text.csv"), "edited\r\n");

    // A path through a folder that does not exist gets its own message, and no text file is
    // created.
    show(exportStoreFile(u"no folder/missing.dat", u"new.csv", DecimalStyle::comma));
    EXPECT_EQ(recorder.texts().back(), u"no folder/missing.dat contains an invalid path.");
    EXPECT_FALSE(std::filesystem::exists("new.csv"));
}

TEST_F(Export, AStoreFileHeldByTheNavigationSoftwareLeavesTheTextFileAlone)
{
    writeBytes("store.dat", StoreBuilder().head(1).tourHeader(u"T", 0).bytes());
    writeBytes("text.csv", "edited\r\n");
    // holder keeps store.dat open through File. The export's own open of the store then fails, and
    // that failure is what this test relies on.
    File holder;
    ASSERT_TRUE(holder.open(u"store.dat", modeRead));
    MessageRecorder recorder;
    show(exportStoreFile(u"store.dat", u"text.csv", DecimalStyle::comma));
    // The export stops before creating or replacing text.csv, so the earlier text stays.
    EXPECT_EQ(recorder.texts(), Messages{u"A sharing violation occurred while accessing store.dat."});
    EXPECT_EQ(readBytes("text.csv"), "edited\r\n");
    holder.close();
}

TEST_F(Export, ATextFileThatCannotBeCreated)
{
    // Both an empty store and one with a record give the same message, so even an empty data set
    // still opens the text file.
    for (const std::string& store : {std::string(), StoreBuilder().head(1).tourHeader(u"T", 0).bytes()}) {
        writeBytes("store.dat", store);
        MessageRecorder recorder;
        show(exportStoreFile(u"store.dat", u"no folder/text.csv", DecimalStyle::comma));
        EXPECT_EQ(recorder.texts(),
                  Messages{u"Can't open File:\nThe folder of no folder/text.csv does not exist."});
    }
    // The store file was closed: it can be had for exclusive use again.
    File store;
    // Opening the store again only succeeds if the failed export closed it.
    EXPECT_TRUE(store.open(u"store.dat", modeRead));
}

// A text file that another program holds open (a spreadsheet showing it)
// is left as it is. Windows users are told it is in use, naming it, as the
// import tells them; elsewhere "Can't open File" goes on to say so.
TEST_F(Export, ATextFileHeldOpenByAnotherProgram)
{
    writeBytes("store.dat", StoreBuilder().head(1).tourHeader(u"T", 0).bytes());
    writeBytes("text.csv", "edited\r\n");
    File holder;
    // While holder keeps text.csv open, the export must not replace it. The expected message
    // differs by platform.
    ASSERT_TRUE(holder.open(u"text.csv", modeRead));
    MessageRecorder recorder;
    show(exportStoreFile(u"store.dat", u"text.csv", DecimalStyle::comma));
#ifdef _WIN32
    EXPECT_EQ(recorder.texts(), Messages{u"A sharing violation occurred while accessing text.csv."});
#else
    EXPECT_EQ(recorder.texts(), Messages{u"Can't open File:\ntext.csv is in use by another program."});
#endif
    // The holder is closed before reading back, so readBytes is not blocked.
    holder.close();
    EXPECT_EQ(readBytes("text.csv"), "edited\r\n");
    File store;
    EXPECT_TRUE(store.open(u"store.dat", modeRead)) << "the store file was closed";
}

TEST_F(Export, BothFilesAreClosedAfterEveryEnd)
{
    // These stores cover four endings: an empty data set, a good record, a bad record after a good
    // head, and an unaccepted version.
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
        // text.csv exists only when the export created it or an earlier case left it; the remove
        // below clears it before the next case.
        if (std::filesystem::exists("text.csv")) {
            EXPECT_TRUE(textFile.open(u"text.csv", modeRead));
        }
        storeFile.close();
        textFile.close();
        // Removing the file means the next case's exists check reflects that run alone.
        std::filesystem::remove("text.csv");
    }
}

TEST_F(Export, TheStoreFileIsNotChanged)
{
    // The trailing integer makes the export stop with a message. Even then, store.dat must keep
    // every byte.
    std::string store = StoreBuilder().head(2).destination({.name = u"x"}).integer(3).bytes();
    run(store);
    EXPECT_EQ(readBytes("store.dat"), store);
}

// The three buttons' commands use the data sets' device paths below the
// current folder, and messages show those paths as they are.
TEST_F(Export, TheCommandsUseTheDataSetsPaths)
{
#ifdef _WIN32
    // On Windows the device paths start at the drive root, so the paths made here would not be
    // where the commands look.
    GTEST_SKIP() << "device paths are rooted on the current drive, not the current folder";
#endif
    // The device folders are laid out below the current folder: the stores go under
    // ResidentFlash/Navigation and the text files into "sdmmc disk".
    std::filesystem::create_directories("ResidentFlash/Navigation");
    std::filesystem::create_directory("sdmmc disk");
    writeBytes("ResidentFlash/Navigation/TourBookManager.dat",
               StoreBuilder().head(1).tourHeader(u"Tour", 0).bytes());
    writeBytes("ResidentFlash/Navigation/LastDestinationsManager.dat",
               StoreBuilder().head(1).destination({.latitude = 1.5}).bytes());
    MessageRecorder recorder;
    // Each command picks its data set's store and text paths itself. Only the decimal style is
    // passed in.
    show(exportCommand(DataSet::TourBook, DecimalStyle::comma));
    show(exportCommand(DataSet::LastDestinations, DecimalStyle::point));
    show(exportCommand(DataSet::AddressBook, DecimalStyle::comma));
    EXPECT_EQ(readBytes("sdmmc disk/TourBook.csv"), "\"Tour\"\r\n");
    EXPECT_EQ(readBytes("sdmmc disk/LastDestinations.csv"), emptyLine("", "1.500000\t0.000000"));
    // No AddressBook store was written. Its command reports Favorites.dat missing, naming the path
    // with backslashes as it stands.
    EXPECT_EQ(recorder.texts(), Messages{u"\\ResidentFlash\\Navigation\\Favorites.dat was not found."});
}

// The texts that the export writes otherwise than they are, as the line
// writer tells them, counted with the first record that holds one; long
// texts are written in runs, so each kind stands in several places of one.
TEST(TextChanges, CountTheTextsWrittenOtherwise)
{
    // blanked marks a text that holds a tab, CR, LF or NUL, which is written as a blank. replaced
    // marks a text holding a character the chosen encoding cannot hold, or a lone surrogate. One
    // text can be both.
    struct Case {
        std::u16string text;
        ExportEncoding encoding;
        bool blanked;
        bool replaced;
    };
    // The cases pin the edges. U+00FF, U+00A0 and U+001F go through one-byte-per-character output
    // unchanged, while U+0100 and the euro sign are replaced. Under UTF-8, only lone surrogates
    // count as replaced. The longer texts put the changed character at different places in the
    // text.
    const Case cases[] = {
        {u"M\u00FCnchen Marienplatz 1", latin1, false, false},
        {u"M\u00FCnchen Marienplatz 1", utf8, false, false},
        {u"\u00FF\u00A0\u0020\u00E4abcd", latin1, false, false},
        {u"abcdefg\th", latin1, true, false},
        {u"abcdef\ngh", utf8, true, false},
        {u"abcde\rfgh", latin1, true, false},
        {std::u16string(u"abcd\0fgh", 8), utf8, true, false},
        {u"abcdefgh\u001F", latin1, false, false},
        {u"abc\u0100efgh", latin1, false, true},
        {u"abc\u0100efgh", utf8, false, false},
        {u"abcdefg\u20AC", latin1, false, true},
        {u"abcdefg\U0001F600", utf8, false, false},
        {u"abcdefg\xD83D", utf8, false, true},
        {u"abcd\xDE00\tgh", utf8, true, true},
        {u"\u00E4\u00F6\u00FC\u00DFabcdefgh\u0100", latin1, false, true},
        {u"\u00E4\u00F6\u00FC\u00DFabcdefgh\tx", latin1, true, false},
        {u"\u00E4\u00F6\u00FC\u00DFab\rdefgh", latin1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        DestinationRecord record;
        // The name is set so that the record has another, unchanged text next to text1.
        record.setText(DestinationRecord::name, u"Name");
        record.setText(DestinationRecord::text1, c.text);
        MemorySink sink;
        BufferedWriter writer(sink);
        ExchangeLineWriter lines(writer, DecimalStyle::point, c.encoding);
        TextChanges changes;
        // The same record is written as records 1 and 2. Each kind therefore counts two texts, and
        // firstRecord stays at 1.
        for (std::size_t number : {1u, 2u}) {
            ExchangeLineWriter::Changes line;
            // write fills line with what it changed in this one record, and note adds that to the
            // running totals under the record's number.
            ASSERT_TRUE(lines.write(record.view(), &line));
            changes.note(record.view(), number, line);
        }
        EXPECT_EQ(changes.blanked.texts, c.blanked ? 2u : 0u);
        EXPECT_EQ(changes.replaced.texts, c.replaced ? 2u : 0u);
        if (c.blanked || c.replaced) {
            EXPECT_EQ((c.blanked ? changes.blanked : changes.replaced).firstRecord, 1u);
        }
    }
}

}  // namespace
}  // namespace qz
