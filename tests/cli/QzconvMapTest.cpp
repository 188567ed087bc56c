// qzconv on KML, KMZ and GeoJSON files, run as a program: our own files
// come back to the same store bytes; real clients (GDAL's ogrinfo and
// ogr2ogr, gpsbabel) read every file qzconv writes with the same names,
// places and order, and qzconv imports what they write; the exports of map
// apps (tests/fixtures/maps) import as the README says.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert/StoreBuilder.h"
#include "cli/QzconvRun.h"

namespace qz {
namespace {

using test::readBytes;
using test::StoreBuilder;
using test::writeBytes;
using test::shellQuoted;
using Result = test::ProgramRun;

// Demo data and map fixtures are found below the source root.
const std::filesystem::path sourceDir = QZ_SOURCE_DIR;
const std::filesystem::path fixtures = sourceDir / "tests/fixtures/maps";

bool have(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

struct Place {
    std::string name;
    double latitude;
    double longitude;
};

// The destinations of a text export under --numbers point, --encoding
// utf-8; with `tours`, a tour header as a place named "[NAME]".
std::vector<Place> textPlaces(const std::string& text, bool tours = false)
{
    std::vector<Place> places;
    std::istringstream lines(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    std::string line;
    while (std::getline(lines, line)) {
        // Drops the carriage return of the CRLF line end so the last field is clean.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field.size() >= 2 && field.front() == '"' ? field.substr(1, field.size() - 2) : field);
        // At least ten fields make a destination, name first, coordinate1 at index 6 and
        // coordinate2 at index 7; with tours, a one-field line is a tour header kept as [NAME] at
        // 0, 0 so its position shows in placeNames.
        if (fields.size() >= 10)
            places.push_back({fields[0], std::atof(fields[6].c_str()), std::atof(fields[7].c_str())});
        else if (tours && fields.size() == 1)
            places.push_back({"[" + fields[0] + "]", 0, 0});
    }
    return places;
}

// Joins names each followed by a semicolon, as in "[Tag 1];Konstanz Hafen;", so one comparison
// shows count, names and order together.
std::string placeNames(const std::vector<Place>& places)
{
    std::string names;
    for (const Place& place : places)
        names += place.name + ";";
    return names;
}

void expectSamePlaces(const std::vector<Place>& a, const std::vector<Place>& b)
{
    // A mismatch returns here before the loop reads b[i]; coordinates must then agree within 2e-6,
    // two units in the sixth decimal.
    ASSERT_EQ(placeNames(a), placeNames(b));
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].latitude, b[i].latitude, 2e-6) << a[i].name;
        EXPECT_NEAR(a[i].longitude, b[i].longitude, 2e-6) << a[i].name;
    }
}

// ogrinfo -al: every feature's name and POINT, layer after layer.
std::vector<Place> ogrPlaces(const std::string& listing)
{
    std::vector<Place> places;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // Each OGRFeature line starts a place; lines before the first feature are ignored.
        if (line.starts_with("OGRFeature("))
            places.push_back({"", 0, 0});
        else if (!places.empty() && (line.starts_with("  Name (String) = ") || line.starts_with("  name (String) = ")))
            places.back().name = line.substr(18);
        else if (!places.empty() && line.starts_with("  POINT ")) {
            // Reading after the opening parenthesis also skips a Z tag; WKT gives X, the
            // longitude, before Y, the latitude, and a third value is ignored.
            std::istringstream point(line.substr(line.find('(') + 1));
            point >> places.back().longitude >> places.back().latitude;
        }
    }
    return places;
}

// gpsbabel's unicsv: "No,Latitude,Longitude,Name,..." with quoted names.
std::vector<Place> unicsvPlaces(const std::string& csv)
{
    std::vector<Place> places;
    std::istringstream lines(csv);
    std::string line;
    // The header line is skipped; columns are taken at fixed places: latitude 1, longitude 2, name
    // 3.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields(1);
        bool quoted = false;
        for (char c : line) {
            // Quotes only toggle the quoted state and are dropped, so a doubled quote gives no
            // quote character.
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                fields.emplace_back();
            else if (c != '\r')
                fields.back() += c;
        }
        // Pads short rows so field 3 exists; missing values read as an empty name or 0.0.
        fields.resize(4);
        places.push_back({fields[3], std::atof(fields[1].c_str()), std::atof(fields[2].c_str())});
    }
    return places;
}

