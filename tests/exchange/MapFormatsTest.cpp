// KML, KMZ and GeoJSON: what the writers give comes back through the
// readers text for text and tour for tour; what the readers make of other
// programs' shapes; and hostile files, each refused with its message before
// it costs more than flat memory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/Wording.h"
#include "exchange/GeoJson.h"
#include "exchange/Kml.h"
#include "exchange/Kmz.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
#include "store/StoreStream.h"

namespace qz {
namespace {

using Field = DestinationRecord::TextField;

// The three formats each round-trip test runs through, in the order of `formats`.
enum class Format { kml, kmz, geojson };
constexpr Format formats[] = {Format::kml, Format::kmz, Format::geojson};
const char* formatName(Format format)
{
    // Gives each format's name for SCOPED_TRACE, so a failure inside the loop over `formats` says
    // which format broke.
    return format == Format::kml ? "KML" : format == Format::kmz ? "KMZ" : "GeoJSON";
}

// A record as the store reader gives it: coordinates that come out as the
// given true degrees.
DestinationRecord point(std::u16string_view name, double latitude, double longitude)
{
    DestinationRecord record;
    record.setText(Field::name, name);
    // The degrees are multiplied by both conversion constants; the round-trip test divides by the
    // same two constants before comparing with what the reader returns.
    record.coordinate1 = latitude * radiansToDegrees * degreesToRadians;
    record.coordinate2 = longitude * radiansToDegrees * degreesToRadians;
    return record;
}

DestinationRecord header(std::u16string_view name, int stops)
{
    DestinationRecord record;
    record.setText(Field::name, name);
    // A header carries only its name, this flag and the number of stops after it; it has no
    // coordinates, so a flat read must treat it as a plain destination.
    record.flags = DestinationRecord::isTourHeaderFlag;
    record.stopCount = stops;
    return record;
}

// Builds exactly one writer in its optional and drives it through the common RecordSink interface.
// Every writer takes lat/lon order and the set name "Set". The bytes are taken from the memory
// sink only after finish.
std::string write(Format format, const std::vector<DestinationRecord>& records, bool tourBook)
{
    MemorySink sink;
    BufferedWriter out(sink);
    std::optional<KmlWriter> kml;
    std::optional<KmzWriter> kmz;
    std::optional<GeoJsonWriter> json;
    RecordSink* writer = nullptr;
    if (format == Format::kml)
        writer = &kml.emplace(out, tourBook, CoordinateOrder::latLon, u"Set");
    else if (format == Format::kmz)
        writer = &kmz.emplace(out, tourBook, CoordinateOrder::latLon, u"Set");
    else
        writer = &json.emplace(out, tourBook, CoordinateOrder::latLon, u"Set");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from void
    // functions. A failed put is reported, and the bytes are still returned.
    for (const DestinationRecord& record : records)
        EXPECT_TRUE(writer->put(record.view()).ok());
    EXPECT_TRUE(writer->finish().ok());
    return sink.bytes();
}

// Everything one read leaves behind: the outcome, the records the sink collected and the reader's
// summary counts.
struct Read {
    Outcome outcome;
    RecordList records;
    PlaceSummary summary;
};

// The result sits behind a unique_ptr, so Read is never copied or moved. "f" is the name the
// reader uses in its messages, and "file" names the tour when the file gives no name in time, as
// in the GeoJSON test's "[file]". Default limits apply unless a test passes smaller ones.
std::unique_ptr<Read> read(Format format, const std::string& bytes, bool tourBook,
                           const PlaceLimits& limits = {})
{
    auto made = std::make_unique<Read>();
    Read& result = *made;
    RecordListSink sink(result.records);
    // A KMZ is read through a zip view of the bytes; KML and GeoJSON are read as a plain byte
    // stream.
    if (format == Format::kmz) {
        MemoryZipBytes zip(bytes);
        result.outcome = readKmz(zip, u"f", tourBook, CoordinateOrder::latLon, u"file", sink,
                                 &result.summary, limits);
    } else {
        MemorySource in(bytes);
        result.outcome = format == Format::kml
                             ? readKml(in, u"f", tourBook, CoordinateOrder::latLon, u"file", sink,
                                       &result.summary, limits)
                             : readGeoJson(in, u"f", tourBook, CoordinateOrder::latLon, u"file",
                                           sink, &result.summary, limits);
    }
    return made;
}

std::string problem(const Outcome& outcome)
{
    // A successful read shows as "(done)", so each hostile case compares one string and prints the
    // real message when it differs.
    return outcome.ok() ? std::string("(done)") : toUtf8(describe(outcome));
}

// Names of the records, tour headers in brackets.
std::string names(const RecordList& records)
{
    // Each name is followed by ';', so an empty name shows as an empty slot, for example "B;;" for
    // records "B" and "". A header reads as "[name];".
    std::string text;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string name = toUtf8(records[i].text(Field::name));
        text += records[i].isTourHeader() ? "[" + name + "]" : name;
        text += ';';
    }
    return text;
}

TEST(MapFormats, OwnFilesComeBackTextForTextAndTourForTour)
{
    // Every text field, the characters each syntax escapes, a character
    // beyond the BMP; tours with and without stops; the corners of the map.
    DestinationRecord full = point(u"Gasthof \"Zur Post\" <&> \\ /", 90, 180);
    // Each text field gets its own test: a tab, a five-digit code, a character outside the BMP, a
    // line break, an XML CDATA end and JSON syntax, and blanks at both ends that must not be
    // trimmed.
    full.setText(Field::component1, u"Hauptstraße 1\ttab");
    full.setText(Field::component2, u"01067");
    full.setText(Field::component3, u"Łódź 😀");
    full.setText(Field::component4, u"Line\nbreak");
    full.setText(Field::component5, u"]]></value>");
    full.setText(Field::text0, u"{\"key\": [1]}");
    full.setText(Field::text1, u"  blanks kept  ");
    // Tours with 0, 2 and 1 stops and a trailing empty tour, so empty tours must survive between
    // and after full ones. Both "Urlaub" headers must stay separate tours. The stops reach the
    // map's corners (90/180, -90/-180), and one latitude is as small as 1e-9.
    const std::vector<DestinationRecord> tourBook = {
        header(u"Leer", 0),      header(u"Urlaub", 2), full, point(u"", -90, -180),
        header(u"Urlaub", 1),    point(u"Nord", 0.000000001, -0.5),
        header(u"Ende leer", 0),
    };
    for (Format format : formats) {
        SCOPED_TRACE(formatName(format));
        // Writing and reading both as a tour book, so the headers come back as headers.
        auto back = read(format, write(format, tourBook, true), true);
        ASSERT_TRUE(back->outcome.ok()) << problem(back->outcome);
        EXPECT_EQ(names(back->records), "[Leer];[Urlaub];Gasthof \"Zur Post\" <&> \\ /;;[Urlaub];Nord;[Ende leer];");
        // The reader must recognise a file written by these writers, as its summary's ownTexts
        // shows.
        EXPECT_TRUE(back->summary.ownTexts);
        // Checked before the index loop, so records[i] stays within range for every i.
        ASSERT_EQ(back->records.size(), tourBook.size());
        for (std::size_t i = 0; i < tourBook.size(); ++i) {
            // Walks every text field by index, empty ones included, so a field dropped by a writer
            // or reader shows up as a mismatch.
            for (std::size_t field = 0; field < DestinationRecord::textFieldCount; ++field)
                EXPECT_EQ(toUtf8(back->records[i].text(Field(field))),
                          toUtf8(tourBook[i].text(Field(field))))
                    << "record " << i << " field " << field;
            // The reader gives true degrees, as the store writer takes them.
            EXPECT_NEAR(back->records[i].coordinate1,
                        tourBook[i].coordinate1 / radiansToDegrees / degreesToRadians, 1e-9);
            EXPECT_NEAR(back->records[i].coordinate2,
                        tourBook[i].coordinate2 / radiansToDegrees / degreesToRadians, 1e-9);
        }
        // An address book: every record a destination, headers too.
        auto flat = read(format, write(format, {full, point(u"B", 1, 2)}, false), false);
        ASSERT_TRUE(flat->outcome.ok()) << problem(flat->outcome);
        EXPECT_EQ(names(flat->records), "Gasthof \"Zur Post\" <&> \\ /;B;");
        // Two writes of the same record must give the same bytes.
        EXPECT_EQ(write(format, {full}, false), write(format, {full}, false)) << "same bytes";
    }
}

TEST(MapFormats, KmlOfOtherProgramsGivesNamesAddressesAndTours)
{
    // A file from another program: the older namespace, a placemark before any folder, coordinates
    // with blanks and an altitude, nested folders, a line, a placemark without geometry, an empty
    // folder and a placemark after the folders.
    const std::string kml = R"(<?xml version="1.0"?>
<kml xmlns="http://earth.google.com/kml/2.1"><Document><name>Doc</name>
<Placemark><name>Outside</name><address>Somewhere 1, Town</address>
  <Point><coordinates> 8.5 , 47.25 , 400 </coordinates></Point></Placemark>
<Folder><name>A</name>
  <Placemark><name>a1</name><Point><coordinates>1,2</coordinates></Point></Placemark>
  <Folder><name>B</name><Placemark><name>b1</name><Point><coordinates>3,4</coordinates></Point></Placemark></Folder>
  <Placemark><name>a2</name><Point><coordinates>5,6</coordinates></Point></Placemark>
  <Placemark><name>line</name><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>
  <Placemark><name>nothing</name></Placemark>
</Folder>
<Folder><name>empty, no tour</name></Folder>
<Placemark><name>Late</name><Point><coordinates>7,8</coordinates></Point></Placemark>
</Document></kml>)";
    auto tours = read(Format::kml, kml, true);
    ASSERT_TRUE(tours->outcome.ok()) << problem(tours->outcome);
    // Read as a tour book, the document name heads the first tour. Each folder starts a tour, and
    // leaving nested folder B starts "[A]" again for a2. The empty folder gives no header, and
    // "Late" falls back under "[Doc]".
    EXPECT_EQ(names(tours->records), "[Doc];Outside;[A];a1;[B];b1;[A];a2;[Doc];Late;");
    // The two skipped placemarks are the LineString and the one with no geometry.
    EXPECT_EQ(tours->summary.skipped, 2u);
    // The KML address lands in the first component field.
    EXPECT_EQ(toUtf8(tours->records[1].text(Field::component1)), "Somewhere 1, Town");
    // KML writes longitude first, so "8.5 , 47.25 , 400" gives latitude 47.25 and longitude 8.5.
    // The blanks are accepted and the altitude is dropped.
    EXPECT_EQ(tours->records[1].coordinate1, 47.25);
    EXPECT_EQ(tours->records[1].coordinate2, 8.5);

