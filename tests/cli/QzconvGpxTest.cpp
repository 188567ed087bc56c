// qzconv on GPX files, run as a program: --format and --order, the round
// trip store -> GPX -> store, and real clients: gpsbabel reads what qzconv
// writes and writes what qzconv reads; xmllint validates what it writes
// against the GPX 1.1 schema in ../shared, when that is there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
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

// Root of the source tree: demo data, the GPX fixtures and, through its parent, the shared schema
// folder are all found from here, while every file a test writes goes into the fixture's own
// folder.
const std::filesystem::path sourceDir = QZ_SOURCE_DIR;

// Fixture for running qzconv on GPX. run, file, exists, shell and folder come from
// test::QzconvFolder; file with one argument returns a file's bytes and with two writes them, and
// bare names resolve inside folder, which is why the schema test removes folder / "x.gpx" before
// exporting to "x.gpx".
class QzconvGpx : public test::QzconvFolder {
protected:
    // The demo data set's store, made from its text file by qzconv import.
    void demoStore(const std::string& set, const std::string& name)
    {
        // Imports scripts/demo-data/NAME.csv into NAME.dat under the given set. The ASSERT only
        // returns from this helper, so a caller goes on after a failed import and its own next
        // steps fail instead.
        Result made = run({"import", "--set", set, (sourceDir / "scripts/demo-data" / (name + ".csv")).string(),
                           name + ".dat"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
};

// Two destinations whose builder latitude lands in coordinate1 and longitude in coordinate2, as
// the messages below show. Zuhause has 48.137154 and 11.576124, both within 90, so either order
// gives a place and qzconv cannot choose; B is negative in both.
const std::string addressBook =
    StoreBuilder()
        .head(2)
        .destination({.name = u"Zuhause", .component1 = u"Marienplatz 1", .latitude = 48.137154,
                      .longitude = 11.576124})
        .destination({.name = u"B", .component1 = u"x", .latitude = -33.5, .longitude = -70.25})
        .bytes();

// Without --order, export and GPX import and check stop with status 2, show the first record read
// both ways, and write nothing.
TEST_F(QzconvGpx, WithoutOrderItShowsWhatEachChoiceMeans)
{
    file("a.dat", addressBook);
    Result exported = run({"export", "a.dat", "a.gpx"});
    // Status 2 is used for a missing or unfitting option, 1 when the input data itself is refused.
    EXPECT_EQ(exported.status, 2);
    EXPECT_EQ(exported.err,
              "Say which coordinate is the latitude: --order lat-lon puts \"Zuhause\" at "
              "48.137154 N, 11.576124 E; --order lon-lat puts it at 11.576124 N, 48.137154 E.\n");
    // The question comes before anything is written, so no output file appears.
    EXPECT_FALSE(exists("a.gpx"));

    // Reading that GPX back still asks, because the choice is where latitude and longitude go in
    // the store, as the message shows.
    ASSERT_EQ(run({"export", "--order", "lat-lon", "a.dat", "a.gpx"}).status, 0);
    // Import needs an output store and check does not, so only import gets b.dat appended.
    for (const char* command : {"import", "check"}) {
        std::vector<std::string> arguments = {command, "--set", "addressbook", "a.gpx"};
        if (std::string(command) == "import")
            arguments.push_back("b.dat");
        Result result = run(arguments);
        EXPECT_EQ(result.status, 2) << command;
        EXPECT_EQ(result.err, "Say which coordinate is the latitude: --order lat-lon stores "
                              "\"Zuhause\" as coordinate1 48.137154, coordinate2 11.576124; "
                              "--order lon-lat as coordinate1 11.576124, coordinate2 48.137154.\n");
    }
    // The refused import leaves no store behind.
    EXPECT_FALSE(exists("b.dat"));

    // An empty store has no first record to show, so the question lists the two choices bare.
    file("empty.dat", StoreBuilder().head(0).bytes());
    Result empty = run({"export", "empty.dat", "e.gpx"});
    EXPECT_EQ(empty.status, 2);
    EXPECT_EQ(empty.err, "Say which coordinate is the latitude: --order lat-lon or --order lon-lat.\n");

    Result wrong = run({"export", "--order", "north", "a.dat", "a.gpx"});
    EXPECT_EQ(wrong.status, 2);
    // Only a substring is checked, so the message may carry more.
    EXPECT_NE(wrong.err.find("--order takes lat-lon or lon-lat, not 'north'"), std::string::npos);
}

// A coordinate beyond 90 can only be a longitude, so it settles the order without --order and
// refutes the other choice.
TEST_F(QzconvGpx, CoordinatesBeyondNinetyDecideTheOrder)
{
    // coordinate1 beyond 90: only a longitude.
    file("east.dat", StoreBuilder().head(1).destination({.name = u"Tokio", .component1 = u"x",
                                                        .latitude = 139.5, .longitude = 35.5})
                         .bytes());
    // Tokio has coordinate1 139.5, which rules out lat-lon, so export picks lon-lat unasked: the
    // waypoint gets lat 35.5 and lon 139.5, written with nine decimals.
    Result taken = run({"export", "east.dat", "east.gpx"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_NE(file("east.gpx").find("<wpt lat=\"35.500000000\" lon=\"139.500000000\">"),
              std::string::npos);
    Result contradicted = run({"export", "--order", "lat-lon", "east.dat", "x.gpx"});
    EXPECT_EQ(contradicted.status, 2);
    // An explicit order the data contradicts is refused with status 2, naming the order that would
    // fit.
    EXPECT_EQ(contradicted.err, "--order lat-lon does not fit the data: record 1 (\"Tokio\") at "
                                "139.500000, 35.500000 is no place then; the data fits --order "
                                "lon-lat only.\n");
    EXPECT_FALSE(exists("x.gpx"));

    // Beyond 90 in both: no order fits.
    file("nowhere.dat", StoreBuilder().head(1).destination({.name = u"N", .component1 = u"x",
                                                           .latitude = 95, .longitude = 95})
                            .bytes());
    // A file already at the target with known content shows that the refusal leaves it untouched
    // rather than truncated.
    file("old.gpx", "old");
    Result neither = run({"export", "--order", "lon-lat", "nowhere.dat", "old.gpx"});
    // No order fits at all, so this is a refusal over the data, status 1, not a question.
    EXPECT_EQ(neither.status, 1);
    EXPECT_EQ(neither.err, "The coordinates of record 1 (\"N\") at 95.000000, 95.000000 are no "
                           "latitude and longitude in either order; nothing was written.\n");
    EXPECT_EQ(file("old.gpx"), "old");
}

// The output format comes from --format when given, otherwise from the name's extension regardless
// of case; inputs are recognised by their content.
TEST_F(QzconvGpx, FormatFromTheOptionTheNameOrTheContent)
{
    file("a.dat", addressBook);
    // Upper-case .GPX still selects GPX.
    ASSERT_EQ(run({"export", "--order", "lat-lon", "a.dat", "named.GPX"}).status, 0);
    const std::string gpx = file("named.GPX");
    EXPECT_TRUE(gpx.starts_with("<?xml"));
    // --format gpx overrides the .txt name, and the bytes match the file named .GPX.
    ASSERT_EQ(run({"export", "--format", "gpx", "--order", "lat-lon", "a.dat", "plain.txt"}).status, 0);
    EXPECT_EQ(file("plain.txt"), gpx);
    // --format=text overrides .gpx; a text export needs no --order and begins with the first
    // record's quoted name.
    ASSERT_EQ(run({"export", "--format=text", "a.dat", "text.gpx"}).status, 0);
    EXPECT_TRUE(file("text.gpx").starts_with("\"Zuhause\""));
    // "-" as output writes the same bytes to standard output.
    Result out = run({"export", "--format", "gpx", "--order", "lat-lon", "a.dat", "-"});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, gpx);

    // Import and check tell GPX by its first characters, on standard input too.
    file("content.xml", gpx);
    // content.xml has no GPX extension, so GPX is recognised from the first characters; check
    // reports the record count and how it read the file.
    Result checked = run({"check", "--set", "addressbook", "--order", "lat-lon", "content.xml"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, "2 records; read as GPX 1.1, coordinate1 the latitude\n");
    // The extra argument redirects standard input from named.GPX, and "-" reads it.
    Result piped = run({"import", "--set", "addressbook", "--order", "lat-lon", "-", "b.dat"},
                       " < named.GPX");
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Equal exactly when b.dat's first 20 bytes match the original store's; the rest of b.dat is
    // judged by exporting it again below.
    EXPECT_EQ(file("b.dat"), addressBook.substr(0, 20) + file("b.dat").substr(20));
    Result again = run({"export", "--format", "gpx", "--order", "lat-lon", "b.dat", "-"});
    EXPECT_EQ(again.out, gpx);
    // A text file on standard input is still read as text.
    file("t.csv", "\"Tour\"\r\n");
    // A one-field line is read as a tour header with no stops; text from standard input is
    // reported as ISO 8859-1 with tab separators.
    Result text = run({"check", "--set", "tourbook", "-"}, " < t.csv");
    EXPECT_EQ(text.out, "1 tour, 0 stops; read as ISO 8859-1, separated by tabs\n");
}

// Each refused GPX import exits with 1, says why, and leaves the existing store.dat byte for byte
// as it was.
TEST_F(QzconvGpx, RefusalsLeaveTheStoreAsItWas)
{
    file("store.dat", addressBook);
    // A GPX with a track but no route or waypoints.
    file("tracks.gpx", "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
                       "<trkpt lat=\"1\" lon=\"1\"/></trkseg></trk></gpx>");
    file("broken.gpx", "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<wpt lat=\"1\" lon=\"1\">\n</gpx>");
    // A latitude of 91 is out of range; the message counts the point and quotes its name and
    // value.
    file("far.gpx", "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"91\" lon=\"1\">"
                    "<name>Pol</name></wpt></gpx>");
    const std::pair<std::string, std::string> cases[] = {
        {"tracks.gpx", "tracks.gpx holds tracks only; a route or waypoints are needed.\n"},
        {"broken.gpx", "broken.gpx is not well-formed XML (line 3, column 3: mismatched tag); "
                       "nothing was written.\n"},
        {"far.gpx", "Line 1, point 1 (\"Pol\"): \"91\" is not a latitude; nothing was written.\n"},
        {"missing.gpx", "missing.gpx was not found.\n"},
    };
    for (const auto& [name, message] : cases) {
        // store.dat already holds the address book and each import targets it as a tour book, so
        // any partial write would show in the comparison below.
        Result result = run({"import", "--set", "tourbook", "--order", "lat-lon", name, "store.dat"});
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_EQ(result.err, message);
        EXPECT_EQ(file("store.dat"), addressBook);
    }
}

// Each demo set goes through GPX in both orders and must come back with the same texts; a
// hand-made store with hard texts must come back byte for byte.
TEST_F(QzconvGpx, StoreToGpxToStoreKeepsEveryText)
{
    const std::pair<std::string, std::string> sets[] = {
        {"addressbook", "AddressBook"}, {"lastdestinations", "LastDestinations"}, {"tourbook", "TourBook"}};
    for (const auto& [set, name] : sets) {
        SCOPED_TRACE(name);
        demoStore(set, name);
        for (const char* order : {"lat-lon", "lon-lat"}) {
            // Export and import use the same order, so coordinate1 and coordinate2 end up where
            // they started.
            ASSERT_EQ(run({"export", "--order", order, name + ".dat", name + ".gpx"}).status, 0);
            Result back = run({"import", "--set", set, "--order", order, name + ".gpx", "back.dat"});
            ASSERT_EQ(back.status, 0) << back.err;
            // The stores are compared as UTF-8 text with point decimals; these two statuses go
            // unchecked, so the emptiness check below keeps two empty files from passing as equal.
            run({"export", "--encoding", "utf-8", "--numbers", "point", name + ".dat", "before.csv"});
            run({"export", "--encoding", "utf-8", "--numbers", "point", "back.dat", "after.csv"});
            EXPECT_FALSE(file("before.csv").empty());
            EXPECT_EQ(file("after.csv"), file("before.csv")) << order;
        }
    }
    // Texts beyond ISO 8859-1, blanks, quotes, a carriage return, the longest.
    const std::string wide =
        StoreBuilder()
            .head(2)
            .tourHeader(u"Tour \x263A & <more>", 2)
            .tourStop({.name = u"\x5317\x4EAC \xD83D\xDE97", .component1 = u"\x141\xF3" u"d\x17A",
                       .component2 = u" \"q\" ", .component3 = u"a\rb", .component4 = u"\x20AC",
                       .component5 = u"\x0627\x0644", .latitude = 39.9042, .longitude = 116.4074,
                       .text0 = std::u16string(255, u'\x263A'), .text1 = u"t1"})
            .tourStop({.name = u"", .component1 = u"c", .latitude = -89.5, .longitude = -179.5})
            .tourHeader(u"", 0)
            .bytes();
    // wide holds a surrogate pair, characters beyond ISO 8859-1, XML specials, quotes with blanks,
    // a carriage return, a 255-character text, an empty name and a final tour header with no
    // stops.
    file("wide.dat", wide);
    ASSERT_EQ(run({"export", "--order", "lat-lon", "wide.dat", "wide.gpx"}).status, 0);
    Result back = run({"import", "--set", "tourbook", "--order", "lat-lon", "wide.gpx", "back.dat"});
    ASSERT_EQ(back.status, 0) << back.err;
    // Byte equality means every text, coordinate and header survives GPX unchanged.
    EXPECT_EQ(file("back.dat"), wide) << "the very same store";
}

// unicsv from gpsbabel: "No,Latitude,Longitude,Name,..." with quoted names.
struct Place {
    std::string name;
    // Degrees from std::atof, so a missing or unreadable field gives 0.0.
    double latitude;
    double longitude;
};

// Splits one CSV line at commas outside quotes, dropping the quotes, turning a doubled quote
// inside quotes into one and dropping every carriage return. For 1,"a ""b"", c",2 it gives 1, then
// a "b", c, then 2; an empty line gives one empty field.
std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Checked before the plain quote case, so a doubled quote inside quotes is kept as text
        // instead of ending and reopening the quoted part.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

// Reads gpsbabel's unicsv: the first line names the columns, and each further line becomes a place
// with name, latitude and longitude taken from the columns so named.
std::vector<Place> unicsvPlaces(const std::string& csv)
{
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> head = csvFields(line);
    auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i] == name)
                return i;
        // head.size() marks a missing column; the resize below makes that index read an empty
        // field.
        return head.size();
    };
    std::size_t lat = column("Latitude"), lon = column("Longitude"), name = column("Name");
    std::vector<Place> places;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields = csvFields(line);
        // Pads short rows and trims long ones to one past the header, so every index from column
        // is valid; a missing field gives an empty name or 0.0.
        fields.resize(head.size() + 1);
        places.push_back({fields[name], std::atof(fields[lat].c_str()), std::atof(fields[lon].c_str())});
    }
    return places;
}

// The destinations of a text export under --numbers point (UTF-8).
std::vector<Place> textPlaces(const std::string& text)
{
    std::vector<Place> places;
    // Skips a leading UTF-8 byte order mark.
    std::istringstream lines(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field.size() >= 2 && field.front() == '"' ? field.substr(1, field.size() - 2) : field);
        // Destination lines have at least ten tab-separated fields: name first, coordinate1 at
        // index 6, coordinate2 at index 7; shorter lines, such as one-field tour headers, give no
        // place. A trailing carriage return stays on the last field, which is not read here.
        if (fields.size() >= 10)
            places.push_back({fields[0], std::atof(fields[6].c_str()), std::atof(fields[7].c_str())});
    }
    return places;
}

