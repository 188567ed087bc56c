#include "exchange/LineParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

TextLayout layoutOf(const std::string& bytes, std::uint32_t capacity)
{
    MemorySource source(bytes);
    BufferedReader reader(source, capacity);
    return detectTextLayout(reader);
}

std::string utf16le(std::u16string_view units)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST(TextLayout, TheSeparatorIsToldFromTheWholeText)
{
    const std::string exported = "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1,5\t2,5\t\"\"\t\"\"\r\n";
    const std::string semicolons = "n;c;;;;;1,5;2,5;;\r\n";
    const std::string commas = "n,c,,,,,\"1,5\",\"2,5\",,\r\n";
    // What a spreadsheet saves after it opened a tab-separated file without
    // splitting its lines: each line one quoted cell, quotes doubled.
    const std::string cell = "\"\"\"n\"\"\t\"\"c\"\"\t\"\"\"\"\t\"\"\"\"\t\"\"\"\"\t\"\"\"\"\t1,5\t2,5\t\"\"\"\"\t\"\"\"\"\"";
    struct Case {
        const char* what;
        std::string bytes;
        char16_t separator;
        bool separatorLine = false;
        bool cellLines = false;
        char16_t cellSeparator = 0;
    };
    const Case cases[] = {
        {"nothing", "", u'\t'},
        {"one field a line", "\"Tour\"\r\n\"n\"\r\n", u'\t'},
        {"the export's lines", "\"Tour\"\r\n" + exported, u'\t'},
        {"semicolons", semicolons + semicolons, u';'},
        {"commas", commas, u','},
        {"six semicolons are not enough", "a;b;c;d;e;f;g\r\n", u'\t'},
        {"seven are", "a;b;c;d;e;f;g;h\n", u';'},
        {"one tab anywhere decides", semicolons + "a\tb\n", u'\t'},
        {"semicolons before commas", commas + semicolons, u';'},
        {"semicolons inside quotes do not count", "\"a;b;c;d;e;f;g;h\",x,y,z,1,2,3,4\n", u','},
        {"nor do commas", "\"a,b,c,d,e,f,g,h\";\"1,5\"\n", u'\t'},
        {"a doubled quote stays inside", "\"a\"\";b;c;d;e;f;g;h\"\n", u'\t'},
        {"a quote inside an unquoted field is none", "a\"b;c;d;e;f;g;h;i\"\n", u';'},
        {"lines end at CR alone", "a;b;c\rd;e;f;g;h\r", u'\t'},
        {"a quote open at a line end closes there", "\"a\rb;c;d;e;f;g;h;i\r", u';'},
        {"the separator line", "sep=;\r\n" + exported, u';', true},
        {"the separator line, a tab", "sep=\t\n" + semicolons, u'\t', true},
        {"the separator line, a bar", "sep=|\n", u'|', true},
        {"the separator line, then nothing", "sep=,", u',', true},
        {"no separator line: more on it", "sep=;;\n" + semicolons, u';'},
        {"no separator line: a quote", "sep=\"\n", u'\t'},
        {"no separator line: not the first", "\nsep=;\n", u'\t'},
        {"no separator line: upper case", "SEP=;\n", u'\t'},
        {"one-cell lines", cell + "\r\n\"\"\"Tour\"\"\"\r\n" + cell + "\r\n", u'\t', false, true},
        {"one-cell lines padded with semicolons", cell + ";;;\r\n" + cell + "\r\n", u'\t', false,
         true, u';'},
        {"one-cell lines followed by commas", "\"\"\"Tour\"\"\";,\n" + cell + " ,;\n", u'\t', false,
         true, u','},
        {"a one-cell line in the middle", exported + cell + "\n" + exported, u'\t', false, true},
        // A first quoted field that holds a tab and ends the line, but is
        // followed by more: the export's lines never look like that.
        {"quoted, a tab inside, then more", "\"a\tb\"x\n", u'\t'},
        {"quoted, a tab inside, the quote not closed", "\"a\tb\n", u'\t'},
        {"quoted, a tab outside", "\"a\"\t\"b;c\"\n", u'\t'},
        {"a one-cell line without a tab is none", "\"\"\"Tour\"\"\";;;\n" + exported, u'\t'},
        // Long runs inside a quoted first field are looked at eight bytes at
        // a time: a tab inside one, a line end inside one.
        {"a one-cell line of long runs", exported + "\"Marienplatz 1\tKarlsplatz 2 \tStachus\"\r\n",
         u'\t', false, true},
        {"a long quoted line without a tab is none", exported + "\"Marienplatz 12345678 Karlsplatz\"\r\n",
         u'\t'},
        {"a long quoted field ends at a CR inside a run",
         exported + "\"Marienplatz 12345678\rKarl\tsplatz\"\r\n", u'\t'},
        {"a long quoted field ends at a LF inside a run",
         exported + "\"Marienplatz 12345678\nKarl\tsplatz\"\r\n", u'\t'},
    };
    for (const auto& c : cases) {
        for (std::uint32_t capacity : {1u, 3u, 64u * 1024u}) {
            SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(capacity));
            TextLayout layout = layoutOf(c.bytes, capacity);
            EXPECT_EQ(layout.separator, c.separator);
            EXPECT_EQ(layout.separatorLine, c.separatorLine);
            EXPECT_EQ(layout.cellLines, c.cellLines);
            EXPECT_EQ(layout.cellSeparator, c.cellSeparator);
            EXPECT_EQ(layout.encoding, TextEncoding::latin1);

            // The same characters in UTF-8 with its mark and in UTF-16.
            TextLayout marked = layoutOf("\xEF\xBB\xBF" + c.bytes, capacity);
            EXPECT_EQ(marked.encoding, TextEncoding::utf8WithMark);
            TextLayout wide = layoutOf(utf16le(fromUtf8(c.bytes)), capacity);
            EXPECT_EQ(wide.encoding, TextEncoding::utf16le);
            for (const TextLayout& other : {marked, wide}) {
                EXPECT_EQ(other.separator, c.separator);
                EXPECT_EQ(other.separatorLine, c.separatorLine);
                EXPECT_EQ(other.cellLines, c.cellLines);
                EXPECT_EQ(other.cellSeparator, c.cellSeparator);
            }
        }
    }
    // The character set is told alongside, also when the bytes that decide
    // it come after those that decide the separator.
    EXPECT_EQ(layoutOf(semicolons + "\xC3\xA4\n", 5).encoding, TextEncoding::utf8);
    EXPECT_EQ(layoutOf(semicolons + "\xC3\xA4\xE4\n", 5).encoding, TextEncoding::latin1);
    EXPECT_EQ(layoutOf("\xE4;" + semicolons, 5).separator, u';');
}

