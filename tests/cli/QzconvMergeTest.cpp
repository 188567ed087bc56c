// qzconv import --merge and diff --merge, run as a program: what is added,
// what is left out, the report, and what is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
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

// Fixture of the merge tests: besides QzconvFolder's folder, runs and file access, it reads a
// store file back as text. Tests can then compare a store's records with strings built by line()
// instead of raw bytes.
class QzconvMerge : public test::QzconvFolder {
protected:
    // The store file's records as text lines in UTF-8, with points.
    std::string exported(const std::string& store)
    {
        // The export goes to standard output ("-") with decimal points and UTF-8, so the expected
        // lines match byte for byte however the names are spelled. A failed export still returns
        // its output, and the status check shows its standard error.
        Result result = run({"export", "--numbers", "point", "--encoding", "utf-8", store, "-"});
        EXPECT_EQ(result.status, 0) << result.err;
        // An export in UTF-8 starts with the three-byte byte-order mark. Checking it and cutting
        // it off leaves only the record lines, so they compare with strings built by line().
        EXPECT_EQ(result.out.substr(0, 3), "\xEF\xBB\xBF");
        return result.out.substr(3);
    }
};

// One destination record of ten tab-separated fields: the quoted name, five empty quoted texts,
// the two coordinates unquoted and as given, two empty quoted texts, and a CR LF end. Coordinates
// go in as written, so "48.15" comes back from an export as "48.150000", with six decimals.
std::string line(const std::string& name, const std::string& c1, const std::string& c2)
{
    return "\"" + name + "\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + c1 + "\t" + c2 + "\t\"\"\t\"\"\r\n";
}

// The store that most merges go into: record 1 "Zuhause" and record 2 "Büro". Both coordinates of
// each are below 90, so the store alone does not tell which one is the latitude.
const std::string favorites = StoreBuilder()
                                  .head(2)
                                  .destination({.name = u"Zuhause", .latitude = 48.137154,
                                                .longitude = 11.576124})
                                  .destination({.name = u"Büro", .latitude = 48.2, .longitude = 11.6})
                                  .bytes();
// 0.0003 degrees of latitude is 33 m.
const std::string trip = line(" ZUHAUSE", "48.137454", "11.576124") + line("Kino", "48.15", "11.58") +
                         line("Hütte", "47.4", "11.0");

// A merge keeps every record of the store and appends the text records that match none of them.
// The report prints one line per text record, numbered by its place in the text. An '=' line names
// the store record it matched and the distance. A '+' line gives the added coordinates with six
// decimals. The summary counts both kinds.
TEST_F(QzconvMerge, AddsWhatTheStoreLacksAfterItsRecordsAndSaysSo)
{
    file("Favorites.dat", favorites);
    file("trip.csv", trip);
    Result result = run({"import", "--merge", "--set", "addressbook", "trip.csv", "Favorites.dat"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "= 1 \" ZUHAUSE\": already there as 1 \"Zuhause\", 33 m apart\n"
                          "+ 2 \"Kino\" (48.150000, 11.580000)\n"
                          "+ 3 \"Hütte\" (47.400000, 11.000000)\n"
                          "Added 2, already there 1.\n");
    // The matched " ZUHAUSE" leaves record 1 with the store's own name and coordinates. Kino and
    // Hütte follow Büro in the text's order.
    EXPECT_EQ(exported("Favorites.dat"), line("Zuhause", "48.137154", "11.576124") +
                                             line("Büro", "48.200000", "11.600000") +
                                             line("Kino", "48.150000", "11.580000") +
                                             line("Hütte", "47.400000", "11.000000"));

    // The same file again adds nothing; --diff prints before it writes, on
    // standard error.
    result = run({"import", "--merge", "--diff", "--set", "addressbook", "trip.csv", "Favorites.dat"});
    // With --diff the report goes to standard error and standard output stays empty. The store now
    // holds Kino and Hütte as records 3 and 4, so all three text records match, at 33 m or 0 m.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "= 1 \" ZUHAUSE\": already there as 1 \"Zuhause\", 33 m apart\n"
                          "= 2 \"Kino\": already there as 3 \"Kino\", 0 m apart\n"
                          "= 3 \"Hütte\": already there as 4 \"Hütte\", 0 m apart\n"
                          "Added 0, already there 3.\n");

    // A store file that is not there is an empty one.
    result = shell("cat trip.csv | " + command({"import", "--merge", "--set", "lastdestinations", "-", "New.dat"}));
    // The text arrives on standard input as "-". New.dat does not exist yet, so the merge starts
    // from no records and adds all three.
    EXPECT_EQ(result.status, 0) << result.err;
    // The report lines come before the summary, so the last "Added" starts the summary line; the
    // '+' lines above it are not compared here.
    EXPECT_EQ(result.out.substr(result.out.rfind("Added")), "Added 3, already there 0.\n");
    // With nothing to match against, " ZUHAUSE" goes in as the text has it: leading blank, upper
    // case and 48.137454.
    EXPECT_EQ(exported("New.dat"), line(" ZUHAUSE", "48.137454", "11.576124") +
                                       line("Kino", "48.150000", "11.580000") +
                                       line("Hütte", "47.400000", "11.000000"));
}

