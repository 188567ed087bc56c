// GPX both ways: what the writer makes of records, what the reader makes of
// GPX from this program and from others, what it refuses, and hostile XML.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "convert/Wording.h"
#include "exchange/Gpx.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
#include "store/StoreStream.h"

namespace qz {
namespace {

using Field = DestinationRecord::TextField;

// A record as the store reader gives it: coordinates that come out as the
// given GPX degrees.
DestinationRecordView point(std::u16string_view name, double first, double second)
{
    // Each coordinate is multiplied by radiansToDegrees and then by degreesToRadians, so it holds
    // the given degrees after that rounding rather than the literal itself. The writer's nine
    // decimals still show the given number, as 48.137154000 in the byte-for-byte test.
    DestinationRecordView record;
    record.texts[Field::name] = name;
    record.coordinate1 = first * radiansToDegrees * degreesToRadians;
    record.coordinate2 = second * radiansToDegrees * degreesToRadians;
    return record;
}

// A tour header carries a name and the header flag only. Its coordinates stay at their defaults,
// and the writer gives it no point, as the tour test shows.
DestinationRecordView header(std::u16string_view name)
{
    DestinationRecordView record;
    record.texts[Field::name] = name;
    // Assignment replaces every other flag, so the record counts only as a header.
    record.flags = DestinationRecord::isTourHeaderFlag;
    return record;
}

std::string write(const std::vector<DestinationRecordView>& records, bool tourBook,
                  CoordinateOrder order = CoordinateOrder::latLon)
{
    // finish follows the last put, and the bytes come from the sink only after that call. The
    // byte-for-byte test shows they then hold the whole file, closing </gpx> included.
    MemorySink sink;
    BufferedWriter out(sink);
    // The last argument becomes the creator attribute of the root element.
    GpxWriter writer(out, tourBook, order, "qzconv 1.0.0");
    for (const auto& record : records)
        EXPECT_TRUE(writer.put(record).ok());
    EXPECT_TRUE(writer.finish().ok());
    return sink.bytes();
}

// The lines between <gpx ...> and </gpx>, without the store's own
// coordinates (and an <extensions> that holds nothing else).
std::string body(const std::string& gpx)
{
    // Finds the root's start tag, then the first line end after it, so begin lands on the first
    // line inside the root. end is the last </gpx>, which follows a line end, so lines is a run of
    // whole lines, each ending in a newline.
    auto begin = gpx.find(">\n", gpx.find("<gpx ")) + 2;
    auto end = gpx.rfind("</gpx>");
    std::string lines = gpx.substr(begin, end - begin);
    std::string kept;
    std::size_t at = 0;
    while (at < lines.size()) {
        // Every line ends with a newline, so this find never fails and next is the start of the
        // following line.
        std::size_t next = lines.find('\n', at) + 1;
        std::string line = lines.substr(at, next - at);
        std::size_t after = lines.find('\n', next) + 1;
        // An <extensions> line whose next line holds <qz:radians and whose line after that holds
        // </extensions> is a block of radians alone. Each lookup is compared with the end of its
        // own line. A missing text gives npos, which is never less, so nothing is skipped wrongly
        // at the end of the body.
        if (line.find("<extensions>") != std::string::npos &&
            lines.find("<qz:radians", next) < lines.find('\n', next) &&
            lines.find("</extensions>", after) < lines.find('\n', after)) {
            // Jumps past the </extensions> line to the line after it.
            at = lines.find('\n', after) + 1;  // the three lines of radians alone
            continue;
        }
        // A radians line inside a larger <extensions> block is dropped alone, leaving the
        // component lines and the block's own tags, as in the first point of the byte-for-byte
        // test.
        if (line.find("<qz:radians") == std::string::npos)
            kept += line;
        at = next;
    }
    return kept;
}

TEST(GpxWriter, WritesTheWholeFileByteForByte)
{
    // Only component1, component4, component5 and text1 are filled. The expected <desc> joins the
    // filled ones with commas, and the extensions list each filled text in its own element, none
    // for the empty ones.
    DestinationRecordView home = point(u"Zuhause", 48.137154, 11.576124);
    home.texts[Field::component1] = u"Marienplatz 1";
    home.texts[Field::component4] = u"Bayern";
    home.texts[Field::component5] = u"DE";
    home.texts[Field::text1] = u"Tor 3";
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:qz=\"urn:qz7100convert:gpx:1\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.1\" "
        "creator=\"qzconv 1.0.0\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
        "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n"
        "  <wpt lat=\"48.137154000\" lon=\"11.576124000\">\n"
        "    <name>Zuhause</name>\n"
        // The text file's column order: component5 before component4.
        "    <desc>Marienplatz 1, DE, Bayern, Tor 3</desc>\n"
        "    <extensions>\n"
        "      <qz:component1>Marienplatz 1</qz:component1>\n"
        "      <qz:component4>Bayern</qz:component4>\n"
        "      <qz:component5>DE</qz:component5>\n"
        "      <qz:text1>Tor 3</qz:text1>\n"
        // The store's own values: 48.137154 and 11.576124 degrees.
        "      <qz:radians lat=\"0.8401518298395585\" lon=\"0.20204147841913606\"/>\n"
        "    </extensions>\n"
        "  </wpt>\n"
        "  <wpt lat=\"-33.000000000\" lon=\"-70.500000000\">\n"
        "    <name></name>\n"
        "    <extensions>\n"
        "      <qz:radians lat=\"-0.5759586531581288\" lon=\"-1.2304571226560024\"/>\n"
        "    </extensions>\n"
        "  </wpt>\n"
        "</gpx>\n";
    // The second point has an empty name and negative coordinates: an empty <name> is still
    // written, and no <desc> appears when every text is empty.
    std::string gpx = write({home, point(u"", -33, -70.5)}, false);
    EXPECT_EQ(gpx, expected);
    EXPECT_EQ(write({home, point(u"", -33, -70.5)}, false), gpx) << "the same bytes every time";
    // With no records the root line is followed at once by </gpx>, so body returns an empty
    // string.
    EXPECT_EQ(body(write({}, false)), "") << "an empty data set is a GPX without points";
}

TEST(GpxWriter, CoordinatesAndTheirOrder)
{
    struct Case {
        double first, second;
        CoordinateOrder order;
        std::string attributes;
    };
    // lonLat swaps which coordinate goes into lat. Values are printed with nine decimals:
    // -0.0000000001 rounds to 0.000000000 with no minus sign, 0.1234567894 to 0.123456789 and
    // 179.9999999994 to 179.999999999. A longitude of exactly 180 is written as -180, whichever
    // order it came in.
    const Case cases[] = {
        {48.5, 11.25, CoordinateOrder::latLon, "lat=\"48.500000000\" lon=\"11.250000000\""},
        {48.5, 11.25, CoordinateOrder::lonLat, "lat=\"11.250000000\" lon=\"48.500000000\""},
        {-0.0000000001, 0.1234567894, CoordinateOrder::latLon,
         "lat=\"0.000000000\" lon=\"0.123456789\""},
        {90, 180, CoordinateOrder::latLon, "lat=\"90.000000000\" lon=\"-180.000000000\""},
        {180, -90, CoordinateOrder::lonLat, "lat=\"-90.000000000\" lon=\"-180.000000000\""},
        {-90, -180, CoordinateOrder::latLon, "lat=\"-90.000000000\" lon=\"-180.000000000\""},
        {1e-12, 179.9999999994, CoordinateOrder::latLon, "lat=\"0.000000000\" lon=\"179.999999999\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        DestinationRecordView record = point(u"p", c.first, c.second);
        // Every case here fits, so fitsGpx must agree before the written text is checked.
        EXPECT_TRUE(GpxWriter::fitsGpx(record, c.order));
        std::string gpx = write({record}, false, c.order);
        EXPECT_NE(gpx.find("<wpt " + c.attributes + ">"), std::string::npos) << gpx;
    }
}

TEST(GpxWriter, TellsCoordinatesThatAreNoPlace)
{
    struct Case {
        double first, second;
        bool latLon, lonLat;
    };
    // Each case gives the expected answer for latLon and for lonLat. With latLon the first number
    // must be a latitude within 90 and the second a longitude within 180; with lonLat it is the
    // other way round. So 120, 45 fits only as lonLat, and 90.000000001, 0 fits only as lonLat,
    // where 90.000000001 is a longitude. NaN fits neither.
    const Case cases[] = {
        {48, 11, true, true},      {120, 45, false, true},  {45, 120, true, false},
        {95, 95, false, false},    {10, 181, false, false}, {90.000000001, 0, false, true},
        {0, -180.000000001, false, false}, {std::nan(""), 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        EXPECT_EQ(GpxWriter::fitsGpx(point(u"", c.first, c.second), CoordinateOrder::latLon), c.latLon);
        EXPECT_EQ(GpxWriter::fitsGpx(point(u"", c.first, c.second), CoordinateOrder::lonLat), c.lonLat);
    }
}

TEST(GpxWriter, EscapesAndKeepsWhatXmlCannotHoldInItsOwnElement)
{
    // A name that <name> cannot give back as it is goes into <qz:name> too,
    // a character that XML cannot hold as the code unit it is.
    struct Case {
        std::u16string text;
        std::string name;     // in <name>, for other programs
        std::string ownName;  // in <qz:name>; "" for none
    };
    // tab and line feed stay as they are in <name>, a carriage return becomes &#13;, and the
    // apostrophe is not escaped. Control characters, U+FFFE, U+FFFF, lone surrogates and U+0000
    // each become one blank in <name> and a <qz:unit hex> element in <qz:name>. A valid surrogate
    // pair is written as four UTF-8 bytes. Leading or trailing blanks also bring <qz:name>; two
    // blanks inside do not.
    const Case cases[] = {
        {u"a & b <c> \"d\" 'e'", "a &amp; b &lt;c&gt; &quot;d&quot; 'e'", ""},
        {u"tab\tline\ncr\r", "tab\tline\ncr&#13;", "tab\tline\ncr&#13;"},
        {u"\x01x\x1F\xFFFEy\xFFFF", " x  y ",
         "<qz:unit hex=\"0001\"/>x<qz:unit hex=\"001F\"/><qz:unit hex=\"FFFE\"/>y"
         "<qz:unit hex=\"FFFF\"/>"},
        {u"\xD800lone \xDC00", " lone  ", "<qz:unit hex=\"D800\"/>lone <qz:unit hex=\"DC00\"/>"},
        {std::u16string(u"x\0y", 3), "x y", "x<qz:unit hex=\"0000\"/>y"},
        {u"\xD83D\xDE00 \x20AC \x141", "\xF0\x9F\x98\x80 \xE2\x82\xAC \xC5\x81", ""},
        {u" blanks around ", " blanks around ", " blanks around "},
        {u"two  blanks inside", "two  blanks inside", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Coordinates 1 and 2 only make the point valid; the test looks at the name alone,
        // searching the whole file text.
        std::string gpx = write({point(c.text, 1, 2)}, false);
        EXPECT_NE(gpx.find("<name>" + c.name + "</name>"), std::string::npos) << gpx;
        // An empty ownName means the file must hold no <qz:name> anywhere.
        if (c.ownName.empty())
            EXPECT_EQ(gpx.find("<qz:name>"), std::string::npos) << gpx;
        else
            EXPECT_NE(gpx.find("<qz:name>" + c.ownName + "</qz:name>"), std::string::npos) << gpx;
    }
}

TEST(GpxWriter, ToursAreRoutesAndStopsBeforeTheFirstTourWaypoints)
{
    // The record before the first header stays a waypoint. Each header opens a route that holds
    // the following points until the next header. So the empty header gives a route with an empty
    // <name> and no points, and the header's & is escaped like in any name.
    std::string gpx = write({point(u"loose", 1, 2), header(u"Tour & more"), point(u"a", 3, 4),
                             point(u"b", 5, 6), header(u""), header(u"last"), point(u"c", 7, 8)},
                            true);
    const std::string expected =
        "  <wpt lat=\"1.000000000\" lon=\"2.000000000\">\n    <name>loose</name>\n  </wpt>\n"
        "  <rte>\n    <name>Tour &amp; more</name>\n"
        "    <rtept lat=\"3.000000000\" lon=\"4.000000000\">\n      <name>a</name>\n    </rtept>\n"
        "    <rtept lat=\"5.000000000\" lon=\"6.000000000\">\n      <name>b</name>\n    </rtept>\n"
        "  </rte>\n"
        "  <rte>\n    <name></name>\n  </rte>\n"
        "  <rte>\n    <name>last</name>\n"
        "    <rtept lat=\"7.000000000\" lon=\"8.000000000\">\n      <name>c</name>\n    </rtept>\n"
        "  </rte>\n";
    // body removes radians blocks at route-point depth too, since it matches lines by their text,
    // not by their indentation.
    EXPECT_EQ(body(gpx), expected);
}

// A reader's result: the records it put and its outcome.
struct Read {
    // Owning records built from each view the reader put.
    std::vector<DestinationRecord> records;
    // problem gives an empty text when the read succeeded, as the tests that read records expect.
    Outcome outcome;
    // Filled through the pointer readGpx takes; the tests look at version, the counts, firstName
    // and ownTexts.
    GpxSummary summary;
};

class KeepAll final : public RecordSink {
public:
    // Copies every record it is given and returns a default-constructed Outcome each time.
    Outcome put(const DestinationRecordView& record) override
    {
        records.emplace_back(record);
        return {};
    }
    std::vector<DestinationRecord> records;
};

// f.gpx is the name used in messages. f is the name a waypoint tour takes when the file names
// none, as the "*f" results in the reader tests show.
Read read(ByteSource& in, bool tourBook = false, CoordinateOrder order = CoordinateOrder::latLon,
          const GpxLimits& limits = {})
{
    KeepAll sink;
    Read result;
    result.outcome = readGpx(in, u"f.gpx", tourBook, order, u"f", sink, &result.summary, limits);
    // The records are moved out after readGpx returns, whether or not it failed, so the refusal
    // tests can check that none were put.
    result.records = std::move(sink.records);
    return result;
}

Read read(const std::string& gpx, bool tourBook = false,
          CoordinateOrder order = CoordinateOrder::latLon)
{
    // Default limits; only the hostile XML test passes its own.
    MemorySource in(gpx);
    return read(in, tourBook, order);
}

std::u16string problem(const Read& result)
{
    return describe(result.outcome);
}

std::string gpx11(const std::string& inside)
{
    return "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "version=\"1.1\" creator=\"x\">\n" + inside + "</gpx>\n";
}

// name, coordinate1, coordinate2 of each record; "*" marks a tour header.
std::string summary(const std::vector<DestinationRecord>& records)
{
    // Each record gives its name, a blank and the first six characters of each formatted
    // coordinate, then a semicolon; a header gives * and its name only. 1.5 formats as 1.500000000
    // and is cut to 1.5000, -1 to -1.000, 20 to 20.000.
    std::string text;
    for (const auto& record : records) {
        text += record.isTourHeader() ? "*" : "";
        text += toUtf8(record.text(Field::name));
        if (!record.isTourHeader()) {
            text += ' ';
            text += gpx::formatDegrees(record.coordinate1).substr(0, 6);
            text += ' ';
            text += gpx::formatDegrees(record.coordinate2).substr(0, 6);
        }
        text += ";";
    }
    return text;
}

TEST(GpxReader, PointsOfAnyProgram)
{
    struct Case {
        const char* what;
        std::string gpx;
        bool tourBook;
        std::string records;
    };
    // One file for both modes: a metadata name, a waypoint with other child elements, a waypoint
    // without a name, a route with its name first, a route whose name follows its point, and a
    // track.
    const std::string mixed = gpx11(
        "<metadata><name>Trip</name></metadata>"
        "<wpt lat=\"1.5\" lon=\"2.5\"><ele>3</ele><name>w1</name><desc>ignored</desc></wpt>"
        "<wpt lat=\"-1\" lon=\"-2\"/>"
        "<rte><name>R1</name><rtept lat=\"10\" lon=\"20\"><name>r1</name></rtept>"
        "<rtept lat=\"11\" lon=\"21\"><name>r2</name></rtept></rte>"
        "<rte><rtept lat=\"12\" lon=\"22\"><name>r3</name></rtept><name>late name</name></rte>"
        "<trk><name>t</name><trkseg><trkpt lat=\"5\" lon=\"5\"><name>tp</name></trkpt></trkseg></trk>");
    // In address-book mode no headers appear and the track point is skipped. In tour-book mode the
    // routes come first, each as a header, and the waypoints follow as one tour named by the
    // metadata name Trip.
    const Case cases[] = {
        {"address book: every wpt and rtept in file order", mixed, false,
         "w1 1.5000 2.5000; -1.000 -2.000;r1 10.000 20.000;r2 11.000 21.000;r3 12.000 22.000;"},
        {"tour book: the routes, their names wherever they stand, then one tour of the "
         "waypoints named after the file",
         mixed, true,
         "*R1;r1 10.000 20.000;r2 11.000 21.000;*late name;r3 12.000 22.000;"
         "*Trip;w1 1.5000 2.5000; -1.000 -2.000;"},
        {"a waypoint tour without a file name takes the file's",
         gpx11("<wpt lat=\"1\" lon=\"2\"><name>w</name></wpt>"), true, "*f;w 1.0000 2.0000;"},
        {"waypoints between and after routes make one tour after them, in file order",
         gpx11("<wpt lat=\"1\" lon=\"1\"><name>a</name></wpt>"
               "<rte><name>R</name><rtept lat=\"2\" lon=\"2\"/></rte>"
               "<wpt lat=\"3\" lon=\"3\"><name>b</name></wpt>"
               "<rte><rtept lat=\"4\" lon=\"4\"/></rte>"
               "<wpt lat=\"5\" lon=\"5\"><name>c</name></wpt>"),
         true, "*R; 2.0000 2.0000;*; 4.0000 4.0000;*f;a 1.0000 1.0000;b 3.0000 3.0000;c 5.0000 5.0000;"},
        {"GPX 1.0, its file name directly in gpx",
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/0\" version=\"1.0\"><name>Old</name>"
         "<wpt lat=\"3\" lon=\"4\"><name>v</name></wpt></gpx>",
         true, "*Old;v 3.0000 4.0000;"},
        {"GPX without a namespace", "<gpx version=\"1.0\"><wpt lat=\"3\" lon=\"4\"><name>v</name></wpt></gpx>",
         false, "v 3.0000 4.0000;"},
        {"elements told by namespace, not by prefix",
         "<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\" xmlns=\"urn:other\">"
         "<g:wpt lat=\"1\" lon=\"2\"><name>not the name</name><g:name>n</g:name></g:wpt>"
         "<wpt lat=\"9\" lon=\"9\"><g:name>other</g:name></wpt></g:gpx>",
         false, "n 1.0000 2.0000;"},
        {"a namespace that only begins like the root's is another",
         gpx11("<wpt xmlns=\"http://www.topografix.com/GPX/1/10\" lat=\"1\" lon=\"1\"/>"
               "<wpt xmlns=\"http://www.topografix.com/GPX/1/\" lat=\"2\" lon=\"2\"/>"
               "<wpt lat=\"3\" lon=\"4\"><name>v</name></wpt>"),
         false, "v 3.0000 4.0000;"},
        {"below a root without a namespace, elements without one",
         "<gpx version=\"1.1\"><g:wpt xmlns:g=\"http://www.topografix.com/GPX/1/1\" lat=\"1\" "
         "lon=\"1\"/><wpt lat=\"3\" lon=\"4\"><g:name xmlns:g=\"urn:g\">no</g:name><name>v</name>"
         "</wpt></gpx>",
         false, "v 3.0000 4.0000;"},
        {"references and CDATA taken, blanks around trimmed",
         gpx11("<wpt lat=\" +1.0 \" lon=\"2e0\"><name> a &amp; &#x263A; <![CDATA[<b>]]> </name></wpt>"),
         false, "a & \xE2\x98\xBA <b> 1.0000 2.0000;"},
        {"names pretty-printed: line breaks with their indentation one blank, tabs and double "
         "blanks on a line kept",
         gpx11("<metadata>\n  <name>\n    My\n    trip\n  </name>\n</metadata>"
               "<wpt lat=\"1\" lon=\"2\">\n  <name>\n    Long\r\n      name\ta  b\n  </name>\n</wpt>"),
         true, "*My trip;Long name\ta  b 1.0000 2.0000;"},
        {"the text of elements inside a name, in order; of two names the first",
         gpx11("<wpt lat=\"1\" lon=\"2\"><name>a<b>bold</b>c</name><name>second</name></wpt>"
               "<rte><name>R<i>1</i></name><name>R2</name><rtept lat=\"1\" lon=\"1\"/></rte>"),
         true, "*R1; 1.0000 1.0000;*f;aboldc 1.0000 2.0000;"},
        {"a number too small for a double is 0",
         gpx11("<wpt lat=\"1e-400\" lon=\"-0.00000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "0000000000000000000000000000000000000000000000000001\"/>"
               "<wpt lat=\"1e-320\" lon=\"-1E-999\"/>"),
         false, " 0.0000 0.0000; 0.0000 0.0000;"},
        {"tracks beside waypoints are skipped",
         gpx11("<wpt lat=\"1\" lon=\"2\"/><trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"),
         false, " 1.0000 2.0000;"},
        {"an empty GPX holds nothing", gpx11(""), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Read result = read(c.gpx, c.tourBook);
        EXPECT_EQ(problem(result), u"");
        EXPECT_EQ(summary(result.records), c.records);
    }
    // -1e-400 is below the smallest double; the read gives zero and keeps the sign.
    Read tiny = read(gpx11("<wpt lat=\"-1e-400\" lon=\"1e-400\"/>"));
    ASSERT_EQ(tiny.records.size(), 1u);
    EXPECT_TRUE(std::signbit(tiny.records[0].coordinate1)) << "-0 stays -0";
    EXPECT_FALSE(std::signbit(tiny.records[0].coordinate2));
    // points counts waypoints and route points, two and three here, but not the track point.
    // firstName is set to w1, the name of the first point in file order.
    Read counted = read(mixed);
    EXPECT_EQ(counted.summary.version, 11);
    EXPECT_EQ(counted.summary.points, 5u);
    EXPECT_EQ(counted.summary.routes, 2u);
    EXPECT_EQ(counted.summary.tracks, 1u);
    EXPECT_EQ(*counted.summary.firstName, u"w1");
}

TEST(GpxReader, TheOrderSaysWhichCoordinateIsTheLatitude)
{
    // The lat attribute goes to coordinate1 with latLon and to coordinate2 with lonLat; the values
    // are the degrees as written in the file.
    std::string gpx = gpx11("<wpt lat=\"48.5\" lon=\"11.25\"/>");
    Read latLon = read(gpx, false, CoordinateOrder::latLon);
    Read lonLat = read(gpx, false, CoordinateOrder::lonLat);
    ASSERT_EQ(latLon.records.size(), 1u);
    ASSERT_EQ(lonLat.records.size(), 1u);
    EXPECT_EQ(latLon.records[0].coordinate1, 48.5);
    EXPECT_EQ(latLon.records[0].coordinate2, 11.25);
    EXPECT_EQ(lonLat.records[0].coordinate1, 11.25);
    EXPECT_EQ(lonLat.records[0].coordinate2, 48.5);
}

TEST(GpxReader, TakesBackEveryTextThatTheWriterWrote)
{
    // One text per field, with blanks around, quotes, tabs, line ends, control characters, U+FFFE
    // and a lone surrogate. Those the plain <name> cannot hold must come back through the
    // program's own elements.
    const std::u16string texts[] = {
        u" Name \xD83D\xDE97 & <co>\x01", u"Stra\xDF" u"e \x20AC\x1F", u"\x5317\x4EAC\xFFFE",
        u"  blanks  ",                u"\x141\xF3" u"d\x17A",   u"quote \" tab\t\x0B",
        u"line\nbreak and cr\r",      u"\x0627\x0644\x0639\x0631\x0628\x064A\x0629\xDC00",
    };
    DestinationRecordView record = point(texts[0], 47.25, -122.5);
    // Field 0 is the name, already set by point.
    for (std::size_t i = 1; i < DestinationRecord::textFieldCount; ++i)
        record.texts[i] = texts[i];
    // A point whose only text is component4 and whose name is empty.
    DestinationRecordView only4 = point(u"", 1, 2);
    only4.texts[Field::component4] = u"x";
    for (bool tourBook : {false, true}) {
        std::vector<DestinationRecordView> records = {record, only4};
        // In tour-book mode a header whose name holds a line break and a control character goes
        // first, so a header's texts are checked too.
        if (tourBook)
            records.insert(records.begin(), header(u"Tour \x263A\n\x02 "));
        // Written and read back in the same mode.
        Read result = read(write(records, tourBook), tourBook);
        ASSERT_EQ(problem(result), u"");
        ASSERT_EQ(result.records.size(), records.size());
        for (std::size_t r = 0; r < records.size(); ++r) {
            EXPECT_EQ(result.records[r].isTourHeader(), records[r].isTourHeader());
            for (std::size_t i = 0; i < DestinationRecord::textFieldCount; ++i)
                EXPECT_EQ(result.records[r].text(static_cast<Field>(i)), records[r].texts[i]) << i;
        }
        // ownTexts tells that the file held the program's own text elements.
        EXPECT_TRUE(result.summary.ownTexts);
        // The store writer takes these degrees: the place comes back exactly.
        const DestinationRecord& back = result.records[tourBook ? 1 : 0];
        EXPECT_NEAR(back.coordinate1, 47.25, 1e-9);
        EXPECT_NEAR(back.coordinate2, -122.5, 1e-9);
    }
}

TEST(GpxReader, TheStoresOwnCoordinatesCountWhileThePlaceIsWhereTheyPutIt)
{
    // Radians that no degrees times pi/180 give, and -0.0.
    const double lat = std::nextafter(0.8401518298395585, 1.0);
    const double lon = -0.0;
    auto own = [&](const std::string& latText, const std::string& lonText,
                   CoordinateOrder order = CoordinateOrder::latLon) {
        // A point whose lat and lon attributes are the given texts. Its qz:radians, with the
        // namespace declared on the element itself, holds lat and lon exactly.
        return read(gpx11("<wpt lat=\"" + latText + "\" lon=\"" + lonText + "\"><extensions>"
                          "<qz:radians xmlns:qz=\"urn:qz7100convert:gpx:1\" lat=\"" +
                          gpx::formatExactly(lat) + "\" lon=\"" + gpx::formatExactly(lon) +
                          "\"/></extensions></wpt>"),
                    false, order);
    };
    struct Case {
        const char* what;
        std::string latText, lonText;
        bool taken;
    };
    // taken tells whether the store's radians are kept. Texts that give the same place as the
    // written ones keep them: 48.137154 for 48.137154000 and -0.0000 for 0.000000000. A change in
    // the ninth decimal, or in the longitude, drops them.
    const Case cases[] = {
        {"as written", "48.137154000", "0.000000000", true},
        {"rounded by another program", "48.137154", "-0.0000", true},
        {"moved in the last decimal", "48.137155000", "0.000000000", false},
        {"longitude moved", "48.137154000", "0.00001", false},
        {"moved far", "10", "20", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Read result = own(c.latText, c.lonText);
        ASSERT_EQ(result.records.size(), 1u) << toUtf8(problem(result));
        const DestinationRecord& record = result.records[0];
        if (c.taken) {
            // Compared bit for bit through bit_cast, so the -0.0 longitude must keep its sign and
            // the latitude its last bit.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(storeRadians(record.coordinate1, record.radians1)),
                      std::bit_cast<std::uint64_t>(lat));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(storeRadians(record.coordinate2, record.radians2)),
                      std::bit_cast<std::uint64_t>(lon));
        } else {
            // Dropped radians read as NaN, and the coordinate is then the number parsed from the
            // text.
            EXPECT_TRUE(std::isnan(record.radians1));
            EXPECT_EQ(record.coordinate1, std::stod(c.latText));
        }
    }
    // With lonLat the radians follow the coordinates: the lat value of qz:radians goes into
    // radians2.
    Read swapped = own("48.137154000", "0.000000000", CoordinateOrder::lonLat);
    ASSERT_EQ(swapped.records.size(), 1u);
    EXPECT_EQ(swapped.records[0].radians1, lon);
    EXPECT_EQ(swapped.records[0].radians2, lat);
}

TEST(GpxReader, RefusesWithTheReason)
{
    const std::string long256(256, 'x');
    const std::string long255(255, 'y');
    struct Case {
        std::string gpx;
        std::u16string message;
    };
    // A name of 255 characters passes; a text of 256 refuses the file. A name longer than 40
    // characters is cut to 40 and followed by ... in the message. Points and routes are counted
    // from 1 in file order, and a route is named by the first of its two names, here the too-long
    // one. A latitude past 90 by any amount is refused, 90.0000000006 included, and so are a
    // decimal comma, nan, a hexadecimal number and a value past the double range.
    const Case cases[] = {
        {gpx11("<wpt lat=\"1\" lon=\"1\"><name>" + long255 + "</name></wpt><wpt lat=\"1\" lon=\"1\"><name>n</name>"
               "<extensions><qz:text1 xmlns:qz=\"urn:qz7100convert:gpx:1\">" + long256 +
               "</qz:text1></extensions></wpt>"),
         u"Line 3, point 2 (\"n\"): a text is longer than 255 characters; nothing was written."},
        {gpx11("<wpt lat=\"1\" lon=\"1\"><name>" + std::string(100000, 'z') + "</name></wpt>"),
         u"Line 3, point 1 (\"" + std::u16string(40, u'z') +
             u"...\"): a text is longer than 255 characters; nothing was written."},
        {gpx11("<rte><name>" + long256 + "</name><rtept lat=\"1\" lon=\"1\"/></rte>"),
         u"Line 3, route 1 (\"" + std::u16string(40, u'x') +
             u"...\"): a text is longer than 255 characters; nothing was written."},
        {gpx11("<wpt lat=\"90.0001\" lon=\"1\"><name>a</name></wpt>"),
         u"Line 3, point 1 (\"a\"): \"90.0001\" is not a latitude; nothing was written."},
        {gpx11("<wpt lat=\"1\" lon=\"-180.5\"/>"),
         u"Line 3, point 1 (\"\"): \"-180.5\" is not a longitude; nothing was written."},
        {gpx11("<wpt lat=\"1,5\" lon=\"2\"/>"),
         u"Line 3, point 1 (\"\"): \"1,5\" is not a latitude; nothing was written."},
        {gpx11("<wpt lon=\"2\"/>"), u"Line 3, point 1 (\"\"): the attribute lat is missing; nothing was written."},
        {gpx11("<wpt lat=\"2\">\n<name>n</name></wpt>"),
         u"Line 3, point 1 (\"n\"): the attribute lon is missing; nothing was written."},
        {gpx11("<wpt lat=\"1e400\" lon=\"2\"/>"),
         u"Line 3, point 1 (\"\"): \"1e400\" is not a latitude; nothing was written."},
        {gpx11("<wpt lat=\"90.0000000006\" lon=\"2\"/>"),
         u"Line 3, point 1 (\"\"): \"90.0000000006\" is not a latitude; nothing was written."},
        {gpx11("<rte><rtept lat=\"1\" lon=\"1\"/></rte>\n<rte>\n<rtept lat=\"1\" lon=\"1\"/>"
               "<name>" + long256 + "</name><name>x</name></rte>"),
         u"Line 4, route 2 (\"" + std::u16string(40, u'x') +
             u"...\"): a text is longer than 255 characters; nothing was written."},
        {gpx11("<metadata><name>\n" + long256 + "\n</name></metadata><wpt lat=\"1\" lon=\"1\"/>"),
         u"Line 3, the file's name (\"" + std::u16string(40, u'x') +
             u"...\"): a text is longer than 255 characters; nothing was written."},
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><gpx/>",
         u"f.gpx: the character set KOI8-R is not supported; save the file as UTF-8; nothing was written."},
        {gpx11("<wpt lat=\"nan\" lon=\"2\"/>"),
         u"Line 3, point 1 (\"\"): \"nan\" is not a latitude; nothing was written."},
        {gpx11("<wpt lat=\"1\" lon=\"0x10\"/>"),
         u"Line 3, point 1 (\"\"): \"0x10\" is not a longitude; nothing was written."},
        {gpx11("<wpt lat=\"1\" lon=\"2\">\n  <name>a</nam>\n</wpt>"),
         u"f.gpx is not well-formed XML (line 4, column 12: mismatched tag); nothing was written."},
        {"", u"f.gpx is not well-formed XML (line 1, column 1: no element found); nothing was written."},
        {"<kml xmlns=\"http://www.opengis.net/kml/2.2\"/>",
         u"f.gpx is not a GPX 1.0 or 1.1 file; nothing was written."},
        {"<gpx xmlns=\"http://www.topografix.com/GPX/2/0\"/>",
         u"f.gpx is not a GPX 1.0 or 1.1 file; nothing was written."},
        {gpx11("<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/></trkseg></trk>"),
         u"f.gpx holds tracks only; a route or waypoints are needed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.message));
        // Every case is read as a tour book.
        Read result = read(c.gpx, true);
        EXPECT_EQ(problem(result), c.message);
    }
}

// Bytes made as they are read: a head, a middle repeated up to a size, a
// tail; it counts what was read.
class Generated final : public ByteSource {
public:
    // The middle is repeated by taking the position modulo its size, so it must not be empty when
    // size is not zero; with size zero it is never read.
    Generated(std::string head, std::string middle, std::uint64_t size, std::string tail)
        : head_(std::move(head)), middle_(std::move(middle)), size_(size), tail_(std::move(tail))
    {
    }
    // Fills up to count bytes one at a time from the head, the repeated middle and the tail in
    // turn. It returns fewer only once the tail is used up, and zero after that.
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        char* out = static_cast<char*>(buffer);
        std::uint32_t done = 0;
        while (done < count) {
            char c;
            // The middle takes size_ bytes right after the head. With a 10-byte head and size 5,
            // positions 10 to 14 are middle and the tail starts at 15.
            std::uint64_t middleEnd = head_.size() + size_;
            if (position_ < head_.size())
                c = head_[position_];
            else if (position_ < middleEnd)
                c = middle_[(position_ - head_.size()) % middle_.size()];
            else if (position_ < middleEnd + tail_.size())
                c = tail_[position_ - middleEnd];
            else
                break;
            out[done++] = c;
            ++position_;
        }
        return done;
    }
    // How many bytes have been handed out, so a test can bound how much the reader took.
    std::uint64_t position() const { return position_; }

private:
    std::string head_, middle_;
    std::uint64_t size_;
    std::string tail_;
    std::uint64_t position_ = 0;
};

TEST(GpxReader, RefusesHostileXmlQuicklyAndWithoutReadingItAll)
{
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n <!ENTITY a \"aaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"1\"><name>&d;&d;</name></wpt></gpx>";
    // An external DTD and an external entity, refused for the same DOCTYPE.
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx SYSTEM \"file:///etc/passwd\" [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"1\"><name>&x;</name></wpt></gpx>";
    const std::string undeclared =
        gpx11("<wpt lat=\"1\" lon=\"1\"><name>&x;</name></wpt>");
    struct Case {
        const char* what;
        Generated in;
        std::u16string message;
        std::uint64_t mostRead;
    };
    // 100 << 20 is 104857600 bytes, far above the 1048576-byte limit the messages name.
    constexpr std::uint64_t hundredMegabytes = 100ull << 20;
    // mostRead bounds the bytes taken from the source: 1 MB where the problem lies near the start,
    // and 2 MB where the reader must get past the 1 MB limit on a single tag or text before
    // refusing.
    Case cases[] = {
        {"billion laughs", Generated(laughs, " ", 0, ""),
         u"f.gpx holds a DOCTYPE (line 2, column 15), which GPX does not use; nothing was written.",
         1 << 20},
        {"external entity", Generated(external, " ", 0, ""),
         u"f.gpx holds a DOCTYPE (line 2, column 43), which GPX does not use; nothing was written.",
         1 << 20},
        {"undeclared entity", Generated(undeclared, " ", 0, ""),
         u"f.gpx is not well-formed XML (line 3, column 28: undefined entity); nothing was written.",
         1 << 20},
        {"deep nesting", Generated("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">", "<a>",
                                   hundredMegabytes, ""),
         u"f.gpx nests its elements deeper than 64 (line 1, column 237); nothing was written.",
         1 << 20},
        {"100 MB attribute",
         Generated("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"", "1",
                   hundredMegabytes, "\" lon=\"1\"/></gpx>"),
         u"f.gpx holds a tag or text longer than 1048576 bytes; nothing was written.", 2 << 20},
        {"100 MB text",
         Generated("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"1\"><desc>",
                   "x", hundredMegabytes, "</desc></wpt></gpx>"),
         u"f.gpx holds a tag or text longer than 1048576 bytes; nothing was written.", 2 << 20},
    };
    // auto& is needed: read takes the source by non-const reference, and position is then checked
    // on that same object.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto start = std::chrono::steady_clock::now();
        Read result = read(c.in);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(problem(result), c.message);
        EXPECT_TRUE(result.records.empty());
        EXPECT_LE(c.in.position(), c.mostRead) << "memory stays flat: the rest is never read";
        // Each refusal must also come within five seconds of wall time.
        EXPECT_LT(seconds, 5.0);
    }
    // A file beyond the size limit stops there.
    GpxLimits small;
    small.maxBytes = 1000;
    // gpx11 of nothing is a complete GPX, and the 5000 blanks follow its closing tag, which XML
    // allows. So only the 1000-byte limit can refuse it.
    Generated big(gpx11(""), " ", 5000, "");
    Read tooBig = read(big, false, CoordinateOrder::latLon, small);
    EXPECT_EQ(problem(tooBig), u"f.gpx is larger than 1000 bytes; nothing was written.");

    // Ever new names grow Expat's tables: refused once they pass its
    // budget, read within the usual one.
    std::string names;
    // Each of 20000 empty elements has an element name and an attribute name of its own, so every
    // one is new to the parser.
    for (int i = 0; i < 20000; ++i)
        names += "<n" + std::to_string(i) + " a" + std::to_string(i) + "=\"1\"/>";
    const std::string manyNames = gpx11(names + "<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>");
    GpxLimits budget;
    // A budget of 1048576 bytes refuses the file, while the default limits read it.
    budget.maxParserMemory = 1 << 20;
    MemorySource overBudget(manyNames);
    EXPECT_EQ(problem(read(overBudget, false, CoordinateOrder::latLon, budget)),
              u"f.gpx needs more than 1048576 bytes of memory to be read (too many different "
              u"names); nothing was written.");
    Read within = read(manyNames);
    EXPECT_EQ(problem(within), u"");
    // The n elements give no records; only the waypoint does.
    EXPECT_EQ(within.records.size(), 1u);
}

TEST(GpxReader, ReadsOtherCharacterSetsThatXmlDeclares)
{
    struct Case {
        std::string encoding;
        std::string name;  // bytes
        std::u16string text;
    };
    // The name bytes are in the declared set, and text is what they must give. 0xA4 is the
    // currency sign in ISO-8859-1 but the euro in ISO-8859-15, and 0x80 is the euro in
    // windows-1252. Names are taken in upper, lower and mixed case, and by aliases such as latin1
    // and cp1252.
    const Case cases[] = {
        {"ISO-8859-1", "M\xFCnchen \xA4", u"M\xFCnchen \xA4"},
        {"latin1", "M\xFCnchen", u"M\xFCnchen"},
        {"ISO-8859-2", "\xA3\xF3" "d\xBC", u"\x141\xF3" u"d\x17A"},
        {"iso-8859-15", "\xA4 \xBD", u"\x20AC \x153"},
        {"windows-1250", "\xA3\xF3" "d\x9F \x8A", u"\x141\xF3" u"d\x17A \x160"},
        {"Windows-1252", "\x80 \xFC\x9C", u"\x20AC \xFC\x153"},
        {"cp1252", "\x93q\x94", u"\x201Cq\x201D"},
        {"ascii", "plain", u"plain"},
        {"US-ASCII", "plain", u"plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        Read result = read("<?xml version=\"1.0\" encoding=\"" + c.encoding +
                           "\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
                           "<wpt lat=\"1\" lon=\"2\"><name>" + c.name + "</name></wpt></gpx>");
        ASSERT_EQ(result.records.size(), 1u) << toUtf8(problem(result));
        EXPECT_EQ(result.records[0].text(Field::name), c.text);
    }
    // KOI8-R and Shift_JIS are refused by name. The byte 0xE4 in a file declared ascii is not
    // well-formed; it stands at column 50, after the 49 characters of the declaration, <gpx> and
    // <name>.
    const std::pair<std::string, std::u16string> refused[] = {
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><gpx/>",
         u"f.gpx: the character set KOI8-R is not supported; save the file as UTF-8; nothing was written."},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><gpx/>",
         u"f.gpx: the character set Shift_JIS is not supported; save the file as UTF-8; nothing was written."},
        {"<?xml version=\"1.0\" encoding=\"ascii\"?><gpx><name>\xE4</name></gpx>",
         u"f.gpx is not well-formed XML (line 1, column 50: not well-formed (invalid token)); "
         u"nothing was written."},
    };
    for (const auto& [gpx, message] : refused)
        EXPECT_EQ(problem(read(gpx)), message);

