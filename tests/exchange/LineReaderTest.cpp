#include "exchange/LineReader.h"
#include "exchange/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace qz {
namespace {

std::vector<std::u16string> readLines(const std::string& bytes, std::uint32_t capacity)
{
    MemorySource source(bytes);
    BufferedReader reader(source, capacity);
    std::vector<std::u16string> lines;
    ExchangeLineReader text(reader, TextEncoding::latin1);
    std::u16string line = u"left over";
    while (text.read(line) == ExchangeLineReader::line)
        lines.push_back(line);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(text.read(line), ExchangeLineReader::end) << "the end stays the end";
    return lines;
}

TEST(ReadExchangeLine, EndsALineAtLineFeedCarriageReturnOrBoth)
{
    struct Case {
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a\r\nb", {u"a", u"b"}},
        {"a\r\nb\r\n", {u"a", u"b"}},
        {"\n\n", {u"", u""}},
        {"\r\n\r\n", {u"", u""}},
        // A carriage return alone ends a line too (old Mac files).
        {"a\rb\rc\r", {u"a", u"b", u"c"}},
        {"a\n\r\r", {u"a", u"", u""}},
        {"\r", {u""}},
        {"x\r\ry\n", {u"x", u"", u"y"}},
        {"a\r\r\nb", {u"a", u"", u"b"}},
        {"a\n\rb", {u"a", u"", u"b"}},
        {" \t \n\t\t", {u" \t ", u"\t\t"}},
        // Every byte becomes the character of its code, but for the ones
        // that Windows-1252 defines from 80 to 9F; a byte-order mark is just
        // characters.
        {"\xE4\xFF\xA0\x80\x81\x9F\n", {u"\u00E4\u00FF\u00A0\u20AC\u0081\u0178"}},
        {"\xEF\xBB\xBF\"a\"", {u"\u00EF\u00BB\u00BF\"a\""}},
    };
    for (const auto& c : cases)
        for (std::uint32_t capacity : {1u, 2u, 3u, 64u * 1024u})
            EXPECT_EQ(readLines(c.bytes, capacity), c.lines)
                << test::toHex(c.bytes) << " through a buffer of " << capacity;
}

// The line end is looked for sixteen or eight bytes at a time: each end in
// each place of a run, after bytes that are close to it.
TEST(FindLineEnd, TheFirstCarriageReturnOrLineFeedInEachPlace)
{
    for (std::size_t size = 0; size <= 40; ++size) {
        const std::string plain(size, '\x0B');
        EXPECT_EQ(findLineEnd(plain), std::string_view::npos) << size;
        for (std::size_t at = 0; at < size; ++at) {
            for (char end : {'\r', '\n'}) {
                std::string bytes = plain;
                bytes[at] = end;
                if (at + 1 < size)
                    bytes[at + 1] = '\n';
                EXPECT_EQ(findLineEnd(bytes), at) << size << " " << at;
            }
        }
    }
}

TEST(ReadExchangeLine, OneByteTextsReadTheBytes80To9FAsWindows1252)
{
    // Windows-1252 from 80 to 9F; 81, 8D, 8F, 90 and 9D are undefined there
    // and stay the control characters of their code.
    const std::u16string expected =
        u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D"
        u"\u017D\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
        u"\u0153\u009D\u017E\u0178";
    std::string bytes;
    for (int b = 0x80; b <= 0x9F; ++b)
        bytes += static_cast<char>(b);
    EXPECT_EQ(readLines(bytes, 64), std::vector<std::u16string>{expected});
    std::string others;
    std::u16string widened;
    for (int b = 1; b <= 0xFF; ++b) {
        if (b == '\n' || b == '\r' || (b >= 0x80 && b <= 0x9F))
            continue;
        others += static_cast<char>(b);
        widened += static_cast<char16_t>(b);
    }
    EXPECT_EQ(readLines(others, 64), std::vector<std::u16string>{widened});
}

TEST(ReadExchangeLine, AWindows1252ByteAnywhereInALineIsReadAsItsCharacter)
{
    // The bytes at the edges of 80 to 9F, at every place of lines long
    // enough to be looked at sixteen bytes at a time, each line ended.
    const std::pair<char, char16_t> bytes[] = {
        {'\x7F', u'\u007F'}, {'\x80', u'\u20AC'}, {'\x9F', u'\u0178'},
        {'\xA0', u'\u00A0'}, {'\xE0', u'\u00E0'}, {'\x60', u'\u0060'},
    };
    for (const auto& [byte, character] : bytes) {
        for (std::size_t size = 1; size <= 40; ++size) {
            for (std::size_t at = 0; at < size; ++at) {
                std::string line(size, '\xE4');
                std::u16string expected(size, u'\u00E4');
                line[at] = byte;
                expected[at] = character;
                for (std::uint32_t capacity : {5u, 64u * 1024u})
                    EXPECT_EQ(readLines(line + "\r\n" + line + "\n", capacity),
                              (std::vector<std::u16string>{expected, expected}))
                        << test::toHex(line) << " through a buffer of " << capacity;
            }
        }
    }
}

// Mac OS Roman gives every byte of 80 or above another character, also
// past the first sixteen bytes of a line and in a line that crosses buffers.
TEST(ReadExchangeLine, MacRomanReadsEveryByteAbove7FAsItsCharacter)
{
    const std::string bytes = "M\x9Fnchen, Stra\xA7" "e 1 und noch mehr \x8A\r\nplain\n";
    const std::vector<std::u16string> expected{u"M\u00FCnchen, Stra\u00DFe 1 und noch mehr \u00E4",
                                               u"plain"};
    for (std::uint32_t capacity : {3u, 64u * 1024u}) {
        MemorySource source(bytes);
        BufferedReader reader(source, capacity);
        ExchangeLineReader text(reader, TextEncoding::macRoman);
        std::vector<std::u16string> lines;
        for (std::u16string line; text.read(line) == ExchangeLineReader::line;)
            lines.push_back(line);
        EXPECT_EQ(lines, expected) << capacity;
    }
}

TEST(ReadExchangeLine, EveryByteOutside80To9FIsItsOwnCharacterInALongLine)
{
    // Long lines are widened in pieces, four bytes to a word: each byte in
    // each place of a word, in lines of several pieces.
    std::string bytes;
    std::u16string characters;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte >= 0x80 && byte <= 0x9F)
            continue;
        bytes += static_cast<char>(byte);
        characters += static_cast<char16_t>(byte);
    }
    for (std::size_t shift = 0; shift < 4; ++shift) {
        const std::string line = bytes.substr(shift) + bytes.substr(0, shift);
        const std::u16string expected = characters.substr(shift) + characters.substr(0, shift);
        EXPECT_EQ(readLines(line + "\r\n" + line + line, 64u * 1024u),
                  (std::vector<std::u16string>{expected, expected + expected}))
            << shift;
    }
}