// diff --merge takes the store first and the text second, the reverse of import, and prints what
// import --merge would report. Its status is 0 when nothing would be added and 1 when something
// would; --quiet keeps only the summary. The default distance matches " ZUHAUSE" 33 m away.
// --within 30 does not match it, and --within=33.5 does.
TEST_F(QzconvMerge, DiffShowsTheMergeAndWritesNothing)
{
    file("Favorites.dat", favorites);
    file("trip.csv", trip);
    file("known.csv", line("büro", "48.2", "11.6"));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    };
    const Case cases[] = {
        {{"diff", "--merge", "Favorites.dat", "known.csv"}, 0,
         "= 1 \"büro\": already there as 2 \"Büro\", 0 m apart\nAdded 0, already there 1.\n"},
        {{"diff", "--merge", "--quiet", "Favorites.dat", "trip.csv"}, 1, "Added 2, already there 1.\n"},
        // Within 30 m, 33 m apart is another place.
        {{"diff", "--merge", "--quiet", "--within", "30", "Favorites.dat", "trip.csv"}, 1,
         "Added 3, already there 0.\n"},
        {{"diff", "--merge", "--quiet", "--within=33.5", "Favorites.dat", "trip.csv"}, 1,
         "Added 2, already there 1.\n"},
        {{"diff", "--merge", "--quiet", "Missing.dat", "trip.csv"}, 1, "Added 3, already there 0.\n"},
    };
    for (const Case& c : cases) {
        // Labels each case by its third-last argument, for example "30" in the --within 30 case.
        SCOPED_TRACE(c.arguments[c.arguments.size() - 3]);
        Result result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    // No diff writes: the store keeps its bytes, and Missing.dat, though read as an empty store,
    // is not created.
    EXPECT_EQ(file("Favorites.dat"), favorites);
    EXPECT_FALSE(std::filesystem::exists(folder / "Missing.dat"));
}

