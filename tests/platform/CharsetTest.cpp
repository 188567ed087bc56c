#include "platform/Charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// Each one-byte set reads every byte as one character and writes each of
// those characters back as that byte.
TEST(Charset, OneByteSetsGoBothWays)
{
    for (SingleByteSet set : {SingleByteSet::windows1252, SingleByteSet::macRoman}) {
        for (int byte = 0; byte < 256; ++byte) {
            SCOPED_TRACE(byte);
            const char16_t c = fromSingleByte(set, static_cast<unsigned char>(byte));
            EXPECT_EQ(toSingleByte(set, c), byte);
        }
    }
    struct Case {
        SingleByteSet set;
        unsigned char byte;
        char16_t character;
    };
    const Case cases[] = {
        {SingleByteSet::windows1252, 0x80, u'\u20AC'}, {SingleByteSet::windows1252, 0x81, u'\u0081'},
        {SingleByteSet::windows1252, 0x9C, u'\u0153'}, {SingleByteSet::windows1252, 0xE4, u'\u00E4'},
        {SingleByteSet::macRoman, 0x9F, u'\u00FC'},    {SingleByteSet::macRoman, 0x8A, u'\u00E4'},
        {SingleByteSet::macRoman, 0xA7, u'\u00DF'},    {SingleByteSet::macRoman, 0xDB, u'\u20AC'},
        {SingleByteSet::macRoman, 0xF0, u'\uF8FF'},    {SingleByteSet::macRoman, 0x41, u'A'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromSingleByte(c.set, c.byte), c.character) << int(c.byte);
    EXPECT_EQ(toSingleByte(SingleByteSet::macRoman, U'\u0141'), -1);  // Ł is in neither
    EXPECT_EQ(toSingleByte(SingleByteSet::windows1252, U'\u0141'), -1);
}

// The one UTF-8 decoder: well-formed characters, and every byte of a
// sequence that is not one (overlong, a surrogate, beyond U+10FFFF, cut
// short) told apart, the byte that cut a sequence read anew.
TEST(Charset, Utf8IsDecodedWithEveryMalformedByteTold)
{
    struct Case {
        std::string bytes;
        std::u16string decoded;  // U+DC00 + byte for a malformed byte
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E4\u20AC\U0001F600"},
        {"\xC0\x80", u"\xDCC0\xDC80"},                  // overlong
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},        // a surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // beyond U+10FFFF
        {"\xE2\x82x", u"\xDCE2\xDC82x"},                // cut short by an ASCII byte
        {"\xE2\x82", u"\xDCE2\xDC82"},                  // cut short by the end
        {"\xC3\xC3\xA4", u"\xDCC3\u00E4"},              // a new start inside one
    };
    for (const Case& c : cases) {
        std::u16string decoded;
        decodeUtf8(
            c.bytes, [&](char32_t character) { appendUtf16(decoded, character); },
            [&](unsigned char byte) { decoded += static_cast<char16_t>(0xDC00 + byte); });
        EXPECT_EQ(decoded, c.decoded) << c.bytes;
    }
    std::string encoded;
    for (char32_t c : {U'a', U'\u00E4', U'\u20AC', U'\U0001F600'})
        appendUtf8(encoded, c);
    EXPECT_EQ(encoded, "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// The one-byte sets a file may name: each under its names in any case, a
// byte where the sets differ, a byte a set leaves without a character, and
// names that are no set.
TEST(Charset, NamedSingleByteSetsGiveTheirOwnCharacters)
{
    struct Case {
        const char* name;
        unsigned char byte;
        char16_t character;  // 0xFFFF: the byte has none
    };
    const Case cases[] = {
        {"ISO-8859-1", 0xA4, 0x00A4}, {"Latin1", 0x80, 0x0080},
        {"iso-8859-15", 0xA4, 0x20AC}, {"LATIN-9", 0xBE, 0x0178},
        {"iso-8859-2", 0xA3, 0x0141}, {"l2", 0xFF, 0x02D9},
        {"Windows-1250", 0x8C, 0x015A}, {"cp1250", 0x81, 0xFFFF},
        {"windows-1252", 0x80, 0x20AC}, {"CP1252", 0x81, 0x0081},
        {"macintosh", 0xDB, 0x20AC}, {"US-ASCII", 0xE4, 0xFFFF},
    };
    for (const Case& c : cases) {
        const char16_t* high = namedSingleByteHigh(c.name);
        ASSERT_NE(high, nullptr) << c.name;
        EXPECT_EQ(high[c.byte - 0x80], c.character) << c.name << " " << int(c.byte);
    }
    for (const char* unknown : {"koi8-r", "", "iso-8859-1 ", "windows-1252-and-then-some-more"})
        EXPECT_EQ(namedSingleByteHigh(unknown), nullptr) << unknown;
}

}  // namespace
}  // namespace qz