    // Read flat, the same file gives only the five placemarks with points, in document order.
    auto flat = read(Format::kml, kml, false);
    ASSERT_TRUE(flat->outcome.ok());
    EXPECT_EQ(names(flat->records), "Outside;a1;b1;a2;Late;");
}

TEST(MapFormats, GeoJsonOfOtherProgramsGivesNamesAndSkipsWhatIsNoPlace)
{
    // Keys come in any order within a feature. "name" wins over "title", the capitalised "Title"
    // is accepted, and a "location" object may hold the name and the address. A line and a null
    // geometry are not places, and the collection's own name comes only after its features.
    const std::string json = R"({"features": [
 {"type": "Feature", "properties": {"title": "t", "name": "n"}, "geometry": {"coordinates": [1, 2, 300], "type": "Point"}},
 {"type": "Feature", "geometry": {"type": "Point", "coordinates": [3, 4]}, "properties": {"Title": "T", "other": {"name": "x", "name": "y"}}},
 {"type": "Feature", "geometry": {"type": "Point", "coordinates": [5, 6]}, "properties": {"location": {"name": "L", "address": "Street 1, Town"}}},
 {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[1, 2], [3, 4]]}, "properties": {"name": "line"}},
 {"type": "Feature", "geometry": null, "properties": {"name": "nowhere"}},
 {"type": "Feature", "geometry": {"type": "Point", "coordinates": [0, 0]}, "properties": {"name": "Null Island"}},
 {"type": "Feature", "geometry": {"type": "Point", "coordinates": [0, 0]}, "properties": {"location": {"name": "Unplaced", "address": "Somewhere"}}}
], "type": "FeatureCollection", "name": "late name"})";
    auto tours = read(Format::geojson, json, true);
    ASSERT_TRUE(tours->outcome.ok()) << problem(tours->outcome);
    // The collection's name came after its features: the file names the tour.
    EXPECT_EQ(names(tours->records), "[file];n;T;L;Null Island;");
    EXPECT_EQ(toUtf8(tours->records[3].text(Field::component1)), "Street 1, Town");
    // GeoJSON's [1, 2] is longitude 1 and latitude 2, so coordinate1 holds 2.
    EXPECT_EQ(tours->records[1].coordinate1, 2.0);  // latitude
    EXPECT_EQ(tours->records[1].coordinate2, 1.0);
    // The skipped two are the LineString and the null geometry. The unplaced one is counted on its
    // own, with its name kept for the summary.
    EXPECT_EQ(tours->summary.skipped, 2u);
    EXPECT_EQ(tours->summary.unplaced, 1u);
    ASSERT_EQ(tours->summary.unplacedNames.size(), 1u);
    EXPECT_EQ(toUtf8(tours->summary.unplacedNames[0]), "Unplaced");
}