// Each refused merge ends with an error message, no report on standard output and every file as it
// was; the files are checked after all cases have run.
TEST_F(QzconvMerge, RefusesWhatItCannotMergeAndLeavesTheStoreAsItWas)
{
    const std::string tourBook = StoreBuilder()
                                     .head(1)
                                     .tourHeader(u"Tour", 1)
                                     .tourStop({.name = u"Stop", .latitude = 46.5, .longitude = 8.25})
                                     .bytes();
    // The store cut three bytes short of its end, which the reader rejects as a format error.
    // Import gives status 1 for it, while diff gives status 2, because status 1 there means that
    // records would be added.
    const std::string damaged = favorites.substr(0, favorites.size() - 3);
    file("Favorites.dat", favorites);
    file("Tour.dat", tourBook);
    file("Damaged.dat", damaged);
    file("trip.csv", trip);
    file("notes.csv", trip);
    file("bad.csv", line("Kino", "48.15", "north"));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // Besides the damaged store, the table covers: a text file given as the store, the text given
    // as its own store, a tour book merged as destinations and the reverse, a store file given as
    // the text, and a bad coordinate. Usage errors follow: --within without --merge, a negative or
    // non-numeric distance, --merge on export, and --merge given twice.
    const Case cases[] = {
        {{"import", "--merge", "--set", "addressbook", "trip.csv", "Damaged.dat"}, 1,
         "Unerwartetes DatenFormat\n"},
        {{"diff", "--merge", "Damaged.dat", "trip.csv"}, 2, "Unerwartetes DatenFormat\n"},
        {{"import", "--merge", "--set", "addressbook", "trip.csv", "notes.csv"}, 1,
         "Unerwartetes DatenFormat\n"},
        {{"import", "--merge", "--set", "addressbook", "trip.csv", "trip.csv"}, 1,
         "A sharing violation occurred while accessing trip.csv.\n"},
        {{"import", "--merge", "--set", "addressbook", "trip.csv", "Tour.dat"}, 1,
         "Tour.dat holds a tour book; merge into it with --set tourbook; nothing was written.\n"},
        {{"import", "--merge", "--set", "tourbook", "trip.csv", "Favorites.dat"}, 1,
         "Favorites.dat holds destinations, not a tour book; nothing was written.\n"},
        {{"import", "--merge", "--set", "addressbook", "Tour.dat", "Favorites.dat"}, 1,
         "Tour.dat is a store file, not a text file; nothing was written.\n"},
        {{"import", "--merge", "--set", "addressbook", "bad.csv", "Favorites.dat"}, 1,
         "Line 1: \"north\" is not a coordinate; nothing was written.\n"},
        {{"import", "--within", "10", "--set", "addressbook", "trip.csv", "Favorites.dat"}, 2, ""},
        {{"diff", "--merge", "--within", "-1", "Favorites.dat", "trip.csv"}, 2, ""},
        {{"diff", "--merge", "--within", "ten", "Favorites.dat", "trip.csv"}, 2, ""},
        {{"export", "--merge", "Favorites.dat", "out.csv"}, 2, ""},
        {{"import", "--merge", "--merge", "--set", "addressbook", "trip.csv", "Favorites.dat"}, 2, ""},
    };
    for (const Case& c : cases) {
        // Labels each case by its last argument and its first two options, which tell apart the
        // cases that share a file.
        SCOPED_TRACE(c.arguments[c.arguments.size() - 1] + " " + c.arguments[1] + " " + c.arguments[2]);
        Result result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        // Usage errors have no message in the table; only their "qzconv: " prefix is checked,
        // whatever usage text follows.
        if (c.status == 2 && c.err.empty()) {
            EXPECT_EQ(result.err.rfind("qzconv: ", 0), 0u) << result.err;  // a usage error
        } else {
            EXPECT_EQ(result.err, c.err);
        }
        // A refused merge prints no report line, not even for the records read before the refusal.
        EXPECT_EQ(result.out, "");
    }
    // All five files keep their bytes, trip.csv included, although it was also named as its own
    // store.
    EXPECT_EQ(file("Favorites.dat"), favorites);
    EXPECT_EQ(file("Tour.dat"), tourBook);
    EXPECT_EQ(file("Damaged.dat"), damaged);
    EXPECT_EQ(file("notes.csv"), trip);
    EXPECT_EQ(file("trip.csv"), trip);
}

