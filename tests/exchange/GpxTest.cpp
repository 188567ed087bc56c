// GPX both ways: what the writer makes of records, what the reader makes of
// GPX from this program and from others, what it refuses, and hostile XML.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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
    DestinationRecordView record;
    record.texts[Field::name] = name;
    record.coordinate1 = first * radiansToDegrees * degreesToRadians;
    record.coordinate2 = second * radiansToDegrees * degreesToRadians;
    return record;
}

DestinationRecordView header(std::u16string_view name)
{
    DestinationRecordView record;
    record.texts[Field::name] = name;
    record.flags = DestinationRecord::isTourHeaderFlag;
    return record;
}

std::string write(const std::vector<DestinationRecordView>& records, bool tourBook,
                  CoordinateOrder order = CoordinateOrder::latLon)
{
    MemorySink sink;
    BufferedWriter out(sink);
    GpxWriter writer(out, tourBook, order, "qzconv 1.0.0");
    for (const auto& record : records)
        EXPECT_TRUE(writer.put(record).ok());
    EXPECT_TRUE(writer.finish().ok());
    return sink.bytes();
}

// The lines between <gpx ...> and </gpx>.
std::string body(const std::string& gpx)
{
    auto begin = gpx.find(">\n", gpx.find("<gpx ")) + 2;
    auto end = gpx.rfind("</gpx>");
    return gpx.substr(begin, end - begin);
}

TEST(GpxWriter, WritesTheWholeFileByteForByte)
{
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
        "    </extensions>\n"
        "  </wpt>\n"
        "  <wpt lat=\"-33.000000000\" lon=\"-70.500000000\">\n"
        "    <name></name>\n"
        "  </wpt>\n"
        "</gpx>\n";
    std::string gpx = write({home, point(u"", -33, -70.5)}, false);
    EXPECT_EQ(gpx, expected);
    EXPECT_EQ(write({home, point(u"", -33, -70.5)}, false), gpx) << "the same bytes every time";
    EXPECT_EQ(body(write({}, false)), "") << "an empty data set is a GPX without points";
}