// One refused input: a label for the failure output, the file's bytes and the exact message
// expected.
struct Hostile {
    const char* what;
    std::string bytes;
    std::string message;  // the outcome's text, with f for the file
};

std::string nested(int depth, const std::string& inner)
{
    // For example, nested(2, "x") gives "[[x]]". A depth of 100000 builds far more levels than the
    // reader's limit of 64.
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(MapFormats, HostileGeoJsonIsRefusedInFlatMemory)
{
    // Everything up to a feature's properties value, so most cases differ only in the properties
    // object, and each message's offset counts from the start of this prefix.
    const std::string head = R"({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]}, "properties": )";
    // Each case must fail with its exact message and write nothing. The huge string is 3 << 20 =
    // 3145728 bytes, over the 1048576-byte limit. A 256-character name is one over 255, and the
    // message shows only its first 40 characters followed by "...".
    const Hostile cases[] = {
        {"deep nesting", R"({"type": "FeatureCollection", "x": )" + nested(100000, "") + "}",
         "f nests its values deeper than 64 (offset 98); nothing was written."},
        {"1e999", head + R"({"name": "a", "size": 1e999}}]})",
         "f holds a number beyond the range of a double (offset 153); nothing was written."},
        {"invalid UTF-8", head + "{\"name\": \"a\xC3\x28\"}}]}",
         "f is not valid UTF-8 (offset 142); nothing was written."},
        {"half a character", head + R"({"name": "a\udc00"}}]})",
         "f is not valid JSON (offset 149: a \\u escape stands for half a character); nothing was written."},
        {"duplicate name", head + R"({"name": "a", "name": "b"}}]})",
         "f holds the member \"name\" twice in one object (offset 151); nothing was written."},
        {"duplicate coordinates", R"({"type": "FeatureCollection", "features": [{"geometry": {"coordinates": [1, 2], "coordinates": [3, 4]}}]})",
         "f holds the member \"coordinates\" twice in one object (offset 93); nothing was written."},
        {"beyond a double", head + R"({"name": "a", "size": -1.8e308}}]})",
         "f holds a number beyond the range of a double (offset 161); nothing was written."},
        {"huge string", head + "{\"name\": \"" + std::string(3 << 20, 'a') + "\"}}]}",
         "f holds a string or number longer than 1048576 bytes; nothing was written."},
        {"not JSON", "{\"type\": \"FeatureCollection\",}",
         "f is not valid JSON (offset 29: Missing a name for object member.); nothing was written."},
        {"a feature alone", R"({"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 2]}})",
         "f is not a GeoJSON FeatureCollection; nothing was written."},
        {"no point", R"({"type": "FeatureCollection", "features": []})",
         "f holds no Point feature; nothing was written."},
        {"latitude beyond 90", R"({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "Point", "coordinates": [1, 91]}, "properties": {"name": "x"}}]})",
         "Feature 1 (\"x\"): its coordinates are no [longitude, latitude]; nothing was written."},
        {"a text for a coordinate", R"({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": {"type": "Point", "coordinates": ["1", 2]}, "properties": {"name": "x"}}]})",
         "Feature 1 (\"x\"): its coordinates are no [longitude, latitude]; nothing was written."},
        {"text too long", head + "{\"name\": \"" + std::string(256, 'a') + "\"}}]}",
         "Feature 1 (\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\"): a text is longer than 255 characters; nothing was written."},
    };
    // Read flat, so tour handling plays no part in these refusals.
    for (const Hostile& hostile : cases) {
        auto result = read(Format::geojson, hostile.bytes, false);
        EXPECT_EQ(problem(result->outcome), hostile.message) << hostile.what;
    }
    // With maxBytes at 100, the head plus 200 blanks is refused for its size alone, before any
    // parse error could appear.
    PlaceLimits small;
    small.maxBytes = 100;
    EXPECT_EQ(problem(read(Format::geojson, head + std::string(200, ' '), false, small)->outcome),
              "f is larger than 100 bytes; nothing was written.");
}

