#include "exchange/LineReader.h"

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
    std::u16string line = u"left over";
    while (readExchangeLine(reader, line))
        lines.push_back(line);
    EXPECT_TRUE(line.empty());
    EXPECT_FALSE(readExchangeLine(reader, line)) << "the end stays the end";
    return lines;
}

TEST(ReadExchangeLine, SplitsAtLineFeedsAndDropsCarriageReturns)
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
        {"a\n\r\r", {u"a"}},
        {"a\rb\rc\r", {u"abc"}},
        {"\r", {}},
        {"x\r\ry\n", {u"xy"}},
        {" \t \n\t\t", {u" \t ", u"\t\t"}},
        {std::string("a\0b\n", 4), {std::u16string(u"a\0b", 3)}},
        // Every byte is widened with zeros; a byte-order mark is just characters.
        {"\xE4\xFF\x80\n", {u"\u00E4\u00FF\u0080"}},
        {"\xEF\xBB\xBF\"a\"", {u"\u00EF\u00BB\u00BF\"a\""}},
    };
    for (const auto& c : cases)
        for (std::uint32_t capacity : {1u, 2u, 3u, 64u * 1024u})
            EXPECT_EQ(readLines(c.bytes, capacity), c.lines)
                << test::toHex(c.bytes) << " through a buffer of " << capacity;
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

}  // namespace
}  // namespace qz