// Fixture for running qzconv on map formats; every input is first copied into the test's folder.
class QzconvMap : public test::QzconvFolder {
protected:
    // A copy in the test's folder: qzconv holds every file it reads for
    // itself, and other tests read the same files at the same time.
    std::string copy(const std::filesystem::path& from)
    {
        std::filesystem::copy_file(from, folder / from.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
        // Returns the bare name, which run resolves inside the folder.
        return from.filename().string();
    }
    // Imports a copy of scripts/demo-data/NAME.csv into NAME.dat; the ASSERT returns only from
    // this helper.
    void demoStore(const std::string& set, const std::string& name)
    {
        Result made = run({"import", "--set", set,
                           copy(sourceDir / "scripts/demo-data" / (name + ".csv")), name + ".dat"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // The places of a store file, from its text export.
    std::vector<Place> storePlaces(const std::string& store, bool tours = false)
    {
        // Exports to standard output. EXPECT rather than ASSERT, as an ASSERT cannot be used in a
        // function returning a value.
        Result exported = run({"export", "--numbers", "point", "--encoding", "utf-8", store, "-"});
        EXPECT_EQ(exported.status, 0) << exported.err;
        return textPlaces(exported.out, tours);
    }
};

// Every map format is tried for each store.
constexpr const char* extensions[] = {"kml", "kmz", "geojson"};

TEST_F(QzconvMap, OwnFilesComeBackToTheSameStoreBytes)
{
    demoStore("addressbook", "AddressBook");
    demoStore("lastdestinations", "LastDestinations");
    demoStore("tourbook", "TourBook");
    // A tour without stops at both ends, texts that each syntax escapes, the
    // corners of the map, coordinates that are no round degrees.
    file("Odd.dat", StoreBuilder()
                        .head(3)
                        .tourHeader(u"", 0)
                        .tourHeader(u"Rundfahrt \"<&>\" \\ {}", 2)
                        .tourStop({.name = u"Ecke", .component1 = u"a\tb", .component2 = u"01067",
                                   .component5 = u"Łódź 😀", .latitude = 90, .longitude = 180,
                                   .text1 = u"]]>"})
                        .tourStop({.name = u"", .latitude = -89.999999999, .longitude = -179.123456789})
                        .tourHeader(u"Leer", 0)
                        .bytes());
    // Odd.dat adds an empty first and last tour, a tab, a leading-zero postal code, a CDATA
    // terminator, a surrogate pair and nine-decimal coordinates, all of which byte equality
    // requires to survive each format.
    const std::pair<std::string, std::string> sets[] = {
        {"addressbook", "AddressBook"}, {"lastdestinations", "LastDestinations"},
        {"tourbook", "TourBook"}, {"tourbook", "Odd"}};
    for (const auto& [set, name] : sets) {
        for (const char* extension : extensions) {
            SCOPED_TRACE(name + "." + extension);
            const std::string map = name + "." + extension;
            Result exported = run({"export", "--order", "lat-lon", name + ".dat", map});
            ASSERT_EQ(exported.status, 0) << exported.err;
            Result imported = run({"import", "--set", set, "--order", "lat-lon", map, "back.dat"});
            ASSERT_EQ(imported.status, 0) << imported.err;
            // A clean round trip prints no warning.
            EXPECT_EQ(imported.err, "");
            EXPECT_EQ(file("back.dat"), file(name + ".dat")) << "the very same store";
            // Through pipes: written to standard output, known by its content
            // on standard input.
            Result piped = shell(shellQuoted(QZCONV_PATH) + " export --format " + extension +
                                 " --order lat-lon " + name + ".dat - | " + shellQuoted(QZCONV_PATH) +
                                 " import --set " + set + " --order lat-lon - piped.dat");
            ASSERT_EQ(piped.status, 0) << piped.err;
            EXPECT_EQ(file("piped.dat"), file(name + ".dat"));
        }
    }
    EXPECT_NE(file("AddressBook.kml").find("<Document>\n    <name>AddressBook</name>"), std::string::npos)
        << "named after the data set";
}

TEST_F(QzconvMap, RealClientsReadEveryFileItWritesWithTheSameNamesPlacesAndOrder)
{
    // Skipped unless both ogrinfo and gpsbabel are found.
    if (!have("ogrinfo") || !have("gpsbabel"))
        GTEST_SKIP() << "no ogrinfo or gpsbabel";
    demoStore("addressbook", "AddressBook");
    demoStore("tourbook", "TourBook");
    for (const char* name : {"AddressBook", "TourBook"}) {
        // The store's own text export is the reference for names, places and order.
        const std::vector<Place> places = storePlaces(std::string(name) + ".dat");
        ASSERT_FALSE(places.empty());
        for (const char* extension : extensions) {
            SCOPED_TRACE(std::string(name) + "." + extension);
            const std::string map = std::string(name) + "." + extension;
            ASSERT_EQ(run({"export", "--order", "lat-lon", std::string(name) + ".dat", map}).status, 0);
            // GDAL: KML through its LIBKML driver (its choice where it has
            // it) and its own KML driver, KMZ through LIBKML, GeoJSON.
            std::vector<std::string> drivers = {""};
            if (std::string(extension) == "kml")
                drivers.push_back("GDAL_SKIP=LIBKML ");
            for (const std::string& driver : drivers) {
                // -ro opens read-only, -al lists all layers with their features, -q leaves out the
                // summary.
                Result listed = shell(driver + "ogrinfo -ro -al -q " + map);
                ASSERT_EQ(listed.status, 0) << driver << ": " << listed.err;
                expectSamePlaces(ogrPlaces(listed.out), places);
            }
            // gpsbabel is not asked to read KMZ; KML and GeoJSON go through its matching input
            // format.
            if (std::string(extension) != "kmz") {
                Result read = shell("gpsbabel -i " + std::string(std::string(extension) == "kml" ? "kml" : "geojson") +
                                    " -f " + map + " -o unicsv -F -");
                ASSERT_EQ(read.status, 0) << read.err;
                expectSamePlaces(unicsvPlaces(read.out), places);
            }
        }
    }
}

// Every file goes into the addressbook set and only destinations are compared, so a file made from
// the tour book must yield all its stops, in order, as destinations.
TEST_F(QzconvMap, ItImportsWhatRealClientsWrite)
{
    // What they wrote of the demo data (committed), and what they write now.
    struct Written {
        std::string file;
        std::string demo;  // the demo data set it was made from
    };
    std::vector<Written> written = {
        {copy(fixtures / "ogr2ogr.kml"), "TourBook"},
        {copy(fixtures / "ogr2ogr-libkml.kmz"), "TourBook"},
        {copy(fixtures / "ogr2ogr.geojson"), "AddressBook"},
        {copy(fixtures / "gpsbabel.kml"), "AddressBook"},
        {copy(fixtures / "gpsbabel.geojson"), "TourBook"},
    };
    demoStore("addressbook", "AddressBook");
    demoStore("tourbook", "TourBook");
    // When both tools are present, fresh files are made from qzconv's own GeoJSON exports and
    // checked too; otherwise only the committed fixtures are.
    if (have("ogr2ogr") && have("gpsbabel")) {
        for (const char* name : {"AddressBook", "TourBook"})
            ASSERT_EQ(run({"export", "--order", "lat-lon", std::string(name) + ".dat", std::string(name) + ".geojson"}).status, 0);
        const std::pair<std::string, std::string> now[] = {
            {"ogr2ogr -f KML now-ogr.kml AddressBook.geojson", "now-ogr.kml"},
            {"ogr2ogr -f LIBKML now-ogr.kmz TourBook.geojson", "now-ogr.kmz"},
            {"ogr2ogr -f GeoJSON now-ogr.geojson TourBook.geojson -select name", "now-ogr.geojson"},
            {"gpsbabel -i geojson -f TourBook.geojson -o kml -F now-babel.kml", "now-babel.kml"},
            {"gpsbabel -i geojson -f AddressBook.geojson -o geojson -F now-babel.geojson", "now-babel.geojson"},
        };
        for (const auto& [command, made] : now) {
            Result result = shell(command);
            ASSERT_EQ(result.status, 0) << command << ": " << result.err;
            // The demo set is whichever store name the command reads.
            written.push_back({(folder / made).string(), command.find("TourBook") != std::string::npos ? "TourBook" : "AddressBook"});
        }
    }
    for (const Written& one : written) {
        SCOPED_TRACE(one.file);
        Result imported = run({"import", "--set", "addressbook", "--order", "lat-lon", one.file, "back.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        expectSamePlaces(storePlaces("back.dat"), storePlaces(one.demo + ".dat"));
    }
}

// Map app exports are checked and imported as a tour book: counts and skipped items are reported,
// and tours and stops come out in document order.
TEST_F(QzconvMap, ExportsOfMapAppsImportAsDescribed)
{
    struct Case {
        const char* file;
        const char* check;     // for the tour book
        const char* tourBook;  // its tours and stops
    };
    const Case cases[] = {
        {"custom-map.kmz",
         "2 tours, 3 stops; read as KMZ, coordinate1 the latitude; 1 placemark without a point skipped\n",
         "[Tag 1];Konstanz Hafen;Meersburg Fähre;[Tag 2];Lindau Leuchtturm;"},
        {"phone-bookmarks.kmz",
         "1 tour, 2 stops; read as KMZ, coordinate1 the latitude; 1 placemark without a point skipped\n",
         "[Lieblingsorte];Eisdiele am Markt;Parkhaus Nord;"},
        {"globe-nested-folders.kml",
         "4 tours, 4 stops; read as KML 2.2, coordinate1 the latitude; 2 placemarks without a point skipped\n",
         "[Urlaub 2026.kml];Startpunkt Garage;[Alpen];Zugspitze;[Seen];Eibsee;[Alpen];Garmisch Bahnhof;"},
        {"saved-places.geojson",
         "1 tour, 2 stops; read as GeoJSON, coordinate1 the latitude; 1 place at [0, 0] with an address skipped\n",
         "[saved-places];Brandenburger Tor;Neues Rathaus;"},
    };
    // saved-places.geojson has one place at [0, 0] with an address; both check and import print
    // this warning and leave it out.
    const std::string unplaced =
        "Warning: 1 place at [0, 0] with an address left out, as the service that exported it did "
        "not place it: \"Café Kranzler\".\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = copy(fixtures / c.file);
        const bool savedPlaces = std::string(c.file) == "saved-places.geojson";
        Result checked = run({"check", "--set", "tourbook", "--order", "lat-lon", path});
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_EQ(checked.out, c.check);
        EXPECT_EQ(checked.err, savedPlaces ? unplaced : "");
        Result imported = run({"import", "--set", "tourbook", "--order", "lat-lon", path, "t.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(imported.err, savedPlaces ? unplaced : "");
        // With tours, headers show as [NAME], so the string gives tour and stop order; in the
        // nested folder case Alpen appears as two tours.
        EXPECT_EQ(placeNames(storePlaces("t.dat", true)), c.tourBook);
    }
    // The address in component1, longitude and latitude where they belong.
    Result imported = run({"import", "--set", "addressbook", "--order", "lon-lat",
                           copy(fixtures / "saved-places.geojson"), "a.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    Result text = run({"export", "--numbers", "point", "--encoding", "utf-8", "a.dat", "-"});
    // A UTF-8 byte order mark, then one CRLF line per destination: ten tab-separated fields, texts
    // quoted, coordinates as six-decimal numbers.
    EXPECT_EQ(text.out,
              "\xEF\xBB\xBF\"Brandenburger Tor\"\t\"Pariser Platz, 10117 Berlin, Deutschland\"\t\"\"\t\"\"\t\"\"\t\"\"\t13.377700\t52.516300\t\"\"\t\"\"\r\n"
              "\"Neues Rathaus\"\t\"Marienplatz 8, 80331 München, Deutschland\"\t\"\"\t\"\"\t\"\"\t\"\"\t11.582000\t48.135100\t\"\"\t\"\"\r\n");
}

// The format comes from the name's extension, from --format, or from the content on import and
// check; a missing --order gets a question and an unknown format a refusal, both with status 2.
TEST_F(QzconvMap, TheFormatComesFromTheNameTheContentOrTheOption)
{
    demoStore("addressbook", "AddressBook");
    // .json is written as GeoJSON.
    ASSERT_EQ(run({"export", "--order", "lat-lon", "AddressBook.dat", "a.json"}).status, 0);
    EXPECT_TRUE(file("a.json").starts_with("{\"type\": \"FeatureCollection\""));
    ASSERT_EQ(run({"export", "--format", "kmz", "--order", "lat-lon", "AddressBook.dat", "a.bin"}).status, 0);
    // PK\x03\x04 is the ZIP local file header signature, so KMZ went out as a ZIP archive despite
    // the .bin name.
    EXPECT_TRUE(file("a.bin").starts_with("PK\x03\x04"));
    // Known by content whatever the name.
    std::filesystem::rename(folder / "a.bin", folder / "places.txt");
    Result checked = run({"check", "--set", "addressbook", "--order", "lat-lon", "places.txt"});
    // The demo address book holds five records.
    EXPECT_EQ(checked.out, "5 records; read as KMZ, coordinate1 the latitude\n") << checked.err;
    ASSERT_EQ(run({"export", "--order", "lat-lon", "AddressBook.dat", "a.KML"}).status, 0);
    // Upper-case .KML is accepted for output, and the KML is recognised on standard input.
    Result fromInput = run({"check", "--set", "addressbook", "--order", "lat-lon", "-"}, " < a.KML");
    EXPECT_EQ(fromInput.out, "5 records; read as KML 2.2, coordinate1 the latitude\n") << fromInput.err;
    // Without --order it asks, showing the first place both ways.
    Result asked = run({"import", "--set", "addressbook", "a.json", "x.dat"});
    EXPECT_EQ(asked.status, 2);
    EXPECT_EQ(asked.err, "Say which coordinate is the latitude: --order lat-lon stores \"Zuhause\" as "
                         "coordinate1 48.137154, coordinate2 11.576124; --order lon-lat as "
                         "coordinate1 11.576124, coordinate2 48.137154.\n");
    Result wrong = run({"export", "--format", "shp", "AddressBook.dat", "x"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--format takes text, gpx, kml, kmz or geojson, not 'shp'"), std::string::npos);
}

}  // namespace
}  // namespace qz
