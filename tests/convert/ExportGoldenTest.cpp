// One store file per data set, put together value by value as the device
// lays it out, and the exact bytes of the text file that the export makes
// of it.
#include <gtest/gtest.h>

#include "convert/Export.h"
#include "convert/StoreBuilder.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::MessageRecorder;
using test::readBytes;
using test::StoreBuilder;
using test::TempDir;
using test::writeBytes;

class Golden : public ::testing::Test {
protected:
    std::string run(const std::string& store, DecimalStyle style,
                    ExportEncoding encoding = ExportEncoding::automatic)
    {
        writeBytes("store.dat", store);
        MessageRecorder recorder;
        show(exportStoreFile(u"store.dat", u"text.csv", style, encoding));
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_EQ(readBytes("store.dat"), store);
        return readBytes("text.csv");
    }
    TempDir folder{true};
};

// Its second destination has texts beyond ISO 8859-1: one byte per
// character writes a question mark for each of their characters beyond it,
// and the automatic choice writes the whole file in UTF-8. The third has
// quotes, doubled, and a tab, made a blank.
TEST_F(Golden, AddressBook)
{
    StoreBuilder store;
    store.head(3)
        .destination({u"Zuhause", u"Musterstra\u00DFe 12", u"80331", u"M\u00FCnchen", u"Bayern", u"",
                      48.137154, 11.576124, u"", u"089 123456"})
        .destination({u"", u"\u0141\u00F3d\u017A", u"", u"", u"", u"", -33.8688, 151.2093, u"\u20AC",
                      u""})
        .destination({u"Say \"hi\"", u"", u"", u"", u"", u"PLZ only", 0, -0.0000001, u"a\tb",
                      u" spaced "});
    EXPECT_EQ(run(store.bytes(), DecimalStyle::comma, ExportEncoding::latin1),
              "\"Zuhause\"\t\"Musterstra\xDF" "e 12\"\t\"80331\"\t\"M\xFCnchen\"\t\"\"\t\"Bayern\"\t"
              "48,137154\t11,576124\t\"\"\t\"089 123456\"\r\n"
              "\"\"\t\"?\xF3" "d?\"\t\"\"\t\"\"\t\"\"\t\"\"\t-33,868800\t151,209300\t\"?\"\t\"\"\r\n"
              "\"Say \"\"hi\"\"\"\t\"\"\t\"\"\t\"\"\t\"PLZ only\"\t\"\"\t0,000000\t-0,000000\t\"a b\"\t"
              "\" spaced \"\r\n");
    EXPECT_EQ(run(store.bytes(), DecimalStyle::comma),
              "\xEF\xBB\xBF"
              "\"Zuhause\"\t\"Musterstra\xC3\x9F" "e 12\"\t\"80331\"\t\"M\xC3\xBCnchen\"\t\"\"\t\"Bayern\"\t"
              "48,137154\t11,576124\t\"\"\t\"089 123456\"\r\n"
              "\"\"\t\"\xC5\x81\xC3\xB3" "d\xC5\xBA\"\t\"\"\t\"\"\t\"\"\t\"\"\t-33,868800\t151,209300\t"
              "\"\xE2\x82\xAC\"\t\"\"\r\n"
              "\"Say \"\"hi\"\"\"\t\"\"\t\"\"\t\"\"\t\"PLZ only\"\t\"\"\t0,000000\t-0,000000\t\"a b\"\t"
              "\" spaced \"\r\n");
}

TEST_F(Golden, LastDestinations)
{
    StoreBuilder store;
    store.head(2)
        .destination({u"Brandenburger Tor", u"Pariser Platz", u"10117", u"Berlin", u"", u"",
                      52.520008, 13.404954, u"Sehensw\u00FCrdigkeit", u""})
        .destination({});
    EXPECT_EQ(run(store.bytes(), DecimalStyle::point),
              "\"Brandenburger Tor\"\t\"Pariser Platz\"\t\"10117\"\t\"Berlin\"\t\"\"\t\"\"\t"
              "52.520008\t13.404954\t\"Sehensw\xFCrdigkeit\"\t\"\"\r\n"
              "\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0.000000\t0.000000\t\"\"\t\"\"\r\n");
}

TEST_F(Golden, TourBook)
{
    StoreBuilder store;
    store.head(3)
        .tourHeader(u"Alpen", 2)
        .tourStop({u"Start", u"Bahnhofstr. 1", u"", u"Garmisch", u"", u"", 47.421, 10.985, u"", u""})
        .tourStop({u"", u"", u"", u"", u"", u"6020", 47.269, 11.404, u"", u"Pass"})
        .tourHeader(u"", 0)
        .tourHeader(u"Nord", 1)
        .tourStop({u"Hafen", u"", u"", u"Hamburg", u"", u"", 53.55, 9.993, u"", u""});
    EXPECT_EQ(run(store.bytes(), DecimalStyle::point),
              "\"Alpen\"\r\n"
              "\"Start\"\t\"Bahnhofstr. 1\"\t\"\"\t\"Garmisch\"\t\"\"\t\"\"\t47.421000\t10.985000\t\"\"\t\"\"\r\n"
              "\"\"\t\"\"\t\"\"\t\"\"\t\"6020\"\t\"\"\t47.269000\t11.404000\t\"\"\t\"Pass\"\r\n"
              "\"\"\r\n"
              "\"Nord\"\r\n"
              "\"Hafen\"\t\"\"\t\"\"\t\"Hamburg\"\t\"\"\t\"\"\t53.550000\t9.993000\t\"\"\t\"\"\r\n");
}

}  // namespace
}  // namespace qz
