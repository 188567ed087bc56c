// qzconv's refusals through every door: each slip of the command line is
// refused the same way for a text file and a GPX file, whether the input is
// named, standard input ("-" or /dev/stdin), a FIFO or a process
// substitution, by import, check, diff and import --diff alike.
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

using Result = test::ProgramRun;
using test::shellQuoted;

const std::string storeBytes =
    StoreBuilder().head(1).destination({.name = u"Home", .component1 = u"Street", .latitude = 48.5,
                                        .longitude = 11.5}).bytes();
const std::string textWithRecords =
    "\"Home\"\t\"Street\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.5\t11.5\t\"\"\t\"\"\r\n";
const std::string gpxHead = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
                            "xmlns:qz=\"urn:qz7100convert:gpx:1\" version=\"1.1\">";
const std::string gpxWithRecords =
    gpxHead + "<wpt lat=\"48.5\" lon=\"11.5\"><name>Home</name><extensions>"
              "<qz:component1>Street</qz:component1></extensions></wpt></gpx>";

// How the input reaches qzconv: `@` in the arguments stands for it.
enum class Door { name, dash, devStdin, fifo, substitution };

class QzconvDoors : public test::QzconvFolder {
protected:
    // Runs qzconv with `input` (a file in the folder) coming through `door`.
    Result run(std::vector<std::string> arguments, const std::string& input, Door door)
    {
        std::string operand;
        std::string before, after;
        switch (door) {
        case Door::name:
            operand = input;
            break;
        case Door::dash:
            operand = "-";
            after = " < " + shellQuoted(input);
            break;
        case Door::devStdin:
            operand = "/dev/stdin";
            after = " < " + shellQuoted(input);
            break;
        case Door::fifo:
            std::filesystem::remove(folder / "fifo");
            EXPECT_EQ(std::system(("mkfifo " + shellQuoted((folder / "fifo").string())).c_str()), 0);
            operand = "fifo";
            // The writer is let go should qzconv not read the FIFO.
            before = "cat " + shellQuoted(input) + " > fifo & writer=$!; ";
            after = "; status=$?; kill $writer 2>/dev/null; wait $writer 2>/dev/null; exit $status";
            break;
        case Door::substitution:
            operand = "<(cat " + shellQuoted(input) + ")";
            break;
        }
        std::string line = shellQuoted(QZCONV_PATH);
        for (const std::string& argument : arguments)
            line += ' ' + (argument == "@" ? operand : shellQuoted(argument));
        return shell(before + line + after);
    }
};

constexpr Door doors[] = {Door::name, Door::dash, Door::devStdin, Door::fifo, Door::substitution};

// The input's name in a message, as each door gives it.
bool namedAsGiven(const std::string& err, Door door, const std::string& file, const std::string& rest)
{
    std::string name = door == Door::name       ? file
                       : door == Door::dash     ? "standard input"
                       : door == Door::devStdin ? "/dev/stdin"
                       : door == Door::fifo     ? "fifo"
                                                : "";
    if (door == Door::substitution)
        return err.starts_with("/dev/fd/") && err.ends_with(rest);
    return err == name + rest;
}

struct Format {
    std::string name;
    std::vector<std::string> options;  // what the format needs to be read
    std::string records;               // an input with a record
    std::string empty;                 // an input without records
    std::string misfit;                // an option that does not apply to it
};

const Format formats[] = {
    {"text", {}, textWithRecords, "\r\n\n", "--order=lat-lon"},
    {"GPX", {"--order", "lat-lon"}, gpxWithRecords, gpxHead + "<metadata/></gpx>", "--numbers=point"},
};

// The four commands that read an input, with `@` for it; the store file
// is Store.dat, which they may not change when they refuse.
std::vector<std::vector<std::string>> readingCommands(const std::vector<std::string>& options,
                                                      const std::string& target = "Store.dat")
{
    auto with = [&](std::vector<std::string> start, std::vector<std::string> end) {
        start.insert(start.end(), options.begin(), options.end());
        start.insert(start.end(), end.begin(), end.end());
        return start;
    };
    return {with({"import", "--set", "addressbook"}, {"@", target}),
            with({"import", "--set", "addressbook", "--diff"}, {"@", target}),
            with({"check", "--set", "addressbook"}, {"@"}),
            with({"diff"}, {"Store.dat", "@"})};
}

// The status each command gives for a refusal: diff's trouble is 2.
int refusedStatus(const std::vector<std::string>& command)
{
    return command[0] == "diff" ? 2 : 1;
}