TEST(GpxWriter, CoordinatesAndTheirOrder)
{
    struct Case {
        double first, second;
        CoordinateOrder order;
        std::string attributes;
    };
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

TEST(GpxWriter, EscapesAndLeavesOutWhatXmlForbids)
{
    const std::pair<std::u16string, std::string> cases[] = {
        {u"a & b <c> \"d\" 'e'", "a &amp; b &lt;c&gt; &quot;d&quot; 'e'"},
        {u"tab\tline\ncr\r", "tab\tline\ncr&#13;"},
        {u"\x01x\x1F\xFFFEy\xFFFF", "xy"},
        {u"\xD800lone \xDC00", "lone "},
        {u"\xD83D\xDE00 \x20AC \x141", "\xF0\x9F\x98\x80 \xE2\x82\xAC \xC5\x81"},
    };
    for (const auto& [text, escaped] : cases) {
        std::string gpx = write({point(text, 1, 2)}, false);
        EXPECT_NE(gpx.find("<name>" + escaped + "</name>"), std::string::npos) << gpx;
    }
}

TEST(GpxWriter, ToursAreRoutesAndStopsBeforeTheFirstTourWaypoints)
{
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
    EXPECT_EQ(body(gpx), expected);
}

// A reader's result: the records it put and its outcome.
struct Read {
    std::vector<DestinationRecord> records;
    Outcome outcome;
    GpxSummary summary;
};

class KeepAll final : public RecordSink {
public:
    Outcome put(const DestinationRecordView& record) override
    {
        records.emplace_back(record);
        return {};
    }
    std::vector<DestinationRecord> records;
};

Read read(ByteSource& in, bool tourBook = false, CoordinateOrder order = CoordinateOrder::latLon,
          const GpxLimits& limits = {})
{
    KeepAll sink;
    Read result;
    result.outcome = readGpx(in, u"f.gpx", tourBook, order, u"f", sink, &result.summary, limits);
    result.records = std::move(sink.records);
    return result;
}

Read read(const std::string& gpx, bool tourBook = false,
          CoordinateOrder order = CoordinateOrder::latLon)
{
    MemorySource in(gpx);
    return read(in, tourBook, order);
}

std::u16string problem(const Read& result)
{
    return result.outcome.problem() ? result.outcome.problem()->text : u"";
}

std::string gpx11(const std::string& inside)
{
    return "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "version=\"1.1\" creator=\"x\">\n" + inside + "</gpx>\n";
}

// name, coordinate1, coordinate2 of each record; "*" marks a tour header.
std::string summary(const std::vector<DestinationRecord>& records)
{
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
    const std::string mixed = gpx11(
        "<metadata><name>Trip</name></metadata>"
        "<wpt lat=\"1.5\" lon=\"2.5\"><ele>3</ele><name>w1</name><desc>ignored</desc></wpt>"
        "<wpt lat=\"-1\" lon=\"-2\"/>"
        "<rte><name>R1</name><rtept lat=\"10\" lon=\"20\"><name>r1</name></rtept>"
        "<rtept lat=\"11\" lon=\"21\"><name>r2</name></rtept></rte>"
        "<rte><rtept lat=\"12\" lon=\"22\"><name>r3</name></rtept><name>late name</name></rte>"
        "<trk><name>t</name><trkseg><trkpt lat=\"5\" lon=\"5\"><name>tp</name></trkpt></trkseg></trk>");
    const Case cases[] = {
        {"address book: every wpt and rtept in file order", mixed, false,
         "w1 1.5000 2.5000; -1.000 -2.000;r1 10.000 20.000;r2 11.000 21.000;r3 12.000 22.000;"},
        {"tour book: waypoints a tour of the file's name, then the routes", mixed, true,
         "*Trip;w1 1.5000 2.5000; -1.000 -2.000;*R1;r1 10.000 20.000;r2 11.000 21.000;*;"
         "r3 12.000 22.000;"},
        {"a waypoint tour without a file name takes the file's",
         gpx11("<wpt lat=\"1\" lon=\"2\"><name>w</name></wpt>"), true, "*f;w 1.0000 2.0000;"},
        {"waypoints after a route make their tour at the end",
         gpx11("<rte><name>R</name><rtept lat=\"1\" lon=\"1\"/></rte><wpt lat=\"2\" lon=\"2\"/>"),
         true, "*R; 1.0000 1.0000;*f; 2.0000 2.0000;"},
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
        {"references, CDATA, blanks kept",
         gpx11("<wpt lat=\" +1.0 \" lon=\"2e0\"><name> a &amp; &#x263A; <![CDATA[<b>]]> </name></wpt>"),
         false, " a & \xE2\x98\xBA <b>  1.0000 2.0000;"},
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
    Read counted = read(mixed);
    EXPECT_EQ(counted.summary.version, 11);
    EXPECT_EQ(counted.summary.points, 5u);
    EXPECT_EQ(counted.summary.routes, 2u);
    EXPECT_EQ(counted.summary.tracks, 1u);
    EXPECT_EQ(*counted.summary.firstName, u"w1");
}

TEST(GpxReader, TheOrderSaysWhichCoordinateIsTheLatitude)
{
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
    const std::u16string texts[] = {
        u"Name \xD83D\xDE97 & <co>",  u"Stra\xDF" u"e \x20AC",   u"\x5317\x4EAC",
        u"  blanks  ",                u"\x141\xF3" u"d\x17A",   u"quote \" tab\t",
        u"line\nbreak and cr\r",      u"\x0627\x0644\x0639\x0631\x0628\x064A\x0629",
    };
    DestinationRecordView record = point(texts[0], 47.25, -122.5);
    for (std::size_t i = 1; i < DestinationRecord::textFieldCount; ++i)
        record.texts[i] = texts[i];
    DestinationRecordView only4 = point(u"", 1, 2);
    only4.texts[Field::component4] = u"x";
    for (bool tourBook : {false, true}) {
        std::vector<DestinationRecordView> records = {record, only4};
        if (tourBook)
            records.insert(records.begin(), header(u"Tour \x263A"));
        Read result = read(write(records, tourBook), tourBook);
        ASSERT_EQ(problem(result), u"");
        ASSERT_EQ(result.records.size(), records.size());
        for (std::size_t r = 0; r < records.size(); ++r) {
            EXPECT_EQ(result.records[r].isTourHeader(), records[r].isTourHeader());
            for (std::size_t i = 0; i < DestinationRecord::textFieldCount; ++i)
                EXPECT_EQ(result.records[r].text(static_cast<Field>(i)), records[r].texts[i]) << i;
        }
        EXPECT_TRUE(result.summary.ownTexts);
        // The store writer takes these degrees: the place comes back exactly.
        const DestinationRecord& back = result.records[tourBook ? 1 : 0];
        EXPECT_NEAR(back.coordinate1, 47.25, 1e-9);
        EXPECT_NEAR(back.coordinate2, -122.5, 1e-9);
    }
}

TEST(GpxReader, RefusesWithTheReason)
{
    const std::string long256(256, 'x');
    const std::string long255(255, 'y');
    struct Case {
        std::string gpx;
        std::u16string message;
    };
    const Case cases[] = {
        {gpx11("<wpt lat=\"1\" lon=\"1\"><name>" + long255 + "</name></wpt><wpt lat=\"1\" lon=\"1\"><name>n</name>"
               "<extensions><qz:text1 xmlns:qz=\"urn:qz7100convert:gpx:1\">" + long256 +
               "</qz:text1></extensions></wpt>"),
         u"Point 2 (\"n\"): a text is longer than 255 characters; nothing was written."},
        {gpx11("<wpt lat=\"1\" lon=\"1\"><name>" + std::string(100000, 'z') + "</name></wpt>"),
         u"Point 1 (\"" + std::u16string(40, u'z') +
             u"...\"): a text is longer than 255 characters; nothing was written."},
        {gpx11("<rte><name>" + long256 + "</name><rtept lat=\"1\" lon=\"1\"/></rte>"),
         u"Route 1 (\"" + std::u16string(40, u'x') +
             u"...\"): a text is longer than 255 characters; nothing was written."},
        {gpx11("<wpt lat=\"90.0001\" lon=\"1\"><name>a</name></wpt>"),
         u"Point 1 (\"a\"): \"90.0001\" is not a latitude; nothing was written."},
        {gpx11("<wpt lat=\"1\" lon=\"-180.5\"/>"),
         u"Point 1 (\"\"): \"-180.5\" is not a longitude; nothing was written."},
        {gpx11("<wpt lat=\"1,5\" lon=\"2\"/>"),
         u"Point 1 (\"\"): \"1,5\" is not a latitude; nothing was written."},
        {gpx11("<wpt lon=\"2\"/>"), u"Point 1 (\"\"): \"\" is not a latitude; nothing was written."},
        {gpx11("<wpt lat=\"nan\" lon=\"2\"/>"),
         u"Point 1 (\"\"): \"nan\" is not a latitude; nothing was written."},
        {gpx11("<wpt lat=\"1\" lon=\"0x10\"/>"),
         u"Point 1 (\"\"): \"0x10\" is not a longitude; nothing was written."},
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
        Read result = read(c.gpx, true);
        EXPECT_EQ(problem(result), c.message);
    }
}

// Bytes made as they are read: a head, a middle repeated up to a size, a
// tail; it counts what was read.
class Generated final : public ByteSource {
public:
    Generated(std::string head, std::string middle, std::uint64_t size, std::string tail)
        : head_(std::move(head)), middle_(std::move(middle)), size_(size), tail_(std::move(tail))
    {
    }
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        char* out = static_cast<char*>(buffer);
        std::uint32_t done = 0;
        while (done < count) {
            char c;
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
    constexpr std::uint64_t hundredMegabytes = 100ull << 20;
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
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto start = std::chrono::steady_clock::now();
        Read result = read(c.in);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(problem(result), c.message);
        EXPECT_TRUE(result.records.empty());
        EXPECT_LE(c.in.position(), c.mostRead) << "memory stays flat: the rest is never read";
        EXPECT_LT(seconds, 5.0);
    }
    // A file beyond the size limit stops there.
    GpxLimits small;
    small.maxBytes = 1000;
    Generated big(gpx11(""), " ", 5000, "");
    Read tooBig = read(big, false, CoordinateOrder::latLon, small);
    EXPECT_EQ(problem(tooBig), u"f.gpx is larger than 1000 bytes; nothing was written.");
}

TEST(GpxReader, ReadsOtherCharacterSetsThatXmlDeclares)
{
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
                         "<wpt lat=\"1\" lon=\"2\"><name>M\xFCnchen</name></wpt></gpx>";
    Read read1 = read(latin1);
    ASSERT_EQ(read1.records.size(), 1u);
    EXPECT_EQ(read1.records[0].text(Field::name), u"M\xFCnchen");

    std::string windows = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><gpx xmlns=\"http://www.topografix.com/GPX/1/0\">"
                          "<wpt lat=\"1\" lon=\"2\"><name>\x80 \xFC\x9C</name></wpt></gpx>";
    Read read3 = read(windows);
    ASSERT_EQ(read3.records.size(), 1u) << toUtf8(problem(read3));
    EXPECT_EQ(read3.records[0].text(Field::name), u"\x20AC \xFC\x153");
    Read unknown = read("<?xml version=\"1.0\" encoding=\"KOI8-R\"?><gpx/>");
    EXPECT_EQ(problem(unknown), u"f.gpx is not well-formed XML (line 1, column 31: unknown encoding); nothing was written.");

    std::u16string wide = u"\xFEFF<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" "
                          u"lon=\"2\"><name>\x5317\x4EAC</name></wpt></gpx>";
    std::string utf16le;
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
    DestinationRecordView record = point(u"M\xFC" u"nchen \xD83D\xDE00", 1, 2);
    record.texts[Field::text0] = u"t0";
    Trickle in(write({record}, false));
    Read result = read(in);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].text(Field::name), record.texts[Field::name]);
    EXPECT_EQ(result.records[0].text(Field::text0), u"t0");
}

TEST(Gpx, LooksLikeGpx)
{
    EXPECT_TRUE(looksLikeGpx("<?xml version=\"1.0\"?>"));
    EXPECT_TRUE(looksLikeGpx("\xEF\xBB\xBF \r\n\t<gpx>"));
    EXPECT_FALSE(looksLikeGpx("\"Name\"\t\"x\""));
    EXPECT_FALSE(looksLikeGpx(""));
    EXPECT_FALSE(looksLikeGpx("<kml>"));
}

}  // namespace
}  // namespace qz
