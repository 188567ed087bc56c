// The numbers in the text files must not follow the process's locale: the
// dialog runs under a toolkit that sets the locale from the environment, and
// under a German locale the C library writes and reads decimal commas.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "exchange/LineFormat.h"

namespace qz {
namespace {

class GermanLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_ = current ? current : "C";
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/deps.sh generates it "
                            "when run as root)";
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        ASSERT_STREQ(text, "1,5") << "the locale is set but does not change printf";
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};

TEST_F(GermanLocale, FormattingKeepsThePointUnderStylePoint)
{
    EXPECT_EQ(formatCoordinate(48.1371541), u"48.137154");
    DestinationRecord record;
    record.coordinate1 = 1234.5;
    record.coordinate2 = -0.25;
    auto line = [&](DecimalStyle style) {
        MemorySink sink;
        BufferedWriter writer(sink);
        ExchangeLineWriter(writer, style, ExportEncoding::latin1).write(record);
        writer.flush();
        return sink.bytes();
    };
    EXPECT_EQ(line(DecimalStyle::point), "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1234.500000\t-0.250000\t\"\"\t\"\"\r\n");
    EXPECT_EQ(line(DecimalStyle::comma), "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1234,500000\t-0,250000\t\"\"\t\"\"\r\n");
}

TEST_F(GermanLocale, ParsingReadsPointsAndCommasAlike)
{
    for (std::u16string_view field : {u"48.137154", u"48,137154"}) {
        double degrees = 0.0;
        EXPECT_TRUE(parseCoordinate(field, degrees));
        EXPECT_EQ(degrees, 48.137154);
    }
    double degrees = 0.0;
    EXPECT_TRUE(parseCoordinate(u"-1.5e2", degrees));
    EXPECT_EQ(degrees, -150.0);
    EXPECT_FALSE(parseCoordinate(u"1.2,5", degrees));
}

}  // namespace
}  // namespace qz