TEST(MapFormats, HostileKmlIsRefused)
{
    const Hostile cases[] = {
        {"entities", R"(<?xml version="1.0"?><!DOCTYPE kml [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><kml xmlns="http://www.opengis.net/kml/2.2"><Document><Placemark><name>&b;</name></Placemark></Document></kml>)",
         "f holds a DOCTYPE (line 1, column 36), which KML does not use; nothing was written."},
        {"deep nesting", "<kml xmlns=\"http://www.opengis.net/kml/2.2\">" + [] {
             std::string s;
             for (int i = 0; i < 100; ++i)
                 s += "<Folder>";
             return s;
         }(),
         "f nests its elements deeper than 64 (line 1, column 549); nothing was written."},
        {"huge text", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>" + std::string(2 << 20, 'a'),
         "f holds a tag or text longer than 1048576 bytes; nothing was written."},
        {"not KML", R"(<gpx xmlns="http://www.topografix.com/GPX/1/1"/>)",
         "f is not a KML file; nothing was written."},
        {"no point", R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><name>line</name><LineString/></Placemark></kml>)",
         "f holds no placemark with a point; nothing was written."},
        {"bad coordinates", R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><name>p</name><Point><coordinates>48.1 N, 11.5 E</coordinates></Point></Placemark></kml>)",
         "Placemark 1 (\"p\"): \"48.1 N, 11.5 E\" is no longitude,latitude; nothing was written."},
        {"latitude first", R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><name>p</name><Point><coordinates>48.1,181</coordinates></Point></Placemark></kml>)",
         "Placemark 1 (\"p\"): \"48.1,181\" is no longitude,latitude; nothing was written."},
        {"not XML", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Placemark></kml>",
         "f is not well-formed XML (line 1, column 58: mismatched tag); nothing was written."},
    };
    for (const Hostile& hostile : cases) {
        auto result = read(Format::kml, hostile.bytes, false);
        EXPECT_EQ(problem(result->outcome), hostile.message) << hostile.what;
    }
    // Ever new names, beyond Expat's budget.
    std::string names = "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>";
    for (int i = 0; i < 20000; ++i)
        names += "<n" + std::to_string(i) + " a" + std::to_string(i) + "=\"1\"/>";
    PlaceLimits budget;
    // A budget of 1 << 20 bytes, which the growing names exceed, so the refusal names memory
    // rather than size or depth.
    budget.maxParserMemory = 1 << 20;
    EXPECT_EQ(problem(read(Format::kml, names + "</Document></kml>", false, budget)->outcome),
              "f needs more than 1048576 bytes of memory to be read (too many different names); "
              "nothing was written.");
}