TEST(ReadExchangeLine, LongLinesCrossManyBuffers)
{
    std::string first(100000, 'x');
    std::string second(70000, '\xE9');
    auto lines = readLines(first + "\r\n" + second, 4096);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::u16string(100000, u'x'));
    EXPECT_EQ(lines[1], std::u16string(70000, u'\u00E9'));
}

const char16_t* const badLine = u"<not UTF-8>";
const char16_t* const badUtf16 = u"<not UTF-16>";

// The character set that the bytes are told to be in, and their lines read
// in it from the start again; a line that is not UTF-8 shows as badLine.
struct Decoded {
    TextEncoding encoding;
    std::vector<std::u16string> lines;
};

Decoded decode(const std::string& bytes, std::uint32_t capacity)
{
    MemorySource first(bytes);
    BufferedReader detect(first, capacity);
    // Read as a tour book's, whose lines of one field do not end the reading.
    Decoded decoded{detectTextLayout(detect, LineSet::toursAndStops).encoding, {}};
    MemorySource second(bytes);
    BufferedReader file(second, capacity);
    ExchangeLineReader reader(file, decoded.encoding);
    std::u16string line;
    for (ExchangeLineReader::Result result; (result = reader.read(line)) != reader.end;)
        decoded.lines.push_back(result == reader.line      ? line
                                : result == reader.notUtf8 ? badLine
                                                           : badUtf16);
    EXPECT_EQ(reader.read(line), reader.end) << "the end stays the end";
    return decoded;
}

