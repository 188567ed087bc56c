// Store -> GPX -> store through the export and import of GPX files: the
// very same bytes, whatever doubles the store holds for its places.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "convert/Formats.h"
#include "convert/GpxConvert.h"
#include "convert/StoreBuilder.h"
#include "convert/Wording.h"
#include "platform/File.h"
#include "store/StoreWriter.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::readBytes;
using test::StoreBuilder;
using test::TempDir;
using test::writeBytes;

// Latitudes and longitudes in radians: random doubles, the values of
// device-like conversions from decimal degrees, and the edges.
std::vector<std::pair<double, double>> coordinates(std::size_t count)
{
    // A fixed seed draws the same places on every run, so a place that fails can be drawn again.
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> latitude(-std::numbers::pi / 2, std::numbers::pi / 2);
    std::uniform_real_distribution<double> longitude(-std::numbers::pi, std::numbers::pi);
    // Up to 90 degrees either way, in millionths; the cases below double it for longitudes, which
    // reach 180.
    std::uniform_int_distribution<long long> microdegrees(-90'000'000, 90'000'000);
    const double pi = std::numbers::pi;
    const double halfPi = pi / 2;
    // The edges come first: both signed zeros, the poles with plus and minus pi, the doubles just
    // below them, the smallest subnormal, subnormals beside the smallest normal double, and tiny
    // normal values.
    std::vector<std::pair<double, double>> places = {
        {0.0, -0.0},
        {-0.0, 0.0},
        {halfPi, pi},
        {-halfPi, -pi},
        {std::nextafter(halfPi, 0.0), std::nextafter(pi, 0.0)},
        {5e-324, -5e-324},
        {1e-310, -2.2250738585072014e-308},
        {1e-12, -1e-15},
    };
    // size() % 4 takes the four kinds of place in turn, starting with case 0 after the eight
    // edges; a count below eight still returns all eight edges.
    while (places.size() < count) {
        switch (places.size() % 4) {
        case 0:
            places.emplace_back(latitude(random), longitude(random));
            break;
        case 1:  // six decimals of a degree, by pi/180
            // For example 48137154 millionths gives 48.137154 degrees, about 0.840152 radians.
            places.emplace_back(microdegrees(random) / 1e6 * 0.017453292519943295,
                                2 * microdegrees(random) / 1e6 * 0.017453292519943295);
            break;
        // The division by 10 is on integers, so it drops the last digit first: 48137154 becomes
        // 4813715, that is 48.13715 degrees, which is then divided by 57.29578.
        case 2:  // five decimals of a degree, by 1/57.29578
            places.emplace_back(microdegrees(random) / 10 / 1e5 / 57.29578,
                                2 * microdegrees(random) / 10 / 1e5 / 57.29578);
            break;
        // Dividing once by 180/pi can round differently from multiplying by a rounded pi/180, so
        // these doubles can differ in their last bits from those of case 1.
        default:  // true degrees times 180/pi, rounded once
            places.emplace_back(microdegrees(random) / 1e6 / (180 / pi),
                                -microdegrees(random) / 1e6 / (180 / pi));
            break;
        }
    }
    return places;
}

// Counts the equal leading bytes; when one string is a prefix of the other, the count is the
// shorter length.
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return "the first byte that differs: " + std::to_string(at);
}