// In a tour book a folder and the document name tours: a name too long
// for a tour header names the element it came from.
TEST(MapFormats, KmlTourNamesTooLongAreRefused)
{
    // 300 characters, longer than the 255 a tour header may hold. The message quotes the first 40,
    // as in the GeoJSON case.
    const std::string name(300, 'n');
    const std::string point = "<Placemark><name>p</name><Point><coordinates>11.5,48.1</coordinates></Point></Placemark>";
    const Hostile cases[] = {
        {"folder", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Folder><name>" + name +
                       "</name>" + point + "</Folder></Document></kml>",
         "Folder 1 (\"" + std::string(40, 'n') + "...\"): a text is longer than 255 characters; nothing was written."},
        {"document", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>" + name + "</name>" + point +
                         "</Document></kml>",
         "Document (\"" + std::string(40, 'n') + "...\"): a text is longer than 255 characters; nothing was written."},
    };
    for (const Hostile& hostile : cases) {
        // Only a tour-book read turns folder and document names into headers, so only then is the
        // long name refused.
        auto result = read(Format::kml, hostile.bytes, true);
        EXPECT_EQ(problem(result->outcome), hostile.message) << hostile.what;
    }
}

// A zip made member by member, its headers as a test needs them: stored or
// deflated, with flags, a stated size, a header offset or a packing method
// of its own.
struct Member {
    // By default a member is deflated, has no flags, and gets its stated size, header offset, CRC
    // and method from its own data. Each optional replaces just that one value in the headers.
    Member(std::string name, std::string data, bool deflate = true, std::uint16_t flags = 0,
           std::optional<std::uint32_t> statedSize = {}, std::optional<std::uint32_t> headerAt = {},
           std::optional<std::uint32_t> crc = {}, std::optional<std::uint16_t> method = {})
        : name(std::move(name)), data(std::move(data)), deflate(deflate), flags(flags),
          statedSize(statedSize), headerAt(headerAt), crc(crc), method(method)
    {
    }
    std::string name;
    std::string data;
    bool deflate;
    std::uint16_t flags;
    // Used only in the central directory entry; the local header keeps the true size, so the two
    // headers can disagree.
    std::optional<std::uint32_t> statedSize;
    // Replaces the local header offset in the directory entry, so an entry can point at another
    // member's header.
    std::optional<std::uint32_t> headerAt;
    // Written into both headers in place of the CRC computed from the data.
    std::optional<std::uint32_t> crc;
    // Written in place of 8 or 0 while the data stays packed as `deflate` says, so the named
    // method can differ from the real packing.
    std::optional<std::uint16_t> method;
};