// Without a tab, the lines are split at ';' and at ',' and the separator
// is the one under which more lines have the shape of a record (or, in a
// tour book, of a tour header); a tie goes to ';'.
TEST(TextLayout, TheSeparatorIsTheOneThatGivesMoreLinesTheirShape)
{
    auto layout = [](const std::string& bytes, LineSet set = LineSet::destinations) {
        MemorySource source(bytes);
        BufferedReader reader(source, 7);
        return detectTextLayout(reader, set);
    };
    // A comma file whose text holds eight numbers with semicolons.
    const std::string gates = "Halle,Tore 1;2;3;4;5;6;7;8,c2,c3,c5,c4,48.1,11.5,t0,t1\n";
    const std::string plain = "B,x,c2,c3,c5,c4,48.2,11.6,,\n";
    TextLayout found = layout(gates + plain);
    EXPECT_EQ(found.separator, u',');
    EXPECT_TRUE(found.separatorByShapes);
    EXPECT_EQ(found.shapedLines, 2u);
    EXPECT_EQ(found.otherShapedLines, 1u);
    // The same line alone: both shapes hold, and ';' wins the tie.
    EXPECT_EQ(layout(gates).separator, u';');
    // A tour book: its headers count where they hold the separator.
    const std::string tours = "\"Tour\";;;;\n" + gates + "\"Tour 2\";;\n";
    EXPECT_EQ(layout(tours, LineSet::toursAndStops).separator, u';');
    EXPECT_EQ(layout(tours).separator, u';');
    EXPECT_EQ(layout("\"Tour\"\n" + gates + plain + "\"Tour 2\"\n", LineSet::toursAndStops).separator,
              u',');
    // No line of a record's shape either way: seven separators decide, as
    // before.
    const TextLayout many = layout("a;b;c;d;e;f;g;h;i;j;k;l\n");
    EXPECT_EQ(many.separator, u';');
    EXPECT_FALSE(many.separatorByShapes);
}