    // No encoding is declared; the byte order mark U+FEFF is what makes the UTF-16LE bytes
    // readable.
    std::u16string wide = u"\xFEFF<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" "
                          u"lon=\"2\"><name>\x5317\x4EAC</name></wpt></gpx>";
    std::string utf16le;
    // Each code unit becomes its low byte, then its high byte, so U+FEFF turns into FF FE.
    for (char16_t c : wide) {
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
    }
    Read read2 = read(utf16le);
    ASSERT_EQ(read2.records.size(), 1u) << toUtf8(problem(read2));
    EXPECT_EQ(read2.records[0].text(Field::name), u"\x5317\x4EAC");
}

TEST(GpxReader, ReadsThroughAnyBufferSize)
{
    // The reader's own buffer is fixed; the source may hand out little.
    class Trickle final : public ByteSource {
    public:
        explicit Trickle(std::string bytes) : bytes_(std::move(bytes)) {}
        std::uint32_t read(void* buffer, std::uint32_t count) override
        {
            // At most three bytes per call, fewer at the end and zero once all are given. So
            // multi-byte UTF-8 sequences, such as the two bytes of ü and the four of the emoji,
            // are split across calls.
            std::uint32_t n = std::min<std::uint32_t>(count, 3);
            n = static_cast<std::uint32_t>(std::min<std::size_t>(n, bytes_.size() - at_));
            std::memcpy(buffer, bytes_.data() + at_, n);
            at_ += n;
            return n;
        }

    private:
        std::string bytes_;
        std::size_t at_ = 0;
    };
    // The name needs two-byte and four-byte UTF-8 sequences, and text0 must come back through the
    // file as well.
    DestinationRecordView record = point(u"M\xFC" u"nchen \xD83D\xDE00", 1, 2);
    record.texts[Field::text0] = u"t0";
    Trickle in(write({record}, false));
    Read result = read(in);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].text(Field::name), record.texts[Field::name]);
    EXPECT_EQ(result.records[0].text(Field::text0), u"t0");
}

}  // namespace
}  // namespace qz