// Raw deflate with window bits -15, so no zlib header or checksum, as zip's method 8 stores it.
std::string deflated(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Sizing the buffer by deflateBound lets the single Z_FINISH call finish the stream. The
    // string is then cut to total_out.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Builds the archive in one pass. Each member's local header, name and packed data go into `zip`,
// and its central directory entry goes into `directory`. The directory is appended after all
// members, followed by the end record that gives its size and offset.
std::string zipOf(const std::vector<Member>& members)
{
    // Both helpers append little-endian bytes, as the zip format stores its integers.
    auto u16 = [](std::string& s, std::uint32_t v) { s += char(v & 0xFF); s += char(v >> 8 & 0xFF); };
    auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
    std::string zip;
    std::string directory;
    for (const Member& member : members) {
        std::string packed = member.deflate ? deflated(member.data) : member.data;
        // The CRC is taken over the unpacked data, as zip requires, unless the member gives its
        // own.
        std::uint32_t crc = member.crc.value_or(static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(member.data.data()),
                  static_cast<uInt>(member.data.size()))));
        // The offset of this member's local header, written into its directory entry unless
        // headerAt replaces it.
        std::uint32_t at = static_cast<std::uint32_t>(zip.size());
        // The fields the local header and the directory entry share, from the version needed
        // through the extra-field length. Only the unpacked size differs between the two calls.
        auto common = [&](std::string& s, std::uint32_t size) {
            u16(s, 20);
            u16(s, member.flags);
            u16(s, member.method.value_or(member.deflate ? 8 : 0));
            u16(s, 0);
            u16(s, 0x21);
            u32(s, crc);
            u32(s, static_cast<std::uint32_t>(packed.size()));
            u32(s, size);
            u16(s, static_cast<std::uint32_t>(member.name.size()));
            u16(s, 0);
        };
        u32(zip, 0x04034b50);
        common(zip, static_cast<std::uint32_t>(member.data.size()));
        zip += member.name + packed;
        u32(directory, 0x02014b50);
        u16(directory, 20);
        common(directory, member.statedSize.value_or(static_cast<std::uint32_t>(member.data.size())));
        // Comment length, disk number, internal and external attributes, all zero; zip puts these
        // before the local header offset.
        u16(directory, 0);
        u16(directory, 0);
        u16(directory, 0);
        u32(directory, 0);
        u32(directory, member.headerAt.value_or(at));
        directory += member.name;
    }
    std::uint32_t directoryAt = static_cast<std::uint32_t>(zip.size());
    zip += directory;
    u32(zip, 0x06054b50);
    // A single-disk archive, so both disk numbers are 0 and both entry counts equal the number of
    // members.
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, static_cast<std::uint32_t>(members.size()));
    u16(zip, static_cast<std::uint32_t>(members.size()));
    u32(zip, static_cast<std::uint32_t>(directory.size()));
    u32(zip, directoryAt);
    u16(zip, 0);
    return zip;
}

