#include "exchange/LineFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// 180 degrees as the import stores it, read back as the export reads it.
const double storedAndReadBack180 = 180 * 0.017453292519943295 * 57.29578;

struct FormatCase {
    double value;
    std::u16string expected;
};

TEST(FormatCoordinate, FixedSixDecimalsLikePrintf)
{
    const FormatCase cases[] = {
        {50.0, u"50.000000"},
        {0.0, u"0.000000"},
        {storedAndReadBack180, u"180.000002"},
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

TEST(FormatLine, DestinationColumnsAndBothStyles)
{
    auto line = [](DecimalStyle style) {
        return formatDestinationLine(u"Name", u"c1", u"c2", u"c3", u"c5", u"c4", 48.1371541,
                                     -11.5, u"t0", u"t1", style);
    };
    EXPECT_EQ(line(decimalPoint),
              u"\"Name\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t48.137154\t-11.500000\t\"t0\"\t\"t1\"");
    EXPECT_EQ(line(decimalComma),
              u"\"Name\"\t\"c1\"\t\"c2\"\t\"c3\"\t\"c5\"\t\"c4\"\t48,137154\t-11,500000\t\"t0\"\t\"t1\"");
    // Any style but 0 means comma; only the numbers change.
    EXPECT_EQ(formatDestinationLine(u"a.b", u"", u"", u"", u"", u"", 1.5, 2, u"", u"x.y", 7),
              u"\"a.b\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1,500000\t2,000000\t\"\"\t\"x.y\"");
}

TEST(FormatLine, TextsStandBetweenQuotesExactlyAsTheyAre)
{
    EXPECT_EQ(formatDestinationLine(u"\"q\" ", u" a\tb", u"\r\n", u"", u"", u"", 0, 0, u"\"", u"",
                                    decimalPoint),
              u"\"\"q\" \"\t\" a\tb\"\t\"\r\n\"\t\"\"\t\"\"\t\"\"\t0.000000\t0.000000\t\"\"\"\t\"\"");
    EXPECT_EQ(formatTourHeaderLine(u"Tour 1"), u"\"Tour 1\"");
    EXPECT_EQ(formatTourHeaderLine(u""), u"\"\"");
    EXPECT_EQ(formatTourHeaderLine(u"\"x\""), u"\"\"x\"\"");
}

std::string written(std::u16string_view line)
{
    MemorySink sink;
    BufferedWriter writer(sink);
    writeExchangeLine(writer, line);
    writer.flush();
    return sink.bytes();
}

TEST(WriteLine, OneBytePerCodeUnitThenCrLf)
{
    EXPECT_EQ(toHex(written(u"")), "0D 0A");
    EXPECT_EQ(toHex(written(u"A\u00E4\u00FF")), "41 E4 FF 0D 0A");
    // Above U+00FF only the low byte stays, 00 included; each half of a
    // surrogate pair gives its own byte.
    EXPECT_EQ(toHex(written(u"\u0141\u20AC\u0100\u0109\u010A\u0122")), "41 AC 00 09 0A 22 0D 0A");
    EXPECT_EQ(toHex(written(u"\U0001F600")), "3D 00 0D 0A");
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
    PieceSink sink;
    BufferedWriter writer(sink, 32);
    std::string all;
    for (int length : {3, 20, 9, 0, 40, 28, 29, 1, 31, 5}) {
        std::u16string line(static_cast<std::size_t>(length), u'x');
        writeExchangeLine(writer, line);
        all += std::string(static_cast<std::size_t>(length), 'x') + "\r\n";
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