// Each test gets its own TempDir, which roundTrip fills with in.dat, x.gpx and back.dat.
class GpxConvert : public ::testing::Test {
protected:
    // Exports the store, imports the GPX into a new store: its bytes.
    std::string roundTrip(const std::string& store, StoreKind kind, CoordinateOrder order)
    {
        writeBytes(folder.path() / "in.dat", store);
        const std::u16string in = fromUtf8((folder.path() / "in.dat").string());
        const std::u16string gpx = fromUtf8((folder.path() / "x.gpx").string());
        const std::u16string back = fromUtf8((folder.path() / "back.dat").string());
        // The survey callback ignores the survey and sets the order under test, so the GPX is
        // written in that order and read back in the same one.
        Outcome exported = exportStoreToGpx(
            in, gpx, nullptr, StoreKind::tourBookRecords,
            [order](const StoreSurvey&, CoordinateOrder& chosen) {
                chosen = order;
                return Outcome();
            },
            "t");
        // EXPECT rather than ASSERT, since roundTrip returns a value; a failed export still goes
        // on to the import, whose failure is then reported as well.
        EXPECT_TRUE(exported.ok()) << toUtf8(exported.problem()->text);
        File file;
        EXPECT_TRUE(file.open(gpx, modeRead));
        FileSource source(file);
        StoreFileWriter writer(kind);
        // Each step runs only while the outcome so far converts to true, so describe() reports the
        // first step that failed.
        Outcome imported = writer.open(back);
        if (imported)
            imported = readGpxRecords(source, gpx, kind, order, writer);
        if (imported)
            imported = writer.finish();
        file.close();
        EXPECT_TRUE(imported.ok()) << toUtf8(describe(imported));
        return readBytes(folder.path() / "back.dat");
    }

    TempDir folder;
};

TEST_F(GpxConvert, HundredThousandCoordinatesComeBackBitForBit)
{
    const auto places = coordinates(100'000);
    StoreBuilder addressBook;
    addressBook.head(static_cast<std::int32_t>(places.size()));
    for (std::size_t i = 0; i < places.size(); ++i)
        addressBook.destination({.name = u"p" + fromUtf8(std::to_string(i)), .component1 = u"c",
                                 .radians = places[i]});
    const std::string store = addressBook.bytes();
    const std::string back = roundTrip(store, StoreKind::destinationBodies, CoordinateOrder::latLon);
    // Sizes first, so the byte comparison below only runs on stores of equal length.
    ASSERT_EQ(back.size(), store.size());
    EXPECT_TRUE(back == store) << firstDifference(back, store);
}

TEST_F(GpxConvert, ATourBookComesBackBitForBitInEitherOrder)
{
    auto places = coordinates(2'000);
    for (auto& place : places)
        std::swap(place.first, place.second);  // coordinate1 the longitude
    StoreBuilder tourBook;
    // 2000 stops make 20 tours of 100 stops each, with a header before every hundredth stop.
    tourBook.head(static_cast<std::int32_t>(places.size() / 100));  // tours
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (i % 100 == 0)
            tourBook.tourHeader(u"Tour \x01 " + fromUtf8(std::to_string(i)), 100);
        // The names and component1 hold a line end, a leading blank and control characters, which
        // must come back unchanged for the bytes to match.
        tourBook.tourStop({.name = u" stop\n", .component1 = u"\x0B", .radians = places[i]});
    }
    const std::string store = tourBook.bytes();
    const std::string back = roundTrip(store, StoreKind::tourBookRecords, CoordinateOrder::lonLat);
    ASSERT_EQ(back.size(), store.size());
    EXPECT_TRUE(back == store) << firstDifference(back, store);
}

// The first bytes of an input pick its format: XML after a byte-order mark
// and blanks is GPX unless it is KML, whatever its name; anything else text.
TEST(FormatOfBytes, XmlIsGpxUnlessKml)
{
    // The UTF-16 head gets an explicit length of 12 so that its NUL bytes are kept; the empty
    // input counts as text.
    const struct {
        std::string_view head;
        const char* format;
    } cases[] = {
        {"<?xml version=\"1.0\"?>", "gpx"},
        {"\xEF\xBB\xBF \r\n\t<gpx>", "gpx"},
        {"\n\n<!-- made by hand -->\n<gpx>", "gpx"},
        {std::string_view("\xFF\xFE<\0?\0x\0m\0l\0", 12), "gpx"},
        {"<?xml version=\"1.0\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\">", "kml"},
        {"\"Name\"\t\"x\"", "text"},
        {"", "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatOfBytes(c.head).name, std::string_view(c.format)) << c.head;
}

}  // namespace
}  // namespace qz