// GPX waypoints name their lat and lon, but a store does not say which coordinate is the latitude.
// Favorites.dat has all coordinates below 90, so diff refuses with status 2 and names the --order
// that would store "zuhause" with coordinate1 48.137154. With --order lat-lon, the lat attribute
// becomes coordinate1 and the diff runs.
TEST_F(QzconvMerge, GpxTakesItsOrderFromTheOptionOrTheStore)
{
    file("trip.gpx", "<?xml version=\"1.0\"?>\n"
                     "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"t\">\n"
                     "<wpt lat=\"48.137154\" lon=\"11.576124\"><name>zuhause</name></wpt>\n"
                     "<wpt lat=\"-33.9\" lon=\"151.2\"><name>Sydney</name></wpt>\n"
                     "</gpx>\n");
    file("Favorites.dat", favorites);
    Result result = run({"diff", "--merge", "Favorites.dat", "trip.gpx"});
    EXPECT_EQ(result.status, 2);
    // rfind at position 0 can only match at the start, so this checks a prefix of the message.
    EXPECT_EQ(result.err.rfind("Say which coordinate is the latitude: --order lat-lon stores "
                               "\"zuhause\" as coordinate1 48.137154",
                               0),
              0u)
        << result.err;
    result = run({"diff", "--merge", "--order", "lat-lon", "Favorites.dat", "trip.gpx"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "= 1 \"zuhause\": already there as 1 \"Zuhause\", 0 m apart\n"
                          "+ 2 \"Sydney\" (-33.900000, 151.200000)\n"
                          "Added 1, already there 1.\n");

    // A store whose second coordinate goes beyond 90 degrees holds the
    // longitude there: the GPX is read in that order without --order.
    file("Pacific.dat", StoreBuilder()
                            .head(1)
                            .destination({.name = u"Sydney", .latitude = -33.9, .longitude = 151.2})
                            .bytes());
    // Pacific.dat holds 151.2 in its second coordinate, beyond 90, and that settles the order. The
    // import therefore needs no --order, and Sydney matches record 1 at 0 m.
    result = run({"import", "--merge", "--set", "addressbook", "trip.gpx", "Pacific.dat"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "+ 1 \"zuhause\" (48.137154, 11.576124)\n"
                          "= 2 \"Sydney\": already there as 1 \"Sydney\", 0 m apart\n"
                          "Added 1, already there 1.\n");
}

// A tour book merges whole tours. The first text tour matches the stored one, stops and all, and
// is left out. The second "Ausflug" has the same name and first stop but one stop fewer, and it is
// added whole, as is "Neu".
TEST_F(QzconvMerge, TourBooksGetTheToursTheyLackWhole)
{
    file("Tours.dat", StoreBuilder()
                          .head(1)
                          .tourHeader(u"Ausflug", 2)
                          .tourStop({.name = u"Start", .latitude = 48.0, .longitude = 11.0})
                          .tourStop({.name = u"Ziel", .latitude = 48.5, .longitude = 11.5})
                          .bytes());
    // A tour line is its quoted name alone, and the stop lines after it belong to that tour until
    // the next tour line.
    file("tours.csv", "\"ausflug\"\r\n" + line("Start", "48", "11") + line("Ziel", "48.5", "11.5") +
                          "\"Ausflug\"\r\n" + line("Start", "48", "11") + "\"Neu\"\r\n" +
                          line("Ort", "49", "12"));
    Result result = run({"import", "--merge", "--set", "tourbook", "tours.csv", "Tours.dat"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "= tour \"ausflug\" (2 stops): already there as tour 1 \"Ausflug\", stops up "
                          "to 0 m apart\n"
                          "+ tour \"Ausflug\" (1 stop)\n"
                          "+ tour \"Neu\" (1 stop)\n"
                          "Added 2, already there 1.\n");
    // The matched tour keeps its stored name, "Ausflug", and the two added tours follow it in the
    // text's order.
    EXPECT_EQ(exported("Tours.dat"), "\"Ausflug\"\r\n" + line("Start", "48.000000", "11.000000") +
                                         line("Ziel", "48.500000", "11.500000") + "\"Ausflug\"\r\n" +
                                         line("Start", "48.000000", "11.000000") + "\"Neu\"\r\n" +
                                         line("Ort", "49.000000", "12.000000"));
}

}  // namespace
}  // namespace qz