// UTF-16 bytes, little- or big-endian, for the code units given.
std::string utf16(std::u16string_view units, bool little)
{
    std::string bytes;
    for (char16_t unit : units) {
        char low = static_cast<char>(unit & 0xFF);
        char high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

TEST(TextEncoding, ToldFromTheBytesAndDecoded)
{
    using E = TextEncoding;
    const std::u16string munich = u"M\u00FCnchen";
    struct Case {
        const char* what;
        std::string bytes;
        E encoding;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"nothing", "", E::latin1, {}},
        {"ASCII only", "\"a\"\tb\r\n", E::latin1, {u"\"a\"\tb"}},
        {"UTF-8 without a mark", "M\xC3\xBCnchen\r\nx", E::utf8, {munich, u"x"}},
        {"UTF-8 with a mark", "\xEF\xBB\xBF\"M\xC3\xBCnchen\"\r\n", E::utf8WithMark,
         {u"\"" + munich + u"\""}},
        {"the mark alone", "\xEF\xBB\xBF", E::utf8WithMark, {}},
        {"the mark, then ASCII", "\xEF\xBB\xBF" "a\n", E::utf8WithMark, {u"a"}},
        {"a character above U+FFFF", "\xF0\x9F\x98\x80\n", E::utf8, {u"\U0001F600"}},
        {"the largest character", "\xF4\x8F\xBF\xBF", E::utf8, {u"\U0010FFFF"}},
        {"Latin-1 letters", "M\xFCnchen\r\n", E::latin1, {munich}},
        // Bytes that look like UTF-8 until one does not: the whole file is
        // Latin-1, also the lines before the bad byte.
        {"valid UTF-8, then a Latin-1 byte", "\xC3\xA4\n\xE4\n", E::latin1,
         {u"\u00C3\u00A4", u"\u00E4"}},
        {"an overlong form", "\xC0\xAF", E::latin1, {u"\u00C0\u00AF"}},
        {"an overlong form of three bytes", "\xE0\x80\xAF", E::latin1, {u"\u00E0\u20AC\u00AF"}},
        {"a surrogate", "\xED\xA0\x80", E::latin1, {u"\u00ED\u00A0\u20AC"}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", E::latin1, {u"\u00F4\u0090\u20AC\u20AC"}},
        {"a sequence cut off at the end", "a\xC3", E::latin1, {u"a\u00C3"}},
        {"a sequence cut off by a line end", "\xC3\n\xA4", E::latin1,
         {u"\u00C3", u"\u00A4"}},
        // With the mark the bytes must be UTF-8: the bad line is told apart
        // and the lines around it still read.
        {"the mark and a bad byte on line 3", "\xEF\xBB\xBF" "a\r\n\xC3\xA4\r\nb\xE4z\r\nc\r\n",
         E::utf8WithMark, {u"a", u"\u00E4", badLine, u"c"}},
        {"the mark and a line end inside a sequence", "\xEF\xBB\xBF\xE2\x82\nok",
         E::utf8WithMark, {badLine, u"ok"}},
        {"the mark and a sequence cut off at the end", "\xEF\xBB\xBF" "a\n\xF0\x9F",
         E::utf8WithMark, {u"a", badLine}},
        {"the mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", E::utf8WithMark, {u"\uFEFF" "a"}},
        // UTF-16: pairs of bytes; a surrogate only in a pair, no odd last
        // byte. A bad line is told apart, the lines around it still read.
        {"UTF-16 little-endian", "\xFF\xFE" + utf16(u"\"" + munich + u"\"\t\u0141\r\nb\n", true),
         E::utf16le, {u"\"" + munich + u"\"\t\u0141", u"b"}},
        {"UTF-16 big-endian", "\xFE\xFF" + utf16(u"\u0141\xF3d\u017A\r\n\U0001F600", false),
         E::utf16be, {u"\u0141\xF3d\u017A", u"\U0001F600"}},
        {"UTF-16, lines ending in CR alone", "\xFF\xFE" + utf16(u"a\rb\r\r\nc\r", true), E::utf16le,
         {u"a", u"b", u"", u"c"}},
        {"UTF-16 little-endian, odd last byte", "\xFF\xFE" + utf16(u"ab\r\nc", true) + "d",
         E::utf16le, {u"ab", badUtf16}},
        {"UTF-16 big-endian, odd last byte", "\xFE\xFF" + utf16(u"ab\n", false) + "\n",
         E::utf16be, {u"ab", badUtf16}},
        {"UTF-16, a high surrogate before the line end", "\xFF\xFE" + utf16(u"a\xD83D\nb", true),
         E::utf16le, {badUtf16, u"b"}},
        {"UTF-16, a high surrogate at the end", "\xFF\xFE" + utf16(u"a\nb\xD83D", true), E::utf16le,
         {u"a", badUtf16}},
        {"UTF-16, a low surrogate alone", "\xFE\xFF" + utf16(u"a\xDE00x\r\nb", false), E::utf16be,
         {badUtf16, u"b"}},
        {"UTF-16, two high surrogates", "\xFF\xFE" + utf16(u"\xD83D\xD83D\xDE00\r\nb", true),
         E::utf16le, {badUtf16, u"b"}},
        {"UTF-16 with a byte 0A inside a code unit", "\xFF\xFE" + utf16(u"\u010A\u0A41", true),
         E::utf16le, {u"\u010A\u0A41"}},
        {"UTF-16 mark alone", "\xFF\xFE", E::utf16le, {}},
        {"UTF-16 mark and one byte", "\xFE\xFF" "a", E::utf16be, {badUtf16}},
        // UTF-8, lines ending in CR alone.
        {"UTF-8, CR alone", "\xC3\xA4\r\xC3\xB6\r\r\n", E::utf8, {u"\u00E4", u"\u00F6", u""}},
        {"the mark and a sequence cut off by a CR", "\xEF\xBB\xBF\xC3\rok", E::utf8WithMark,
         {badLine, u"ok"}},
    };
    for (const auto& c : cases)
        for (std::uint32_t capacity : {1u, 2u, 3u, 5u, 64u * 1024u}) {
            Decoded decoded = decode(c.bytes, capacity);
            EXPECT_EQ(decoded.encoding, c.encoding) << c.what << ", buffer " << capacity;
            EXPECT_EQ(decoded.lines, c.lines) << c.what << ", buffer " << capacity;
        }
}

TEST(TextEncoding, ALateWideByteDecidesForTheWholeFile)
{
    // Long ASCII text (the fast path of the check) before the one byte that
    // decides, and after it.
    std::string ascii(100003, 'a');
    for (const auto& [tail, encoding] :
         {std::pair{std::string("\xC3\xA9"), TextEncoding::utf8},
          std::pair{std::string("\xE9"), TextEncoding::latin1},
          std::pair{std::string(""), TextEncoding::latin1}}) {
        for (std::uint32_t capacity : {7u, 4096u}) {
            Decoded decoded = decode(ascii + "\n" + ascii + tail + ascii, capacity);
            EXPECT_EQ(decoded.encoding, encoding) << test::toHex(tail);
            ASSERT_EQ(decoded.lines.size(), 2u);
            EXPECT_EQ(decoded.lines[1].size(), 2 * ascii.size() + (tail.empty() ? 0 : 1));
        }
    }
}

}  // namespace
// The lines of `bytes` in `encoding`, the line reader's stops shown as
// "<NUL>" and "<too long>", reading ends at the first stop.
std::vector<std::u16string> linesUpToAStop(const std::string& bytes, TextEncoding encoding)
{
    MemorySource source(bytes);
    BufferedReader file(source, 4096);
    ExchangeLineReader reader(file, encoding);
    std::vector<std::u16string> lines;
    std::u16string line;
    for (ExchangeLineReader::Result result; (result = reader.read(line)) != reader.end;) {
        if (result == reader.nul || result == reader.tooLong) {
            lines.push_back(result == reader.nul ? u"<NUL>" : u"<too long>");
            break;
        }
        lines.push_back(line.size() > 20 ? u"<long>" : line);
    }
    return lines;
}

// A source that counts the bytes it gave.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(std::string_view bytes) : memory_(bytes) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        const std::uint32_t got = memory_.read(buffer, count);
        given += got;
        return got;
    }
    bool rewind() override { return memory_.rewind(); }
    std::size_t given = 0;