// UTF-16 without its mark is told by its NUL bytes; a named character set
// is taken as it is, its mark skipped.
TEST(TextLayout, UnmarkedUtf16AndANamedCharacterSet)
{
    auto layout = [](const std::string& bytes, std::optional<TextEncoding> named = std::nullopt) {
        MemorySource source(bytes);
        BufferedReader reader(source, 5);
        return detectTextLayout(reader, LineSet::destinations, named);
    };
    std::string little, big;
    for (char16_t c : std::u16string(u"n;c;;;;;1;2;;\r\n\u00FC;c;;;;;1;2;;\r\n")) {
        little += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        big += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    EXPECT_EQ(layout(little).encoding, TextEncoding::utf16leUnmarked);
    EXPECT_EQ(layout(little).separator, u';');
    EXPECT_EQ(layout(big).encoding, TextEncoding::utf16beUnmarked);
    // Two NULs side by side: UTF-32 or a binary file, not UTF-16.
    EXPECT_EQ(layout(std::string("n\0\0\0;\0\0\0", 8)).encoding, TextEncoding::latin1);
    // A lone NUL in a text: no UTF-16 either.
    EXPECT_EQ(layout(std::string("name;c;;;;;1;2;;\0\n", 18)).encoding, TextEncoding::latin1);

    EXPECT_EQ(layout("M\x9Fnchen\n", TextEncoding::macRoman).encoding, TextEncoding::macRoman);
    EXPECT_EQ(layout("\xEF\xBB\xBF" "a\n", TextEncoding::utf8).encoding, TextEncoding::utf8WithMark);
    EXPECT_EQ(layout("\xC3\xA4\n", TextEncoding::latin1).encoding, TextEncoding::latin1);
    EXPECT_EQ(layout(std::string("\xFF\xFE" "a\0", 4), TextEncoding::utf16le).encoding, TextEncoding::utf16le);
    EXPECT_EQ(layout(std::string("a\0", 2), TextEncoding::utf16le).encoding, TextEncoding::utf16leUnmarked);
    EXPECT_EQ(layout(big, TextEncoding::utf16be).encoding, TextEncoding::utf16beUnmarked);
}

// What a parsed line came to, as text for the tables below: the record's
// texts in column order (name|c1|c2|c3|c5|c4|text0|text1) and coordinates,
// "tour NAME", "nothing", or the fault.
std::string parsed(const TextLayout& layout, LineSet set, std::u16string line, std::size_t number = 4)
{
    ExchangeLineParser parser(layout, set);
    DestinationRecordView record;
    switch (parser.parse(line, number, record)) {
    case ExchangeLineParser::nothing:
        return "nothing";
    case ExchangeLineParser::record:
        break;
    case ExchangeLineParser::refused: {
        const LineFault& fault = parser.fault();
        EXPECT_EQ(fault.lineNumber, number);
        EXPECT_EQ(fault.set, set);
        switch (fault.kind) {
        case LineFault::nulCharacter:
            return "NUL";
        case LineFault::quoteNotClosed:
            return "quote not closed";
        case LineFault::notOneCell:
            return "not one cell";
        case LineFault::fieldCount:
            return std::to_string(fault.fields) + " fields";
        case LineFault::textTooLong:
            return "too long";
        case LineFault::notCoordinate:
            return "coordinate " + std::to_string(fault.column) + ": " + toUtf8(fault.field);
        case LineFault::headerWords:
            return "column name " + std::to_string(fault.column) + ": " + toUtf8(fault.field);
        case LineFault::headerNumbers:
            return fault.indexColumn ? "index and header numbers" : "header numbers";
        case LineFault::shiftedColumns:
            return "shifted, " + std::to_string(fault.fields) + " fields";
        case LineFault::splitCoordinates:
            return "split " + toUtf8(fault.split[0]) + " " + toUtf8(fault.split[1]) + " " +
                   toUtf8(fault.split[2]);
        default:
            return "?";
        }
    }
    }
    using F = DestinationRecord::TextField;
    if (record.isTourHeader())
        return "tour " + toUtf8(record.text(F::name));
    std::string text;
    for (F field : {F::name, F::component1, F::component2, F::component3, F::component5,
                    F::component4, F::text0, F::text1})
        text += toUtf8(record.text(field)) + "|";
    auto degrees = [](double value) {
        std::string digits = std::to_string(value);
        digits.erase(digits.find_last_not_of('0') + 1);
        if (digits.back() == '.')
            digits.pop_back();
        return digits;
    };
    return text + degrees(record.coordinate1) + "/" + degrees(record.coordinate2);
}

struct LineCase {
    std::u16string line;
    std::string destinations;   // in an address book
    std::string toursAndStops;  // in a tour book
};

void expectParsed(const TextLayout& layout, const std::vector<LineCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.line));
        EXPECT_EQ(parsed(layout, LineSet::destinations, c.line), c.destinations);
        EXPECT_EQ(parsed(layout, LineSet::toursAndStops, c.line), c.toursAndStops);
    }
}