void expectSamePlaces(const std::vector<Place>& a, const std::vector<Place>& b)
{
    // A size mismatch stops here, as the ASSERT returns from this function; otherwise names must
    // match exactly and coordinates within 2e-6, two units in the sixth decimal that text exports
    // print.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_NEAR(a[i].latitude, b[i].latitude, 2e-6) << a[i].name;
        EXPECT_NEAR(a[i].longitude, b[i].longitude, 2e-6) << a[i].name;
    }
}

bool have(const char* program)
{
    // True when the shell finds the program; the name goes into the command unquoted, and callers
    // pass only fixed names.
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Exports four stores in both orders and validates each file written against the GPX 1.1 schema
// with xmllint; without the schema or xmllint the test is skipped.
TEST_F(QzconvGpx, EveryFileItWritesIsValidGpx11)
{
    // The reference data beside the source tree, or where QZ_SHARED_DIR says.
    const char* shared = std::getenv("QZ_SHARED_DIR");
    // QZ_SHARED_DIR, when set, replaces the shared folder beside the source tree.
    const std::filesystem::path schema =
        (shared ? std::filesystem::path(shared) : sourceDir.parent_path() / "shared") /
        "schemas/gpx/gpx11.xsd";
    if (!std::filesystem::exists(schema) || !have("xmllint"))
        GTEST_SKIP() << "no " << schema << " or no xmllint";
    demoStore("addressbook", "AddressBook");
    demoStore("tourbook", "TourBook");
    file("empty.dat", StoreBuilder().head(0).bytes());
    // A stop before any tour, a header with no stops, a header with U+0001, an ampersand and a
    // lone high surrogate, which XML 1.0 cannot carry as such, and coordinates at plus and minus
    // 90 and 180.
    file("odd.dat", StoreBuilder()
                        .head(1)
                        .tourStop({.name = u"before any tour", .latitude = 90, .longitude = 180})
                        .tourHeader(u"", 0)
                        .tourHeader(u"\x01 & \xD800", 1)
                        .tourStop({.name = u"", .component5 = u"\"<>\"", .latitude = -90, .longitude = -180})
                        .bytes());
    int validated = 0;
    for (const char* store : {"AddressBook.dat", "TourBook.dat", "empty.dat", "odd.dat"}) {
        for (const char* order : {"lat-lon", "lon-lat"}) {
            // Each export makes x.gpx anew: an empty store is not written over one that holds records.
            std::filesystem::remove(folder / "x.gpx");
            // With lon-lat, odd.dat's first stop would have latitude 180, so that export fails and
            // only its lat-lon file is validated.
            Result exported = run({"export", "--order", order, store, "x.gpx"});
            if (exported.status != 0)
                continue;  // odd.dat fits one order only
            // xmllint exits with 0 only when the file is well-formed and valid against the schema.
            Result valid = shell("xmllint --noout --schema " + shellQuoted(schema.string()) + " x.gpx");
            EXPECT_EQ(valid.status, 0) << store << " " << order << ": " << valid.err;
            ++validated;
        }
    }
    // Four stores times two orders is eight exports; odd.dat's refused lon-lat one leaves seven
    // files.
    EXPECT_EQ(validated, 7);
}

// gpsbabel reads each demo set's GPX export with the same names and places in order, and qzconv
// imports the GPX that gpsbabel writes from them back to those places.
TEST_F(QzconvGpx, GpsbabelReadsWhatItWritesAndWritesWhatItReads)
{
    if (!have("gpsbabel"))
        GTEST_SKIP() << "no gpsbabel";
    const std::pair<std::string, std::string> sets[] = {
        {"addressbook", "AddressBook"}, {"lastdestinations", "LastDestinations"}, {"tourbook", "TourBook"}};
    for (const auto& [set, name] : sets) {
        SCOPED_TRACE(name);
        demoStore(set, name);
        ASSERT_EQ(run({"export", "--order", "lat-lon", name + ".dat", name + ".gpx"}).status, 0);
        ASSERT_EQ(run({"export", "--numbers", "point", "--encoding", "utf-8", name + ".dat", name + ".csv"}).status, 0);
        // The reference: names and coordinates as the store's own text export shows them.
        const std::vector<Place> places = textPlaces(file(name + ".csv"));
        ASSERT_FALSE(places.empty());
        // gpsbabel lists waypoints, and with -r the points of routes.
        Result read = shell(std::string("gpsbabel ") + (set == "tourbook" ? "-r " : "") + "-i gpx -f " +
                            name + ".gpx -o unicsv -F -");
        ASSERT_EQ(read.status, 0) << read.err;
        // Places are compared by position, so gpsbabel must list them in store order.
        expectSamePlaces(unicsvPlaces(read.out), places);

        // And back: GPX 1.0 (gpsbabel's default), 1.1, and routes made of
        // waypoints.
        writeBytes(folder / "places.csv", read.out);
        ASSERT_EQ(shell("gpsbabel -i unicsv -f places.csv -o gpx -F gb10.gpx").status, 0);
        ASSERT_EQ(shell("gpsbabel -i unicsv -f places.csv -o gpx,gpxver=1.1 -F gb11.gpx").status, 0);
        // The transform filter builds a route from the waypoints and, with del, drops the
        // waypoints, so this file holds route points only.
        ASSERT_EQ(shell("gpsbabel -i unicsv -f places.csv -x transform,rte=wpt,del -o gpx -F gbr.gpx").status, 0);
        // Each file is checked to be of the kind it is meant to be before it is imported.
        EXPECT_NE(file("gb10.gpx").find("http://www.topografix.com/GPX/1/0"), std::string::npos);
        EXPECT_NE(file("gb11.gpx").find("http://www.topografix.com/GPX/1/1"), std::string::npos);
        EXPECT_NE(file("gbr.gpx").find("<rtept"), std::string::npos);
        for (const char* gpx : {"gb10.gpx", "gb11.gpx", "gbr.gpx"}) {
            // Every variant goes into the same set as the original; back.dat is replaced each
            // time.
            Result imported = run({"import", "--set", set, "--order", "lat-lon", gpx, "back.dat"});
            ASSERT_EQ(imported.status, 0) << gpx << ": " << imported.err;
            run({"export", "--numbers", "point", "--encoding", "utf-8", "back.dat", "back.csv"});
            // Without this program's texts every component is empty; the
            // names and places come back.
            expectSamePlaces(textPlaces(file("back.csv")), places);
        }
    }
}

// A text export (UTF-8, --numbers point) as one entry a line: "*NAME" for a
// tour, "NAME LAT LON" for a destination.
std::vector<std::string> entries(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream lines(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    std::string line;
    while (std::getline(lines, line)) {
        // Strips the carriage return of the CRLF line end, so the last field is clean and a
        // one-field tour header compares exactly.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field.size() >= 2 && field.front() == '"' ? field.substr(1, field.size() - 2) : field);
        // One field is a tour header, written "*NAME"; ten or more is a destination written with
        // its printed coordinates, so the six-decimal text is compared as is, for example "
        // 1.000000 2.000000" for a stop with an empty name. Lines of two to nine fields are
        // dropped.
        if (fields.size() == 1)
            result.push_back("*" + fields[0]);
        else if (fields.size() >= 10)
            result.push_back(fields[0] + " " + fields[6] + " " + fields[7]);
    }
    return result;
}

// Files that other programs wrote (tests/fixtures/gpx), made from one GPX
// of three waypoints and a route between them:
//   gpsbabel -r -w -i gpx -f in.gpx -o gpx,gpxver=1.0 -F gpsbabel-1.0.gpx
//   gpsbabel -r -w -i gpx -f in.gpx -o gpx,gpxver=1.1 -F gpsbabel-1.1.gpx
//   ogr2ogr -f GPX ogr2ogr.gpx in.gpx waypoints routes
TEST_F(QzconvGpx, FilesOfGpsbabelAndGdalComeInAndGoBackOut)
{
    // The expected entries in UTF-8: a named tour with two stops, then a tour named Ausflug with
    // three, the last one step from the antimeridian.
    const std::vector<std::string> named = {
        "*\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x80\x93 Krak\xC3\xB3w",
        "\xC5\x81\xC3\xB3" "d\xC5\xBA 51.759445 19.457216",
        "Krak\xC3\xB3w 50.064651 19.944981",
        "*Ausflug",
        "M\xC3\xBCnchen Marienplatz 48.137154 11.576124",
        "Opera & Harbour -33.856784 151.215297",
        "Datumsgrenze 0.000001 -179.999999",
    };
    // The GDAL file differs only where noted: its route points have empty names, and its waypoint
    // tour takes the file's name, as the next test shows for a GPX without a metadata name.
    std::vector<std::string> gdal = named;
    gdal[1] = " 51.759445 19.457216";  // GDAL writes route points without names
    gdal[2] = " 50.064651 19.944981";
    gdal[3] = "*ogr2ogr";              // and no file name
    const std::pair<std::string, std::vector<std::string>> fixtures[] = {
        {"gpsbabel-1.0.gpx", named}, {"gpsbabel-1.1.gpx", named}, {"ogr2ogr.gpx", gdal}};
    for (const auto& [name, expected] : fixtures) {
        SCOPED_TRACE(name);
        // The fixture is copied into the test folder and imported as a tour book.
        file(name, readBytes(sourceDir / "tests/fixtures/gpx" / name));
        Result imported = run({"import", "--set", "tourbook", "--order", "lat-lon", name, "t.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        ASSERT_EQ(run({"export", "--numbers", "point", "--encoding", "utf-8", "t.dat", "t.csv"}).status, 0);
        EXPECT_EQ(entries(file("t.csv")), expected);

        // Back out, and in again: the same store; the other programs read
        // the names and places.
        ASSERT_EQ(run({"export", "--order", "lat-lon", "t.dat", "out.gpx"}).status, 0);
        ASSERT_EQ(run({"import", "--set", "tourbook", "--order", "lat-lon", "out.gpx", "u.dat"}).status, 0);
        // Export then import reproduces t.dat byte for byte.
        EXPECT_EQ(file("u.dat"), file("t.dat"));
        std::vector<Place> places;
        for (const std::string& entry : expected)
            if (entry[0] != '*') {
                // Splits at the last two blanks, since names hold blanks. For "Opera & Harbour
                // -33.856784 151.215297" the name is Opera & Harbour; for " 51.759445 19.457216"
                // the second search finds the leading blank at 0 and the name is empty.
                auto last = entry.rfind(' '), before = entry.rfind(' ', last - 1);
                places.push_back({entry.substr(0, before), std::atof(entry.c_str() + before + 1),
                                  std::atof(entry.c_str() + last + 1)});
            }
        if (have("gpsbabel")) {
            // Route points first, then waypoints, the order the tours have in the expected
            // entries.
            Result stops = shell("gpsbabel -r -i gpx -f out.gpx -o unicsv -F -");
            Result waypoints = shell("gpsbabel -w -i gpx -f out.gpx -o unicsv -F -");
            ASSERT_EQ(stops.status, 0) << stops.err;
            std::vector<Place> read = unicsvPlaces(stops.out);
            std::vector<Place> more = unicsvPlaces(waypoints.out);
            read.insert(read.end(), more.begin(), more.end());
            for (Place& place : read)
                if (place.name.starts_with("RPT"))  // gpsbabel's name for an unnamed point
                    place.name.clear();
            expectSamePlaces(read, places);
        }
        if (have("ogr2ogr")) {
            // GEOMETRY=AS_XY makes X and Y the first two CSV columns, X being the longitude, so
            // field 1 is read as latitude and field 0 as longitude below.
            Result waypoints = shell("ogr2ogr -f CSV /vsistdout/ out.gpx waypoints -lco GEOMETRY=AS_XY");
            Result stops = shell("ogr2ogr -f CSV /vsistdout/ out.gpx route_points -lco GEOMETRY=AS_XY");
            ASSERT_EQ(waypoints.status, 0) << waypoints.err;
            std::vector<Place> read;
            // Route points before waypoints, matching the expected order.
            for (const Result* layer : {&stops, &waypoints}) {
                std::istringstream lines(layer->out);
                std::string line;
                std::getline(lines, line);
                std::vector<std::string> head = csvFields(line);
                // Without a name column this is head.size(), which the resize below turns into an
                // empty field.
                std::size_t nameColumn = std::find(head.begin(), head.end(), "name") - head.begin();
                while (std::getline(lines, line)) {
                    std::vector<std::string> fields = csvFields(line);
                    fields.resize(head.size() + 1);
                    read.push_back({fields[nameColumn], std::atof(fields[1].c_str()),
                                    std::atof(fields[0].c_str())});
                }
            }
            expectSamePlaces(read, places);
        }
    }
}

// A GPX of waypoints only becomes one tour, named from the metadata name with its runs of
// whitespace joined by single blanks, else from the file name without extension, or Waypoints when
// read from standard input.
TEST_F(QzconvGpx, WaypointToursAreNamedAsTheUserKnowsTheFile)
{
    const std::string gpx = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"2\"/></gpx>";
    const std::string named = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><metadata><name>\n"
                              "  Sommer\n  2026\n</name></metadata><wpt lat=\"1\" lon=\"2\"/></gpx>";
    file("st\xE4" "dte.gpx", gpx);  // not UTF-8: ISO 8859-1
    file("plain.gpx", gpx);
    file("named.gpx", named);
    file("long.gpx", "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<metadata><name>" +
                         std::string(256, 'n') + "</name></metadata><wpt lat=\"1\" lon=\"2\"/></gpx>");
    struct Case {
        std::string name;
        std::string tail;
        std::string tour;
    };
    // The tour name from the ISO 8859-1 file name appears UTF-8 encoded in the export.
    const Case cases[] = {
        {"st\xE4" "dte.gpx", "", "*st\xC3\xA4" "dte"},
        {"plain.gpx", "", "*plain"},
        {"named.gpx", "", "*Sommer 2026"},
        {"-", " < plain.gpx", "*Waypoints"},
        {"-", " < named.gpx", "*Sommer 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + c.tail);
        Result imported = run({"import", "--set", "tourbook", "--order", "lat-lon", c.name, "t.dat"}, c.tail);
        ASSERT_EQ(imported.status, 0) << imported.err;
        run({"export", "--numbers", "point", "--encoding", "utf-8", "t.dat", "t.csv"});
        // The waypoint is a stop with an empty name at 1 and 2.
        EXPECT_EQ(entries(file("t.csv")), (std::vector<std::string>{c.tour, " 1.000000 2.000000"}));
    }
    Result tooLong = run({"import", "--set", "tourbook", "--order", "lat-lon", "long.gpx", "t.dat"});
    EXPECT_EQ(tooLong.status, 1);
    // The message names the line and quotes the first 40 characters of the text, then three dots.
    EXPECT_EQ(tooLong.err, "Line 2, the file's name (\"" + std::string(40, 'n') +
                               "...\"): a text is longer than 255 characters; nothing was written.\n");
}

// Each failing export exits non-zero with a message naming the file and leaves no x.gpx.
TEST_F(QzconvGpx, ExportFailuresNameTheFileAndSayNothingWasWritten)
{
    // Cutting the last three bytes breaks record 2, as the expected message says.
    file("damaged.dat", addressBook.substr(0, addressBook.size() - 3));
    file("nostore.dat", "not a store file at all, but long enough");
    // 90.0000000006 is just above 90; at six decimals it would print as 90.000000, so the message
    // shows it with more digits.
    file("far.dat", StoreBuilder().head(1).destination({.name = u"Pol", .component1 = u"x",
                                                       .latitude = 90.0000000006, .longitude = 45})
                        .bytes());
    file("a.dat", addressBook);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"export", "--order", "lat-lon", "damaged.dat", "x.gpx"},
         "damaged.dat: record 2 does not decode (Unerwartetes DatenFormat); nothing was written.\n"},
        {{"export", "--order", "lat-lon", "nostore.dat", "x.gpx"},
         "nostore.dat is not a store file (Unerwartetes DatenFormat); nothing was written.\n"},
        {{"export", "--order", "lat-lon", "missing.dat", "x.gpx"},
         "missing.dat was not found; nothing was written.\n"},
        {{"export", "--order", "lat-lon", "a.dat", "no/such/folder/x.gpx"},
         "Can't open File: The folder of no/such/folder/x.gpx does not exist; nothing was written.\n"},
        {{"export", "--order", "lat-lon", "far.dat", "x.gpx"},
         "--order lat-lon does not fit the data: record 1 (\"Pol\") at 90.0000000006, "
         "45.000000 is no place then; the data fits --order lon-lat only.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Result result = run(c.arguments);
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(result.err, c.message);
        EXPECT_FALSE(exists("x.gpx"));
    }
}

}  // namespace
}  // namespace qz