private:
    MemorySource memory_;
};

// A text stops at its first NUL character and at a line longer than 1 MiB,
// in every character set: the line reader tells the line at once, and the
// layout pass reads no further than that place.
TEST(TextStops, AtTheFirstNulAndAtALineTooLong)
{
    using E = TextEncoding;
    using namespace std::string_literals;
    const std::string rest(3 << 20, 'r');  // never to be read
    const std::string longest(maxLineBytes, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        E encoding;
        std::vector<std::u16string> lines;
        std::size_t stop;  // where the text stops, in bytes; npos: at its end
    };
    const Case cases[] = {
        {"Latin-1, a NUL on line 2", "ab\r\nc\0d\r\n"s + rest, E::latin1, {u"ab", u"<NUL>"}, 5},
        {"zeros", std::string(2 << 20, '\0'), E::latin1, {u"<NUL>"}, 0},
        {"UTF-8, a NUL after a character", "\xEF\xBB\xBF" "a\n\xC3\xA4\0"s + rest, E::utf8WithMark,
         {u"a", u"<NUL>"}, 7},
        {"UTF-16, a NUL unit", "\xFF\xFE" + utf16(u"a\nb", true) + std::string(2, '\0') + rest,
         E::utf16le, {u"a", u"<NUL>"}, 8},
        {"UTF-16, a NUL unit big-endian", "\xFE\xFF" + utf16(u"a\r\n", false) + std::string(2, '\0') + rest,
         E::utf16be, {u"a", u"<NUL>"}, 8},
        {"Latin-1, the longest line", longest + "\nz", E::latin1, {u"<long>", u"z"}, std::string::npos},
        {"Latin-1, a byte more", "a\n" + longest + "x" + rest, E::latin1, {u"a", u"<too long>"},
         2 + maxLineBytes},
        {"UTF-8, a byte more", "\xEF\xBB\xBF" + longest + "\xC3\xA4" + rest, E::utf8WithMark,
         {u"<too long>"}, 3 + maxLineBytes},
        {"UTF-16, the longest line", "\xFF\xFE" + utf16(std::u16string(maxLineBytes / 2, u'x') + u"\nz", true),
         E::utf16le, {u"<long>", u"z"}, std::string::npos},
        {"UTF-16, a unit more", "\xFF\xFE" + utf16(std::u16string(maxLineBytes / 2 + 1, u'x'), true) + rest,
         E::utf16le, {u"<too long>"}, 2 + maxLineBytes},
    };
    // A NUL in every place of a line that is looked at sixteen bytes at a
    // time, and a line end right after it.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string line(40, '\xE4');
        line[at] = '\0';
        EXPECT_EQ(linesUpToAStop("ab\r\n" + line + "\r\n" + rest, E::latin1),
                  (std::vector<std::u16string>{u"ab", u"<NUL>"}))
            << at;
        if (at + 1 < 40) {
            line[at + 1] = '\n';
            EXPECT_EQ(linesUpToAStop("ab\r\n" + line + rest, E::latin1),
                      (std::vector<std::u16string>{u"ab", u"<NUL>"}))
                << at;
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linesUpToAStop(c.bytes, c.encoding), c.lines);
        if (c.stop == std::string::npos)
            continue;
        CountingSource source(c.bytes);
        BufferedReader reader(source, 4096);
        EXPECT_EQ(detectTextLayout(reader).encoding, c.encoding);
        EXPECT_LE(source.given, c.stop + 4096 + 1024) << "the layout pass reads no further";
    }
}

}  // namespace qz