TEST_F(QzconvDoors, EveryRefusalThroughEveryDoorForTextAndGpx)
{
    for (const Format& format : formats) {
        for (Door door : doors) {
            for (const auto& command : readingCommands(format.options)) {
                std::string line;
                for (const std::string& word : command)
                    line += " " + word;
                SCOPED_TRACE(format.name + " door " + std::to_string(static_cast<int>(door)) + ":" + line);
                // A store file in the input's place.
                file("Store.dat", storeBytes);
                file("input", storeBytes);
                Result result = run(command, "input", door);
                EXPECT_EQ(result.status, refusedStatus(command));
                EXPECT_TRUE(namedAsGiven(result.err, door, "input",
                                         " is a store file, not a text file; nothing was written.\n"))
                    << result.err;
                EXPECT_EQ(file("Store.dat"), storeBytes);

                // An input without records.
                file("input", format.empty);
                result = run(command, "input", door);
                EXPECT_EQ(result.status, refusedStatus(command));
                EXPECT_TRUE(namedAsGiven(result.err, door, "input",
                                         " holds no records; the store file was left as it was "
                                         "(--allow-empty empties it).\n"))
                    << result.err;
                EXPECT_EQ(file("Store.dat"), storeBytes);

                // An option that does not apply to the format.
                std::vector<std::string> misfit = command;
                misfit.insert(misfit.begin() + 1, format.misfit);
                file("input", format.records);
                result = run(misfit, "input", door);
                EXPECT_EQ(result.status, 2);
                EXPECT_TRUE(result.err.starts_with("qzconv: --")) << result.err;
                EXPECT_NE(result.err.find(" applies to "), std::string::npos) << result.err;
                EXPECT_EQ(file("Store.dat"), storeBytes);
            }
            // A target that is not a store file.
            for (const auto& command : readingCommands(format.options, "notes.txt")) {
                if (command[0] != "import")
                    continue;
                file("notes.txt", "my notes\n");
                file("input", format.records);
                Result result = run(command, "input", door);
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.err,
                          "notes.txt is not a store file; nothing was written (--force replaces it).\n");
                EXPECT_EQ(file("notes.txt"), "my notes\n");
            }
        }
    }
}

TEST_F(QzconvDoors, WhatIsAllowedAgreesAcrossTheCommands)
{
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        // --allow-empty: the import empties the store, check counts nothing,
        // diff reports the record removed.
        file("input", format.empty);
        file("Store.dat", storeBytes);
        std::vector<std::string> check = {"check", "--set", "addressbook", "--allow-empty", "@"};
        Result checked = run(check, "input", Door::name);
        EXPECT_EQ(checked.status, 0) << checked.err;
        EXPECT_TRUE(checked.out.starts_with("0 records; read as ")) << checked.out;
        Result diffed = run({"diff", "--allow-empty", "Store.dat", "@"}, "input", Door::name);
        EXPECT_EQ(diffed.status, 1) << diffed.err;
        EXPECT_EQ(diffed.out, "- 1 \"Home\"\nUnchanged 0, changed 0, new 0, removed 1.\n");
        Result imported = run({"import", "--set", "addressbook", "--allow-empty", "@", "Store.dat"},
                              "input", Door::dash);
        EXPECT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(file("Store.dat"), StoreBuilder().head(0).bytes());

        // --force: a target that is not a store file is replaced.
        file("notes.txt", "my notes\n");
        file("input", format.records);
        std::vector<std::string> force = {"import", "--set", "addressbook", "--force"};
        force.insert(force.end(), format.options.begin(), format.options.end());
        force.insert(force.end(), {"@", "notes.txt"});
        Result forced = run(force, "input", Door::fifo);
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(file("notes.txt"), storeBytes);

        // diff and import --diff take either format and report alike.
        std::vector<std::string> diff = {"diff"};
        diff.insert(diff.end(), format.options.begin(), format.options.end());
        diff.insert(diff.end(), {"Store.dat", "@"});
        file("Store.dat", StoreBuilder().head(0).bytes());
        Result report = run(diff, "input", Door::substitution);
        EXPECT_EQ(report.status, 1) << report.err;
        EXPECT_EQ(report.out, "+ 1 \"Home\" (48.500000, 11.500000)\n"
                              "Unchanged 0, changed 0, new 1, removed 0.\n");
    }
}

