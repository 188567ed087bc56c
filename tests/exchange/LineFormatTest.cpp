#include "exchange/LineFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/Text.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::toHex;

constexpr double infinity = std::numeric_limits<double>::infinity();

// 180 degrees as the import stores it, read back as the export reads it;
// and read back with the device's own factor.
const double storedAndReadBack180 = 180 * 0.017453292519943295 * 57.29577951308232;
const double readBackByTheDevice180 = 180 * 0.017453292519943295 * 57.29578;

struct FormatCase {
    double value;
    std::u16string expected;
};

TEST(FormatCoordinate, FixedSixDecimalsLikePrintf)
{
    const FormatCase cases[] = {
        {50.0, u"50.000000"},
        {0.0, u"0.000000"},
        {storedAndReadBack180, u"180.000000"},
        {readBackByTheDevice180, u"180.000002"},
        {-12.3456789, u"-12.345679"},
        {1e20, u"100000000000000000000.000000"},
        // A negative value keeps its sign when it rounds to zero, as -0.0 does.
        {-0.0000001, u"-0.000000"},
        {-0.0, u"-0.000000"},
        // The exact binary value decides: 5e-7 is stored a little below 5e-7.
        {0.0000005, u"0.000000"},
        {0.0000015, u"0.000002"},
        // Exact halves (1/128 and 3/128) go to the even sixth decimal.
        {0.0078125, u"0.007812"},
        {0.0234375, u"0.023438"},
        {infinity, u"inf"},
        {-infinity, u"-inf"},
        {std::numeric_limits<double>::quiet_NaN(), u"nan"},
        {-std::numeric_limits<double>::quiet_NaN(), u"-nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCoordinate(c.value), c.expected) << c.value;
    EXPECT_EQ(formatCoordinate(-std::numeric_limits<double>::max()).size(), 1u + 309u + 7u);
}

// std::to_chars rounds the exact binary value to six decimals, a tie to the
// even digit: formatCoordinate must give the same text for every double.
std::u16string charconvFixedSix(double value)
{
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    return std::u16string(text, end);
}

TEST(FormatCoordinate, SameTextAsCharconvForDoublesOfEveryMagnitude)
{
    std::uint64_t state = 0x5EED;
    auto next = [&state] {  // SplitMix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::vector<double> values = {0.0, -0.0, 5e-7, -5e-7, 4.9999999999999996e-7,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::min(), 8589934592.0, -8589934592.0,
                                  std::nextafter(8589934592.0, 0.0), 9007199254.740992, 1e15};
    for (int i = 0; i < 100000; ++i) {
        // Any sign and mantissa, magnitudes from 2^-40 to 2^45.
        std::uint64_t bits = next();
        std::uint64_t exponent = 1023 - 40 + (bits >> 52 & 0x7FF) % 86;
        bits = (bits & 0x800FFFFFFFFFFFFFull) | exponent << 52;
        values.push_back(std::bit_cast<double>(bits));
    }
    for (int i = 0; i < 20000; ++i) {
        // Exact halves of a millionth (odd multiples of 1/128) and their neighbours.
        double tie = static_cast<double>((next() % (1ull << 40)) | 1) / 128.0;
        for (double value : {tie, -tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)})
            values.push_back(value);
    }
    for (int i = 0; i < 20000; ++i) {
        // Neighbours of values that have six decimals and of their halves.
        double value = static_cast<double>(next() % 400000000) / 2e6 - 100.0;
        values.push_back(std::nextafter(value, -1e300));
        values.push_back(value);
        values.push_back(std::nextafter(value, 1e300));
    }
    int mismatches = 0;
    for (double value : values) {
        if (formatCoordinate(value) != charconvFixedSix(value) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << value << ": " << toUtf8(formatCoordinate(value));
    }
    EXPECT_EQ(mismatches, 0);
}

using R = DestinationRecord;

// A destination with the texts given in column order (name, component1,
// component2, component3, component5, component4, text0, text1).
DestinationRecord destination(const std::array<std::u16string_view, 8>& columns,
                              double coordinate1 = 0, double coordinate2 = 0)
{
    R::Texts texts{};
    const R::TextField order[] = {R::name,       R::component1, R::component2, R::component3,
                                  R::component5, R::component4, R::text0,      R::text1};
    for (std::size_t i = 0; i < 8; ++i)
        texts[order[i]] = columns[i];
    DestinationRecord record;
    record.setTexts(texts);
    record.coordinate1 = coordinate1;
    record.coordinate2 = coordinate2;
    return record;
}

DestinationRecord tourHeader(std::u16string_view name)
{
    DestinationRecord record;
    record.setText(R::name, name);
    record.flags = R::isTourHeaderFlag;
    return record;
}

std::string written(const DestinationRecord& record, DecimalStyle style = DecimalStyle::point,
                    ExportEncoding charset = ExportEncoding::latin1)
{
    MemorySink sink;
    BufferedWriter writer(sink);
    ExchangeLineWriter(writer, style, charset).write(record);
    writer.flush();
    return sink.bytes();
}

TEST(WriteLine, DestinationColumnsAndBothStyles)
{
    const auto record = destination({u"Name", u"c1", u"c2", u"c3", u"c5", u"c4", u"t0", u"t1"},
                                    48.1371541, -11.5);
    EXPECT_EQ(written(record, DecimalStyle::point),
              "\"Name\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t48.137154\t-11.500000\t\"t0\"\t\"t1\"\r\n");
    EXPECT_EQ(written(record, DecimalStyle::comma),
              "\"Name\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t48,137154\t-11,500000\t\"t0\"\t\"t1\"\r\n");
    // Only the numbers change: points in the texts stay.
    EXPECT_EQ(written(destination({u"a.b", u"", u"", u"", u"", u"", u"", u"x.y"}, 1.5, 2),
                      DecimalStyle::comma),
              "\"a.b\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1,500000\t2,000000\t\"\"\t\"x.y\"\r\n");
    // Infinity and not-a-number have no point to replace.
    EXPECT_EQ(written(destination({}, infinity, std::nan("")), DecimalStyle::comma),
              "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\tinf\tnan\t\"\"\t\"\"\r\n");
}

TEST(WriteLine, TextsStandBetweenQuotesWithTheirQuotesDoubled)
{
    // Blanks stay; a quote is doubled; a tab, line end or U+0000, which would
    // split the line or its fields, becomes a blank.
    for (ExportEncoding encoding : {ExportEncoding::latin1, ExportEncoding::utf8}) {
        SCOPED_TRACE(encoding == ExportEncoding::utf8 ? "UTF-8" : "ISO 8859-1");
        auto write = [encoding](const DestinationRecord& record) {
            return written(record, DecimalStyle::point, encoding);
        };
        EXPECT_EQ(write(destination({u"\"q\" ", u" a\tb", u"\r\n", std::u16string_view(u"x\0", 2), u"",
                                     u"", u"\"", u""})),
                  "\"\"\"q\"\" \"\t\" a b\"\t\"  \"\t\"x \"\t\"\"\t\"\"\t0.000000\t0.000000\t\"\"\"\"\t\"\"\r\n");
        EXPECT_EQ(write(tourHeader(u"Tour 1")), "\"Tour 1\"\r\n");
        EXPECT_EQ(write(tourHeader(u"")), "\"\"\r\n");
        EXPECT_EQ(write(tourHeader(u"\"x\"")), "\"\"\"x\"\"\"\r\n");
        EXPECT_EQ(write(tourHeader(u"Gasthof \"Zur Post\"")), "\"Gasthof \"\"Zur Post\"\"\"\r\n");
        // In every place of a run of four characters.
        EXPECT_EQ(write(tourHeader(u"abcd\"fgh" u"ijk\"" u"mn\tpqr\nt\r\"w")),
                  "\"abcd\"\"fghijk\"\"mn pqr t \"\"w\"\r\n");
    }
}

TEST(WriteLine, ATourHeaderLineHoldsItsNameOnly)
{
    DestinationRecord header = destination({u"Tour", u"c1", u"c2", u"c3", u"c5", u"c4", u"t0", u"t1"}, 1, 2);
    header.flags = R::isTourHeaderFlag;
    EXPECT_EQ(written(header), "\"Tour\"\r\n");
}

struct CharsetCase {
    std::u16string text;
    std::string latin1;  // the bytes between the quotes, as hex
    std::string utf8;
};

TEST(WriteLine, CharactersInEitherCharset)
{
    const CharsetCase cases[] = {
        {u"", "", ""},
        {u"A\u007F", "41 7F", "41 7F"},
        {u"\u00E4\u00FF", "E4 FF", "C3 A4 C3 BF"},
        {u"\u07FF\u0800", "3F 3F", "DF BF E0 A0 80"},
        {u"\u0141\u00F3d\u017A", "3F F3 64 3F", "C5 81 C3 B3 64 C5 BA"},
        // In ISO 8859-1 a character beyond it is a question mark: never
        // its low byte, which could be 00, a tab or a quote.
        {u"\u20AC\u0100\u0109\u010A\u0122", "3F 3F 3F 3F 3F", "E2 82 AC C4 80 C4 89 C4 8A C4 A2"},
        {u"\u4E00", "3F", "E4 B8 80"},
        {u"\uFFFF", "3F", "EF BF BF"},
        // A surrogate pair is one character; each half alone is U+FFFD.
        {u"\U0001F600", "3F", "F0 9F 98 80"},
        {u"\U0010FFFF", "3F", "F4 8F BF BF"},
        {u"\xD83D", "3F", "EF BF BD"},
        {u"\xDE00x", "3F 78", "EF BF BD 78"},
        {u"\xDE00\xD83D", "3F 3F", "EF BF BD EF BF BD"},
        {u"\xD83D\xD83D\xDE00", "3F 3F", "EF BF BD F0 9F 98 80"},
        // Longer texts, ASCII taken four characters at a time: each other
        // character in each place of such a run, and the runs after it.
        {u"Stra\u00DFe 12a", "53 74 72 61 DF 65 20 31 32 61", "53 74 72 61 C3 9F 65 20 31 32 61"},
        {u"abcdefg\u007F", "61 62 63 64 65 66 67 7F", "61 62 63 64 65 66 67 7F"},
        {u"abcde\u001Fgh", "61 62 63 64 65 1F 67 68", "61 62 63 64 65 1F 67 68"},
        {u"a\u0080cdefgh", "61 80 63 64 65 66 67 68", "61 C2 80 63 64 65 66 67 68"},
        {u"abc\u0100efgh", "61 62 63 3F 65 66 67 68", "61 62 63 C4 80 65 66 67 68"},
        {u"abc\U0001F600defg", "61 62 63 3F 64 65 66 67", "61 62 63 F0 9F 98 80 64 65 66 67"},
        {u"abcd\u0020\u007E\u0021\u0023ijkl", "61 62 63 64 20 7E 21 23 69 6A 6B 6C",
         "61 62 63 64 20 7E 21 23 69 6A 6B 6C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        const auto header = tourHeader(c.text);
        EXPECT_EQ(toHex(written(header, DecimalStyle::point, ExportEncoding::latin1)),
                  "22 " + (c.latin1.empty() ? "" : c.latin1 + " ") + "22 0D 0A");
        EXPECT_EQ(toHex(written(header, DecimalStyle::point, ExportEncoding::utf8)),
                  "22 " + (c.utf8.empty() ? "" : c.utf8 + " ") + "22 0D 0A");
    }
}

// Texts are written eight and four characters at a time where they can be,
// their ends through runs that overlap: each kind of character in each place
// of texts of every length up to 26 of other ISO 8859-1 characters, against
// what the line format says of it character by character.
TEST(WriteLine, EachCharacterInEachPlaceOfALongText)
{
    const std::u16string filler = u"M\u00FCller-L\u00FCdenscheid \u00C4\u00D6\u00DC\u00FF\u00A0xyz";
    const char16_t kinds[] = {u'"', u'\t', u'\n', u'\r', u'\0', 0x1F, u' ', 0x7F, 0x80, 0x9F,
                              0xA0, 0xFF, 0x100, 0x20AC, u'a'};
    for (std::size_t size = 1; size <= filler.size(); ++size) {
        for (char16_t kind : kinds) {
            for (std::size_t place = 0; place < size; ++place) {
                std::u16string text = filler.substr(0, size);
                text[place] = kind;
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(kind) << " at " << std::dec
                                                << place << " of " << size);
                std::string expected = "\"";
                bool blanked = false, replaced = false, wide = false;
                for (char16_t c : text) {
                    if (c == u'\t' || c == u'\n' || c == u'\r' || c == 0) {
                        expected += ' ';
                        blanked = true;
                    } else if (c > 0xFF) {
                        expected += '?';
                        replaced = wide = true;
                    } else {
                        if (c == u'"')
                            expected += '"';
                        expected += static_cast<char>(c);
                        wide = wide || (c >= 0x80 && c <= 0x9F);
                    }
                }
                expected += "\"\r\n";
                MemorySink sink;
                BufferedWriter writer(sink);
                ExchangeLineWriter::Changes changes;
                ASSERT_TRUE(ExchangeLineWriter(writer, DecimalStyle::point, ExportEncoding::latin1)
                                .write(tourHeader(text).view(), &changes));
                writer.flush();
                EXPECT_EQ(toHex(sink.bytes()), toHex(expected));
                EXPECT_EQ(changes.blanked, blanked ? 1 : 0);
                EXPECT_EQ(changes.replaced, replaced ? 1 : 0);
                MemorySink automaticSink;
                BufferedWriter automaticWriter(automaticSink);
                EXPECT_EQ(ExchangeLineWriter(automaticWriter, DecimalStyle::point, ExportEncoding::automatic)
                              .write(tourHeader(text)),
                          !wide);
            }
        }
    }
}

TEST(WriteLine, EveryColumnInUtf8)
{
    const auto record = destination({u"\u0141", u"\u00F3", u"\u017A", u"\u20AC", u"\U0001F600",
                                     u"\u00E4", u"\u0148", u"\xDC00"},
                                    -0.5, 1.25);
    EXPECT_EQ(written(record, DecimalStyle::comma, ExportEncoding::utf8),
              "\"\xC5\x81\"\t\"\xC3\xB3\"\t\"\xC5\xBA\"\t\"\xE2\x82\xAC\"\t\"\xF0\x9F\x98\x80\"\t"
              "\"\xC3\xA4\"\t-0,500000\t1,250000\t\"\xC5\x88\"\t\"\xEF\xBF\xBD\"\r\n");
}

// Automatic writes ISO 8859-1 and refuses, writing nothing, the line of a
// record with a text beyond it.
TEST(WriteLine, AutomaticRefusesALineThatDoesNotFitIso8859_1)
{
    auto automatic = [](const DestinationRecord& record) {
        MemorySink sink;
        BufferedWriter writer(sink);
        bool written = ExchangeLineWriter(writer, DecimalStyle::point, ExportEncoding::automatic).write(record);
        writer.flush();
        if (written)
            EXPECT_EQ(sink.bytes(), qz::written(record));
        else
            EXPECT_EQ(sink.bytes(), "");
        return written;
    };
    EXPECT_TRUE(automatic(destination({u"\u00FF", u"a", u"", u"", u"", u"", u"", u"\u00E9"})));
    for (std::size_t column = 0; column < 8; ++column) {
        std::array<std::u16string_view, 8> columns{};
        columns[column] = u"ab\u0100";
        EXPECT_FALSE(automatic(destination(columns))) << column;
    }
    EXPECT_FALSE(automatic(tourHeader(u"\xD83D")));
    // U+0080 to U+009F fit ISO 8859-1, but a one-byte file is read back as
    // Windows-1252, where 80 is U+20AC: such a text goes to UTF-8.
    EXPECT_FALSE(automatic(tourHeader(u"a\u0080")));
    EXPECT_FALSE(automatic(tourHeader(u"\u009F")));
    EXPECT_TRUE(automatic(tourHeader(u"\u007F\u00A0\"\t")));
    // A tour header's line holds its name alone.
    DestinationRecord header = destination({u"Tour", u"\u0141"});
    header.flags = R::isTourHeaderFlag;
    EXPECT_TRUE(automatic(header));
}

// Records the pieces that reach the sink.
class PieceSink : public ByteSink {
public:
    void write(const void* buffer, std::uint32_t count) override
    {
        pieces.emplace_back(static_cast<const char*>(buffer), count);
    }
    std::vector<std::string> pieces;
};

TEST(WriteLine, TheSinkOnlyEverGetsWholeLines)
{
    for (ExportEncoding charset : {ExportEncoding::latin1, ExportEncoding::utf8}) {
        PieceSink sink;
        BufferedWriter writer(sink, 32);
        ExchangeLineWriter lines(writer, DecimalStyle::point, charset);
        std::string all;
        for (int length : {1, 18, 7, 0, 38, 26, 27, 0, 29, 3}) {
            lines.write(tourHeader(std::u16string(static_cast<std::size_t>(length), u'x')));
            all += '"';
            all.append(static_cast<std::size_t>(length), 'x');
            all += "\"\r\n";
        }
        writer.flush();
        std::string joined;
        for (const auto& piece : sink.pieces) {
            ASSERT_GE(piece.size(), 2u);
            EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
            joined += piece;
        }
        EXPECT_EQ(joined, all);
        EXPECT_LT(sink.pieces.size(), 10u);  // several lines share a piece
    }
}

// A coordinate field and what it reads as; no value: not a coordinate.
struct ParseCase {
    std::u16string text;
    std::optional<double> expected;
};

TEST(ParseCoordinate, ADecimalNumberWithEitherSeparatorAndNothingElse)
{
    const ParseCase cases[] = {
        {u"", 0.0},
        {u"48.137154", 48.137154},
        {u"48,137154", 48.137154},
        {u"+1", 1.0},
        {u".5", 0.5},
        {u",5", 0.5},
        {u"5.", 5.0},
        {u"5,", 5.0},
        {u"1,5", 1.5},
        {u"1.5", 1.5},
        {u"+.5", 0.5},
        {u"-0.25", -0.25},
        {u"\u221233.8688", -33.8688},  // the minus sign of a spreadsheet
        {u"\u22121E-06", -0.000001},
        {u"1e2", 100.0},
        {u"1,5e1", 15.0},
        {u"2.5E-2", 0.025},
        {u"1,5e+2", 150.0},
        {u"-180", -180.0},
        {u"180", 180.0},
        {u"1.8e2", 180.0},
        {u"00000000000000000000000000000012.5", 12.5},
        {u"1e-999", 0.0},  // too small to tell from zero
        {u"0e999999999999999999999", 0.0},
        {u"4e-320", 4e-320},  // small, but still a double
        // Not coordinates.
        {u"1.2.3", std::nullopt},
        {u"\u2212-1", std::nullopt},
        {u"\u2013" "1", std::nullopt},  // an en dash is no minus
        {u"1,2.3", std::nullopt},
        {u"48.1 N", std::nullopt},
        {u"N48.1", std::nullopt},
        {u"12 34", std::nullopt},
        {u" 12", std::nullopt},  // fields come trimmed; a blank left is inside
        {u"inf", std::nullopt},
        {u"-Infinity", std::nullopt},
        {u"nan", std::nullopt},
        {u"0x10", std::nullopt},
        {u"181", std::nullopt},
        {u"-180.000001", std::nullopt},
        {u"48137", std::nullopt},  // a comma taken for a thousands separator
        {u"1e400", std::nullopt},
        {u"-1e999", std::nullopt},
        {u"0.001e400", std::nullopt},
        {u".", std::nullopt},
        {u",", std::nullopt},
        {u"-", std::nullopt},
        {u"+", std::nullopt},
        {u"+-1", std::nullopt},
        {u"- 1", std::nullopt},
        {u"e5", std::nullopt},
        {u"1e", std::nullopt},
        {u"1e+", std::nullopt},
        {u"3E-x", std::nullopt},
        {u"1e2.5", std::nullopt},
        {u"\"1\"", std::nullopt},
        {u"\u0661\u0662", std::nullopt},  // only ASCII digits are digits
        {u"\u00A012", std::nullopt},
        {std::u16string(u"1\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        double degrees = 12345.0;
        bool read = parseCoordinate(c.text, degrees);
        std::string shown = test::toHex(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(read, c.expected.has_value()) << shown;
        if (c.expected)
            EXPECT_EQ(degrees, *c.expected) << shown;
        else
            EXPECT_EQ(degrees, 12345.0) << shown << ": a refusal leaves the value alone";
    }
}

// The nearest double to the decimal text, as std::from_chars finds it.
double charconvValue(const std::string& text)
{
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

TEST(ParseCoordinate, TheNearestDoubleForDecimalsOfEveryLength)
{
    std::uint64_t state = 0xC0FFEE;
    auto next = [&state] {  // SplitMix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::vector<std::string> texts = {"179.9999999999999999999999", "0.9007199254740993",
                                      "1.0000000000000000000001", "0.0000000000000000000001",
                                      "-0.000000", "48.137154", "000000000000000000179.5"};
    for (int i = 0; i < 100000; ++i) {
        // Up to 20 digits before the point (leading zeros, then up to three
        // others) and up to 25 after it, either sign.
        std::string text = next() % 2 ? "-" : "";
        int zeros = static_cast<int>(next() % 18);
        int whole = static_cast<int>(next() % 4);
        int decimals = static_cast<int>(next() % 26);
        text += std::string(static_cast<std::size_t>(zeros), '0');
        for (int k = 0; k < whole; ++k)
            text += static_cast<char>('0' + next() % 10);
        if (zeros + whole == 0 || next() % 4 != 0) {
            text += '.';
            for (int k = 0; k < decimals || (zeros + whole == 0 && k == 0); ++k)
                text += static_cast<char>('0' + next() % 10);
        }
        texts.push_back(text);
    }
    int mismatches = 0;
    for (const std::string& text : texts) {
        double expected = charconvValue(text);
        for (char separator : {'.', ','}) {
            std::string written = text;
            std::replace(written.begin(), written.end(), '.', separator);
            std::u16string field(written.begin(), written.end());
            double got = 0.0;
            bool read = parseCoordinate(field, got);
            bool inRange = std::fabs(expected) <= 180.0;
            if ((read != inRange ||
                 (read && (got != expected || std::signbit(got) != std::signbit(expected)))) &&
                ++mismatches <= 10)
                ADD_FAILURE() << written << ": " << std::hexfloat << got << " instead of "
                              << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ParseCoordinate, AnUnderflowKeepsItsSign)
{
    double value = 1.0;
    ASSERT_TRUE(parseCoordinate(u"-1e-999", value));
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
    ASSERT_TRUE(parseCoordinate(u"-0", value));
    EXPECT_TRUE(std::signbit(value));
}

TEST(ParseCoordinate, ReadsBackWhatTheLineFormatWrites)
{
    for (double value : {0.0, 48.137154, -11.5, 179.999999, -180.0, -0.000001}) {
        std::u16string point = formatCoordinate(value);
        std::u16string comma = point;
        std::replace(comma.begin(), comma.end(), u'.', u',');
        for (const auto& field : {point, comma}) {
            double read = 1e9;
            EXPECT_TRUE(parseCoordinate(field, read)) << value;
            EXPECT_EQ(read, value) << value;
        }
    }
}

}  // namespace
}  // namespace qz
