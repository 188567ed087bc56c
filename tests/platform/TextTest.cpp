// Host bytes to UTF-16 and back: names that are not UTF-8 survive the trip.
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

TEST(HostBytes, DecodeWellFormedUtf8AndKeepEveryOtherByte)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain.csv", u"plain.csv"},
        {"M\xC3\xBCnchen \xE2\x82\xAC \xF0\x9F\x97\xBA", u"M\u00FCnchen \u20AC \U0001F5FA"},
        {"st\xE4.dat", u"st\xDCE4.dat"},                    // ISO 8859-1 byte
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                      // overlong '/'
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},            // a surrogate in UTF-8
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
        {"\xE2\x82", u"\xDCE2\xDC82"},                      // cut off at the end
        {"\xE2\x82x", u"\xDCE2\xDC82x"},                    // cut off by a character
        {"\xFF\xC3\xA4", u"\xDCFF\u00E4"},                  // a bad byte, then a good one
        {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},            // the encoded form of an escape
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::toHex(c.bytes));
        EXPECT_EQ(fromHostBytes(c.bytes), c.text);
        EXPECT_EQ(toHostBytes(c.text), c.bytes);
    }
}

TEST(HostBytes, EveryByteStringComesBack)
{
    // Every one- and two-byte string, and three-byte ones around the lead bytes.
    std::string bytes;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            bytes = {static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(toHostBytes(fromHostBytes(bytes)), bytes) << test::toHex(bytes);
            bytes += '\x80';
            ASSERT_EQ(toHostBytes(fromHostBytes(bytes)), bytes) << test::toHex(bytes);
        }
    }
}

TEST(HostBytes, OtherUnpairedSurrogatesBecomeTheReplacementCharacter)
{
    EXPECT_EQ(toHostBytes(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(toHostBytes(u"\xDC7F"), "\xEF\xBF\xBD");
    EXPECT_EQ(toUtf8(u"st\xDCE4"), "st\xEF\xBF\xBD");  // toUtf8 keeps giving UTF-8
}

}  // namespace
}  // namespace qz