// The smallest KML the readers take: document "D" holding placemark "p" at 1,2.
const std::string onePoint = R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>D</name><Placemark><name>p</name><Point><coordinates>1,2</coordinates></Point></Placemark></Document></kml>)";

TEST(MapFormats, KmzTakesDocKmlOrTheFirstKmlAtItsRootAndFollowsItsOwnLinks)
{
    // doc.kml is taken even though a.kml comes first. a.kml isn't KML, so reading it would have
    // failed, and the PNG member is ignored.
    auto doc = read(Format::kmz, zipOf({{"a.kml", "not read"}, {"doc.kml", onePoint}, {"images/x.png", "\x89PNG"}}), false);
    ASSERT_TRUE(doc->outcome.ok()) << problem(doc->outcome);
    EXPECT_EQ(names(doc->records), "p;");
    // Without doc.kml, the first KML at the root is taken, here stored rather than deflated and
    // with an upper-case extension. sub/z.kml is not at the root and is passed over.
    auto first = read(Format::kmz, zipOf({{"sub/z.kml", "not read"}, {"Places.KML", onePoint, false}}), false);
    ASSERT_TRUE(first->outcome.ok()) << problem(first->outcome);
    EXPECT_EQ(names(first->records), "p;");
    // A root document that links its layers, as GDAL writes a KMZ; links
    // out of the archive are never followed.
    const std::string root = R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<NetworkLink><Link><href>layers/one.kml</href></Link></NetworkLink>
<NetworkLink><Link><href>http://example.com/x.kml</href></Link></NetworkLink>
<NetworkLink><Link><href>../outside.kml</href></Link></NetworkLink>
<NetworkLink><Link><href>layers/two.kml</href></Link></NetworkLink></Document></kml>)";
    std::string two = onePoint;
    // The same document with its placemark named "q", to tell the two layers apart.
    two.replace(two.find("<name>p<"), 8, "<name>q<");
    // The layers appear in the archive as two before one, yet the result lists p before q, so the
    // links are followed in the root's order. The web link and the "../" link add nothing, and
    // each layer's document gives its own "[D]" header.
    auto linked = read(Format::kmz, zipOf({{"doc.kml", root}, {"layers/two.kml", two}, {"layers/one.kml", onePoint}}), true);
    ASSERT_TRUE(linked->outcome.ok()) << problem(linked->outcome);
    EXPECT_EQ(names(linked->records), "[D];p;[D];q;");
}