TEST_F(QzconvDoors, XmlIsNeverReadAsText)
{
    const std::string comment = "<!-- exported -->\n" + gpxWithRecords;
    std::string utf16 = "\xFF\xFE";
    for (char c : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + gpxWithRecords)
        if (c)
            utf16 += std::string(1, c) + '\0';
    const std::pair<std::string, std::string> gpx[] = {
        {"comment first", comment},
        {"blank lines first", "\n\n  " + gpxWithRecords},
        {"UTF-8 mark", "\xEF\xBB\xBF" + gpxWithRecords},
        {"UTF-16 with its mark", utf16},
    };
    for (const auto& [what, bytes] : gpx) {
        for (Door door : {Door::name, Door::dash, Door::fifo}) {
            SCOPED_TRACE(what + " door " + std::to_string(static_cast<int>(door)));
            file("places.txt", bytes);
            Result checked = run({"check", "--set", "tourbook", "--order", "lat-lon", "@"},
                                 "places.txt", door);
            EXPECT_EQ(checked.status, 0) << checked.err;
            EXPECT_EQ(checked.out, "1 tour, 1 stop; read as GPX 1.1, coordinate1 the latitude\n");
        }
    }
    // XML that is not GPX is refused as such, also as a tour book.
    file("Store.dat", storeBytes);
    // (KML is a format of its own: an SVG picture is XML of no format here.)
    file("map.txt", "<?xml version=\"1.0\"?>\n<svg><g/></svg>\n");
    for (Door door : {Door::name, Door::dash}) {
        Result refused = run({"import", "--set", "tourbook", "--order", "lat-lon", "@", "Store.dat"},
                             "map.txt", door);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(namedAsGiven(refused.err, door, "map.txt",
                                 " is not a GPX 1.0 or 1.1 file; nothing was written.\n"))
            << refused.err;
        EXPECT_EQ(file("Store.dat"), storeBytes);
    }
    // --format overrides the name and the bytes.
    file("named.gpx", textWithRecords);
    Result text = run({"check", "--set", "addressbook", "--format", "text", "@"}, "named.gpx", Door::name);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "1 record; read as ISO 8859-1, separated by tabs\n");
}

TEST_F(QzconvDoors, AnEmptyStoreIsNotExportedOverRecords)
{
    const std::string emptyStore = StoreBuilder().head(0).bytes();
    file("Empty.dat", emptyStore);
    file("Zero.dat", "");
    for (const std::string store : {"Empty.dat", "Zero.dat"}) {
        SCOPED_TRACE(store);
        file("AddressBook.csv", textWithRecords);
        Result refused = run({"export", store, "AddressBook.csv"}, "", Door::name);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, store + " holds no records; AddressBook.csv was left as it was "
                                       "(--allow-empty empties it).\n");
        EXPECT_EQ(file("AddressBook.csv"), textWithRecords);
        file("places.gpx", gpxWithRecords);
        refused = run({"export", "--order", "lat-lon", store, "places.gpx"}, "", Door::name);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(file("places.gpx"), gpxWithRecords);

        Result allowed = run({"export", "--allow-empty", store, "AddressBook.csv"}, "", Door::name);
        EXPECT_EQ(allowed.status, 0) << allowed.err;
        EXPECT_EQ(file("AddressBook.csv"), "");
        // A text without records is no loss.
        file("Blank.csv", "\r\n");
        EXPECT_EQ(run({"export", store, "Blank.csv"}, "", Door::name).status, 0);
    }
}

// The export opens its target once, before the store file: a refusal leaves
// no file where there was none, and a store file given as the target as it
// was, for every format.
TEST_F(QzconvDoors, ARefusedExportLeavesNoFileOfItsOwn)
{
    const std::string store = StoreBuilder().head(0).bytes();
    file("Store.dat", store);
    file("None.dat", textWithRecords);
    const std::vector<std::string> formats[] = {
        {}, {"--format", "gpx", "--order", "lat-lon"}, {"--format", "kml", "--order", "lat-lon"},
        {"--format", "geojson", "--order", "lat-lon"}, {"--format", "kmz", "--order", "lat-lon"}};
    for (const auto& format : formats) {
        for (const std::string input : {"Missing.dat", "None.dat"}) {
            SCOPED_TRACE((format.empty() ? "text" : format[1]) + " from " + input);
            std::vector<std::string> arguments{"export"};
            arguments.insert(arguments.end(), format.begin(), format.end());
            arguments.insert(arguments.end(), {input, "new.out"});
            Result refused = run(arguments, "", Door::name);
            EXPECT_EQ(refused.status, 1) << refused.err;
            EXPECT_FALSE(exists("new.out"));
        }
        std::vector<std::string> arguments{"export"};
        arguments.insert(arguments.end(), format.begin(), format.end());
        arguments.insert(arguments.end(), {"Store.dat", "Store.dat"});
        Result swapped = run(arguments, "", Door::name);
        EXPECT_EQ(swapped.status, 1);
        EXPECT_NE(swapped.err.find("Store.dat is a store file"), std::string::npos) << swapped.err;
        EXPECT_EQ(file("Store.dat"), store);
    }
}

TEST_F(QzconvDoors, TheDiffReportEscapesBackslashAndQuote)
{
    file("Store.dat", StoreBuilder().head(1).destination({.name = u"x\" -> \"y", .component1 = u"a\\b",
                                                          .latitude = 1, .longitude = 2}).bytes());
    file("input", "\"x\"\" -> \"\"y\"\t\"a\\c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n");
    Result report = run({"diff", "Store.dat", "@"}, "input", Door::name);
    EXPECT_EQ(report.status, 1) << report.err;
    EXPECT_EQ(report.out, "~ 1 \"x\\\" -> \\\"y\": component1 \"a\\\\b\" -> \"a\\\\c\"\n"
                          "Unchanged 0, changed 1, new 0, removed 0.\n");
}

}  // namespace
}  // namespace qz