TEST(LineParser, TabSeparatedLinesByTheirShape)
{
    const std::string full = "n|c1|c2|c3|c5|c4|t0|t1|1.5/-2.25";
    expectParsed(TextLayout{}, {
        {u"\"n\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t1,5\t-2.25\t\"t0\"\t\"t1\"", full, full},
        // Fields past the tenth are not looked at in a tab-separated file.
        {u"n\tc1\tc2\tc3\tc5\tc4\t1,5\t-2.25\tt0\tt1\tmore\t", full, full},
        // Eight or nine fields: the last texts a spreadsheet left out.
        {u"n\tc1\tc2\tc3\tc5\tc4\t1,5\t-2.25", "n|c1|c2|c3|c5|c4|||1.5/-2.25",
         "n|c1|c2|c3|c5|c4|||1.5/-2.25"},
        // A stop without component1 stays a stop.
        {u"\"n\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"", "n||||||||1/2", "n||||||||1/2"},
        {u"\t\t\t\t\t\t1\t2\t\t", "||||||||1/2", "||||||||1/2"},
        // One field: a tour header; in an address book, refused.
        {u"\"Tour\"", "1 fields", "tour Tour"},
        {u"\"\"", "1 fields", "tour "},
        // A tour header a spreadsheet padded with empty cells, any number.
        // (In an address book, a line of eight fields or more is a destination.)
        {u"\"Tour\"\t\t\t\t\t\t\t\t\t", "Tour||||||||0/0", "tour Tour"},
        {u"Tour\t\"\"\t\t", "4 fields", "tour Tour"},
        {u"Tour\t\t\t\t\t\t\t\t\t\t\t\t\t", "Tour||||||||0/0", "tour Tour"},
        // Something after the first field, but fewer than eight.
        {u"n\tc1\tc2", "3 fields", "3 fields"},
        {u"\tc1", "2 fields", "2 fields"},
        {u"n\tc1\tc2\tc3\tc5\tc4\t1", "7 fields", "7 fields"},
        // Only the eleventh field filled: no stop, no header; as a
        // destination, its columns look shifted (its coordinates are empty).
        {u"n\t\t\t\t\t\t\t\t\t\tx", "shifted, 11 fields", "11 fields"},
        // Blank lines hold nothing; a quoted empty field is not blank.
        {u"", "nothing", "nothing"},
        {u"   ", "nothing", "nothing"},
        {u"\t \t\t", "nothing", "nothing"},
        {u"\"\"\t", "2 fields", "tour "},
        // Quotes doubled inside a quoted text are one; a text quoted at one
        // end only reads as the device always read it.
        {u"\"Gasthof \"\"Zur Post\"\"\"", "1 fields", "tour Gasthof \"Zur Post\""},
        {u"\"a\"b\"", "1 fields", "tour a\"b"},
        {u"\"abc", "1 fields", "tour abc"},
    });
}

TEST(LineParser, SemicolonAndCommaSeparatedLines)
{
    TextLayout semicolons;
    semicolons.separator = u';';
    expectParsed(semicolons, {
        {u"\"n\";\"c1\";\"c2\";\"c3\";\"c5\";\"c4\";1,5;-2.25;\"t0\";\"t1\"",
         "n|c1|c2|c3|c5|c4|t0|t1|1.5/-2.25", "n|c1|c2|c3|c5|c4|t0|t1|1.5/-2.25"},
        {u"\"a;b\";\"x \"\"y\"\"\";;;;;1;2;;", "a;b|x \"y\"|||||||1/2", "a;b|x \"y\"|||||||1/2"},
        {u"Tour;;;;;;;;;;;;", "13 fields", "tour Tour"},
        {u"\"Tour\"", "1 fields", "tour Tour"},
        {u"n;c1;;;;;1;2;;;", "11 fields", "11 fields"},
        {u";;;;", "nothing", "nothing"},
        {u"\"\";;", "3 fields", "tour "},
        {u"\"n;c1;;;;;1;2;;", "quote not closed", "quote not closed"},
        {u"n;\"c1;;;;;1;2;;", "quote not closed", "quote not closed"},
        // Tabs in a field stay inside it.
        {u"\"a\tb\";c;;;;;1;2", "a\tb|c|||||||1/2", "a\tb|c|||||||1/2"},
    });
    TextLayout commas;
    commas.separator = u',';
    expectParsed(commas, {
        {u"n,c1,,,,,\"48,1\",\"11,5\",,", "n|c1|||||||48.1/11.5", "n|c1|||||||48.1/11.5"},
        // A decimal comma that was not quoted splits its coordinate.
        {u"n,c1,,,,,48,1,11,5,,", "12 fields", "12 fields"},
    });
}

TEST(LineParser, OneCellLinesAreReadAsTheLinesInsideThem)
{
    TextLayout cells;
    cells.cellLines = true;
    cells.cellSeparator = u';';
    const std::string full = "n \"q\"|c1|||||t0|t1|1.5/2.5";
    expectParsed(cells, {
        // The whole exported line in the cell, its quotes doubled.
        {u"\"\"\"n \"\"\"\"q\"\"\"\"\"\"\t\"\"c1\"\"\t\"\"\"\"\t\"\"\"\"\t\"\"\"\"\t\"\"\"\"\t1,5\t2,5\t"
         u"\"\"t0\"\"\t\"\"t1\"\"\"",
         full, full},
        // The same, followed by empty cells.
        {u"\"\"\"n \"\"\"\"q\"\"\"\"\"\"\t\"\"c1\"\"\t\t\t\t\t1,5\t2,5\tt0\tt1\";;\"\";", full, full},
        // A cell whose first quotes the spreadsheet took for its own.
        {u"\"n \"\"q\"\"\t\"\"c1\"\"\t\t\t\t\t1,5\t2,5\tt0\tt1\"", full, full},
        {u"\"\"\"Tour\"\"\";;;", "1 fields", "tour Tour"},
        {u"Tour", "1 fields", "tour Tour"},
        {u";;;", "nothing", "nothing"},
        {u"\"\"", "nothing", "nothing"},
        {u"\"\"\"\"\"\"", "1 fields", "tour "},
        // Anything in a second cell: the line was split, and reading on
        // could move texts.
        {u"\"\"\"n\"\"\tx\";y", "not one cell", "not one cell"},
        {u"n;c1;;;;;1;2;;", "not one cell", "not one cell"},
        {u"\"\"\"n\tx", "quote not closed", "quote not closed"},
    });

    // Without a cell separator seen, a line that may be several cells is
    // refused.
    cells.cellSeparator = 0;
    expectParsed(cells, {
        {u"\"\"\"Tour; one\"\"\"", "1 fields", "tour Tour; one"},
        {u"\"Tour, one\"", "1 fields", "tour Tour, one"},
        {u"Tour; one", "not one cell", "not one cell"},
        {u"\"\"\"Tour\"\"\",x", "not one cell", "not one cell"},
        {u"\"\"\"n\"\"\tc\t\t\t\t\t1\t2\";", "not one cell", "not one cell"},
    });
}

TEST(LineParser, TheSeparatorLineHoldsNoRecord)
{
    TextLayout hinted;
    hinted.separator = u';';
    hinted.separatorLine = true;
    EXPECT_EQ(parsed(hinted, LineSet::destinations, u"sep=;", 1), "nothing");
    EXPECT_EQ(parsed(hinted, LineSet::toursAndStops, u"Tour", 2), "tour Tour");
    EXPECT_EQ(parsed(TextLayout{}, LineSet::toursAndStops, u"sep=;", 1), "tour sep=;");
}

TEST(LineParser, AFaultOfTheCharactersComesFirstThenTheShapeThenTextsThenCoordinates)
{
    const std::u16string tooLong = std::u16string(256, u'x').insert(0, 1, u'"').append(1, u'"');
    const std::u16string longest = std::u16string(255, u'x').insert(0, 1, u'"').append(1, u'"');
    expectParsed(TextLayout{}, {
        {std::u16string(u"n\tc\t\t\t\t\ta\tb\t\0", 13), "NUL", "NUL"},
        {std::u16string(u"\0", 1), "NUL", "NUL"},
        {tooLong + u"\tc", "2 fields", "2 fields"},
        {tooLong, "1 fields", "too long"},
        {longest, "1 fields", std::string(255, 'x').insert(0, "tour ")},
        {u"n\tc\t\t\t\t" + tooLong + u"\ta\tb", "too long", "too long"},
        {u"n\tc\t\t\t\t\t1a\t1b", "coordinate 6: 1a", "coordinate 6: 1a"},
        {u"n\tc\t\t\t\t\t1\t1b", "coordinate 7: 1b", "coordinate 7: 1b"},
        {u"n\tc\t\t\t\t\t181\t0", "coordinate 6: 181", "coordinate 6: 181"},
        // Texts past the tenth field are not stored, so not counted.
        {u"n\tc\t\t\t\t\t1\t2\t\t\t" + tooLong, "n|c|||||||1/2", "n|c|||||||1/2"},
    });
}

// Columns shifted by what a spreadsheet or a script added (a header row,
// an index column) or by a decimal comma that split a coordinate: refused
// with their cause, not read as records at a coordinate of 0. Each line is
// the first of its file here, where a header row stands.
TEST(LineParser, ShiftedColumnsAreRefusedWithTheirLikelyCause)
{
    TextLayout commas;
    commas.separator = u',';
    expectParsed(TextLayout{}, {
        // pandas' header row: an index column's empty name, then 0 to 9.
        {u"\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9", "index and header numbers", "index and header numbers"},
        {u"0\t1\t2\t3\t4\t5\t6\t7\t8\t9", "header numbers", "header numbers"},
        // Column names where the coordinates stand.
        {u"name\tstreet\t\t\t\t\tlat\tlon", "column name 6: lat", "column name 6: lat"},
        {u"name\tstreet\t\t\t\t\t\tLänge", "column name 7: Länge", "column name 7: Länge"},
        {u"name\tstreet\t\t\t\t\t48.1\tLänge", "coordinate 7: Länge", "coordinate 7: Länge"},
        // An index column: the texts move right, a coordinate is left empty
        // and the last text stands after the tenth field.
        {u"0\tn\tc1\tc2\tc3\tc5\t\t48.1\t11.5\tt0\tt1", "shifted, 11 fields", "shifted, 11 fields"},
        {u"0\tn\tc1\tc2\tc3\tc5\tc4\t48.1\t11.5\tt0\t", "shifted, 11 fields", "shifted, 11 fields"},
        // Ten fields and a text where the first coordinate stands: no shift
        // to tell, a field that is no coordinate.
        {u"0\tn\tc1\tc2\tc3\tc5\tc4\t48.1\t11.5\tt0", "coordinate 6: c4", "coordinate 6: c4"},
        // Numbers that are no sequence are coordinates and texts.
        {u"0\t1\t2\t3\t4\t5\t7\t6\t8\t9", "0|1|2|3|4|5|8|9|7/6", "0|1|2|3|4|5|8|9|7/6"},
    });
    expectParsed(commas, {
        // 48,5 and 11,5 without quotes: ten fields, the coordinates whole.
        {u"n,c1,,,,,48,5,11,5", "split 48 5 11", "split 48 5 11"},
        {u"n,c1,,,,,48,5,11", "split 48 5 11", "split 48 5 11"},
        {u"n,c1,,,,,48.5,11.5,11,5", "n|c1|||||11|5|48.5/11.5", "n|c1|||||11|5|48.5/11.5"},
        {u"n,c1,,,,,48,11,Ost,5", "n|c1|||||Ost|5|48/11", "n|c1|||||Ost|5|48/11"},
    });
}

// A text keeps the blanks at its ends unless it is quoted; a coordinate
// does not need to.
TEST(LineParser, BlanksAtTheEndsOfATextAreKept)
{
    TextLayout semicolons;
    semicolons.separator = u';';
    for (const TextLayout& layout : {TextLayout{}, semicolons}) {
        const char16_t s = layout.separator;
        auto line = [s](std::initializer_list<std::u16string_view> fields) {
            std::u16string text;
            for (std::u16string_view field : fields)
                (text.empty() ? text : text += s) += field;
            return text;
        };
        expectParsed(layout, {
            {line({u" Sachsen", u"Lindenstraße 7 ", u" ", u"", u"", u"", u" 48.1 ", u"11.5  ", u"", u""}),
             " Sachsen|Lindenstraße 7 | ||||||48.1/11.5", " Sachsen|Lindenstraße 7 | ||||||48.1/11.5"},
            {line({u" \"a\" ", u"c", u"", u"", u"", u"", u"1", u"2"}), "a|c|||||||1/2", "a|c|||||||1/2"},
        });
    }
}

// In a tour book an empty row before a stop is the header of an unnamed
// tour (what a spreadsheet makes of one); other empty rows are skipped.
TEST(LineParser, AnEmptyRowBeforeAStopStartsAnUnnamedTour)
{
    ExchangeLineParser parser(TextLayout{}, LineSet::toursAndStops);
    std::vector<std::string> records;
    const std::u16string lines[] = {u"\"A\"", u"s1\tc\t\t\t\t\t1\t2", u"", u"\t\t", u"s2\tc\t\t\t\t\t1\t2",
                                    u"s3\tc\t\t\t\t\t1\t", u"", u"\"B\"", u"", u""};
    std::size_t number = 0;
    for (std::u16string line : lines) {
        DestinationRecordView record;
        ASSERT_NE(parser.parse(line, ++number, record), ExchangeLineParser::refused);
        for (bool more = true; more; more = parser.held(record)) {
            if (record.isTourHeader() || !record.text(DestinationRecord::name).empty())
                records.push_back(toUtf8(record.text(DestinationRecord::name)) +
                                  (record.isTourHeader() ? "*" : ""));
            record = DestinationRecordView{};
        }
    }
    EXPECT_EQ(records, (std::vector<std::string>{"A*", "s1", "*", "s2", "s3", "B*"}));
    EXPECT_EQ(parser.notes().unnamedTours, 1u);
    EXPECT_EQ(parser.notes().unnamedTourLines[0], 4u);
    EXPECT_EQ(parser.notes().emptyCoordinates, 1u);
    EXPECT_EQ(parser.notes().firstEmptyCoordinateLine, 6u);
}

}  // namespace
}  // namespace qz