TEST(MapFormats, HostileKmzIsRefusedBeforeAnythingIsInflated)
{
    // Every case is refused by reading headers alone. The over-1-GiB member states 0x50000000 =
    // 1342177280 bytes in its directory entry only. The overlapping member's entry points at
    // offset 0, a.kml's header. The bomb packs 8 << 20 = 8388608 zero bytes. The damaged member
    // carries a wrong CRC, and the last two name method 8 or 12 for data stored as is.
    const Hostile cases[] = {
        {"not a zip", "PK\x03\x04 but nothing more", "f is not a zip file; nothing was written."},
        {"path out", zipOf({{"doc.kml", onePoint}, {"../evil.png", "x"}}),
         "f holds the member \"../evil.png\", whose path leaves its folder; nothing was written."},
        {"absolute path", zipOf({{"doc.kml", onePoint}, {"/etc/x", "x"}}),
         "f holds the member \"/etc/x\", whose path leaves its folder; nothing was written."},
        {"encrypted", zipOf({{"doc.kml", onePoint, true, 1}}),
         "f holds the member \"doc.kml\" encrypted; nothing was written."},
        {"over 1 GiB", zipOf({{"doc.kml", onePoint, true, 0, 0x50000000u}}),
         "f holds the member \"doc.kml\" of 1342177280 bytes, more than 1073741824; nothing was written."},
        {"zip bomb", zipOf({{"doc.kml", onePoint}, {"zeros.bin", std::string(8 << 20, '\0')}}),
         "f holds the member \"zeros.bin\" packed 1030 times, a zip bomb; nothing was written."},
        {"overlapping members", zipOf({{"a.kml", onePoint}, {"b.kml", onePoint, true, 0, std::nullopt, 0u}}),
         "f holds members that overlap, a zip bomb; nothing was written."},
        {"no KML at the root", zipOf({{"sub/doc.kml", onePoint}}),
         "f holds no KML file at its root; nothing was written."},
        {"damaged", zipOf({{"doc.kml", onePoint, true, 0, std::nullopt, std::nullopt, 1234u}}),
         "f: \"doc.kml\" is damaged (its CRC does not match); nothing was written."},
        {"stored bytes said to be deflated", zipOf({{"doc.kml", "\xFF" + onePoint, false, 0, std::nullopt, std::nullopt, std::nullopt, 8}}),
         "f: \"doc.kml\" is damaged (its packed data is not deflate data); nothing was written."},
        {"bzip2", zipOf({{"doc.kml", onePoint, false, 0, std::nullopt, std::nullopt, std::nullopt, 12}}),
         "f holds \"doc.kml\" packed by method 12, which this program can't unpack; nothing was written."},
        {"no placemark", zipOf({{"doc.kml", R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>D</name></Document></kml>)"}}),
         "f holds no placemark with a point; nothing was written."},
    };
    for (const Hostile& hostile : cases) {
        // Read flat, so each message comes from the archive checks or the KML inside, not from
        // tour handling.
        auto result = read(Format::kmz, hostile.bytes, false);
        EXPECT_EQ(problem(result->outcome), hostile.message) << hostile.what;
    }
}

}  // namespace
}  // namespace qz
