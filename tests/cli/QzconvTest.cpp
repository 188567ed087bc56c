// qzconv run as a program: its exit status, standard error and files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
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
using Outcome = test::ProgramRun;

// The shell's own qzconv tests: a command line as a person types it.
class Qzconv : public test::QzconvFolder {};

// A tour book of one tour whose single stop has a negative longitude, so the exports show how the
// sign and the decimal separator are written.
const std::string store = StoreBuilder()
                              .head(2)
                              .tourHeader(u"Tour", 1)
                              .tourStop({.name = u"Stop", .latitude = 46.5, .longitude = -8.25})
                              .bytes();
// A store file that an import may replace.
const std::string oldStore = StoreBuilder().head(1).tourHeader(u"Old", 0).bytes();
// What the default export writes for store: the tour line is the quoted name alone, and the stop
// has ten tab-separated fields with six-decimal coordinates and a decimal comma. pointText is the
// same with decimal points.
const std::string commaText =
    "\"Tour\"\r\n\"Stop\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t46,500000\t-8,250000\t\"\"\t\"\"\r\n";
const std::string pointText =
    "\"Tour\"\r\n\"Stop\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t46.500000\t-8.250000\t\"\"\t\"\"\r\n";

// A tour book whose stop has a first component, and its text: they export
// and import into each other.
const std::string tourBook =
    StoreBuilder()
        .head(1)
        .tourHeader(u"Tour", 1)
        .tourStop({.name = u"Stop", .component1 = u"c", .latitude = 46.5, .longitude = -8.25})
        .bytes();
// tourBook exported with points: the stop's component1 "c" is its second field.
const std::string tourBookText =
    "\"Tour\"\r\n\"Stop\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t46.500000\t-8.250000\t\"\"\t\"\"\r\n";

// On success the export prints nothing. It writes decimal commas unless --numbers point is given,
// and it takes the option as two words or with '=', before or between the file names.
TEST_F(Qzconv, ExportsSilentlyWithCommaByDefault)
{
    file("in.dat", store);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"export", "in.dat", "out.csv"}, commaText},
        {{"export", "--numbers", "point", "in.dat", "out.csv"}, pointText},
        {{"export", "in.dat", "--numbers=comma", "out.csv"}, commaText},
    };
    for (const auto& [arguments, text] : cases) {
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(file("out.csv"), text);
    }
}

// A failing export prints one line on standard error and ends with status 1. A missing store or a
// rejected head leaves an existing text file as it was. A fault further in leaves the new text
// file with the lines written before it ("T" or "Tour").
TEST_F(Qzconv, EveryMessageIsOneLineOnStandardErrorAndTheStatusIsOne)
{
    // A tour header followed by integers the reader does not accept as a record; its message names
    // the values it found.
    file("bad.dat", StoreBuilder().head(1).tourHeader(u"T", 0).integer(4299).integer(3)
                        .integer(1).integer(6).integer(0).bytes());
    // A version text and one integer, which the reader rejects with a format error.
    file("head.dat", StoreBuilder().string(u"V001.001").integer(0).bytes());
    // store without its last byte: the export writes the tour line, then fails on the stop.
    file("cut.dat", store.substr(0, store.size() - 1));
    file("old.csv", "edited\r\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        std::string text;  // the text file afterwards
    };
    const Case cases[] = {
        {{"export", "missing.dat", "old.csv"}, "missing.dat was not found.\n", "edited\r\n"},
        {{"export", "head.dat", "old.csv"}, "Unerwartetes DatenFormat\n", "edited\r\n"},
        {{"export", "bad.dat", "out.csv"}, "Unerwarteter DatenTyp 6,0\n", "\"T\"\r\n"},
        {{"export", "cut.dat", "out.csv"}, "Unerwartetes DatenFormat\n", "\"Tour\"\r\n"},
        {{"export", "M\xC3\xBC" "nchen.dat", "old.csv"}, "M\xC3\xBC" "nchen.dat was not found.\n",
         "edited\r\n"},
        // A control character is shown as \xHH: a line end, an escape sequence.
        {{"export", "line\nbreak.dat", "old.csv"}, "line\\x0Abreak.dat was not found.\n", "edited\r\n"},
        {{"export", "red\x1B[31m\xC2\x9B.dat", "old.csv"}, "red\\x1B[31m\\x9B.dat was not found.\n",
         "edited\r\n"},
        {{"export", "raw\x9B\x7F.dat", "old.csv"}, "raw\\x9B\\x7F.dat was not found.\n", "edited\r\n"},
        // A name that is not UTF-8 is shown with its own bytes.
        {{"export", "m\xE4nner\xFF.dat", "old.csv"}, "m\xE4nner\xFF.dat was not found.\n",
         "edited\r\n"},
    };
    // The text file of each case is arguments[2], so the last check reads what the failed export
    // left there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(file(c.arguments[2]), c.text);
    }
    // The store's head is read before the text file is opened. head.dat fails on its head before
    // the missing folder is noticed. bad.dat gets past its head, so the failed open of the text
    // file is reported instead.
    for (const char* store : {"head.dat", "bad.dat"}) {
        Outcome result = run({"export", store, "no folder/out.csv"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, store == std::string("bad.dat")
                                  ? "Can't open File: The folder of no folder/out.csv does not exist.\n"
                                  : "Unerwartetes DatenFormat\n");
    }
}

// /dev/full can be opened but fails every write for lack of space. The export reports this with
// status 1 and "Disk full while accessing" followed by the path. Where the device is absent, the
// test is skipped.
TEST_F(Qzconv, AFailureThatEndsTheExportIsReportedWithTheDialogsText)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here to fill";
    file("in.dat", store);
    Outcome result = run({"export", "in.dat", "/dev/full"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Disk full while accessing /dev/full.\n");
}

// Each malformed command line ends with status 2, a message starting "qzconv: " that includes the
// export's synopsis, nothing on standard output, and no out.csv. The cases include an unknown
// command, missing or extra files, an unknown number style, and options export does not take.
// Import is tried without --set, with an unknown --set, and with "-" for both files. "-" as the
// export's store is also refused; the pipe tests use /dev/stdin for that.
TEST_F(Qzconv, UsageErrorsGiveStatusTwoAndTheUsage)
{
    file("in.dat", store);
    const std::vector<std::string> cases[] = {
        {},
        {"convert", "in.dat", "out.csv"},
        {"export"},
        {"export", "in.dat"},
        {"export", "in.dat", "out.csv", "more.csv"},
        {"export", "--numbers", "dot", "in.dat", "out.csv"},
        {"export", "in.dat", "out.csv", "--numbers"},
        {"export", "--set", "tourbook", "in.dat", "out.csv"},
        {"export", "--verbose", "in.dat", "out.csv"},
        {"import", "in.csv", "out.dat"},
        {"import", "--set", "favourites", "in.csv", "out.dat"},
        {"import", "--set", "tourbook", "-", "-"},
        {"export", "-", "out.csv"},
        // --help and --version stand alone.
        {"--help", "extra"},
        {"--version", "in.dat"},
        {"export", "--help", "in.dat", "out.csv"},
        {"help", "export"},
        // --force and --allow-empty are the import's.
        {"export", "--force", "in.dat", "out.csv"},
        {"diff", "--force", "in.dat", "in.csv"},
        {"import", "--set", "tourbook", "--force", "--force", "in.csv", "out.dat"},
        {"import", "--set", "tourbook", "--force=yes", "in.csv", "out.dat"},
    };
    for (const auto& arguments : cases) {
        // An empty argument list has no back(), so it is labelled "(none)".
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.back());
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("qzconv: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("qzconv export [--numbers point|comma] [--encoding auto|latin1|utf-8] STORE_FILE TEXT_FILE"),
                  std::string::npos);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.csv"));
    }
}

// --help, alone or after a command, prints the synopses of export, import and check with their
// options on standard output, and ends with status 0.
TEST_F(Qzconv, HelpDocumentsEveryCommand)
{
    for (const auto& arguments : {std::vector<std::string>{"--help"}, {"export", "--help"}}) {
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("qzconv export [--numbers point|comma] [--encoding auto|latin1|utf-8] STORE_FILE TEXT_FILE"),
                  std::string::npos);
        EXPECT_NE(result.out.find("qzconv import --set addressbook|lastdestinations|tourbook "
                                  "[--numbers point|comma] [--encoding SET] [--force] [--allow-empty] "
                                  "TEXT_FILE STORE_FILE"),
                  std::string::npos);
        EXPECT_NE(result.out.find("qzconv check --set addressbook|lastdestinations|tourbook "
                                  "[--numbers point|comma] [--encoding SET] [--allow-empty] TEXT_FILE"),
                  std::string::npos);
    }
}

// What only prints (check, --help, --version) fails when its output does
// not arrive: a full disk, a closed standard output.
TEST_F(Qzconv, OutputThatCannotBeWrittenIsAFailure)
{
    file("in.csv", commaText);
    // check of a text that it accepts, so writing its one summary line is the only thing left to
    // fail.
    const std::string check = command({"check", "--set", "tourbook", "in.csv"});
    // Standard output goes either to /dev/full, where every write fails, or is closed with >&-, so
    // nothing can be written at all.
    for (const std::string& commandLine :
         {check + " >/dev/full", check + " >&-", command({"--help"}) + " >/dev/full",
          command({"--help"}) + " >&-", command({"--version"}) + " >/dev/full",
          command({"export", "--version"}) + " >&-"}) {
        SCOPED_TRACE(commandLine);
        // Standard error joins the collected output, and echo appends the status after a blank.
        // The last three characters are therefore " 1\n" for status 1, and the error message sits
        // before them.
        Outcome result = shell("{ " + commandLine + "; } 2>&1; echo \" $?\"");
        EXPECT_EQ(result.out.substr(result.out.size() - 3), " 1\n");
        EXPECT_NE(result.out.find("standard output"), std::string::npos) << result.out;
    }
}

// "--" ends the options, so "-in.dat" and "-out.csv" are file names. An absolute path with a blank
// and a non-ASCII file name is used as it is.
TEST_F(Qzconv, PathsAreUsedAsGiven)
{
    file("-in.dat", store);
    Outcome result = run({"export", "--", "-in.dat", "-out.csv"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(file("-out.csv"), commaText);

    std::filesystem::create_directory(folder / "sub dir");
    result = run({"export", "--numbers", "point", "--", "-in.dat", (folder / "sub dir/\xC3\xA4.csv").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(file("sub dir/\xC3\xA4.csv"), pointText);
}

// The same text goes into a tour book or a set of destinations, as --set says. comma.csv's first
// line is "Tour" padded to ten empty fields. The tour book reads it as a tour line. The address
// book and last destinations read it as a destination named Tour without coordinates, and both
// give the same bytes.
TEST_F(Qzconv, ImportsIntoTheStoreKindOfTheDataSet)
{
    // The stop of comma.csv: component1 "c" and coordinates with decimal commas, which the import
    // reads by default.
    const std::string stopLine = "\"Stop\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t46,500000\t-8,250000\t\"\"\t\"\"\r\n";
    // The tour header padded to ten fields, as a spreadsheet saves it: in an
    // address book a destination of that name.
    file("comma.csv", "\"Tour\"\t\t\t\t\t\t\t\t\t\r\n" + stopLine);
    // The same records with decimal points and short coordinates; this text is imported with
    // --numbers point.
    file("point.csv", "\"Tour\"\r\n\"Stop\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t46.5\t-8.25\t\"\"\t\"\"\r\n");
    const test::Destination stop{.name = u"Stop", .component1 = u"c", .latitude = 46.5, .longitude = -8.25};
    const std::string tourBook = StoreBuilder().head(1).tourHeader(u"Tour", 1).tourStop(stop).bytes();
    const std::string addressFile =
        StoreBuilder().head(2).destination({.name = u"Tour"}).destination(stop).bytes();
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"import", "--set", "tourbook", "comma.csv", "out.dat"}, tourBook},
        {{"import", "--numbers", "point", "--set=tourbook", "point.csv", "out.dat"}, tourBook},
        {{"import", "--set", "addressbook", "comma.csv", "out.dat"}, addressFile},
        {{"import", "comma.csv", "--set", "lastdestinations", "out.dat"}, addressFile},
    };
    for (const auto& [arguments, bytes] : cases) {
        SCOPED_TRACE(arguments[2]);
        // Each case overwrites oldStore, so the comparison shows the import's bytes with nothing
        // left of the old store.
        file("out.dat", oldStore);
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0);
        // In an address book the padded header is a destination without
        // coordinates: they read as 0, and the import says so.
        EXPECT_EQ(result.err, bytes == addressFile ? "Warning: 1 record has an empty coordinate, "
                                                     "which reads as 0 (line 1).\n"
                                                   : "");
        EXPECT_EQ(result.out, "");
        // Compared as hex so that a failure shows where the bytes differ.
        EXPECT_EQ(test::toHex(file("out.dat")), test::toHex(bytes));
        // After each import, no file with the extension .tmp is left in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
}

// Each refused import keeps out.dat byte for byte and prints one line. The causes are a missing
// text, a text over 255 characters, a store in a missing folder, and paths of 5,025 characters for
// the store or the text.
TEST_F(Qzconv, AFailedImportLeavesTheStoreFileAndSaysWhy)
{
    file("out.dat", oldStore);
    file("long.csv", "\"Tour\"\n\"" + std::string(256, 'x') + "\"\n");
    file("in.csv", "\"n\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n");
    std::string longPath;  // 25 folders of 200 characters: 5,025 characters
    // 25 levels of 200 equal letters plus a slash each: 25 × 201 = 5,025 characters.
    for (int i = 0; i < 25; ++i)
        longPath += std::string(200, static_cast<char>('a' + i)) + "/";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"import", "--set", "tourbook", "missing.csv", "out.dat"}, "missing.csv was not found.\n"},
        {{"import", "--set", "tourbook", "long.csv", "out.dat"},
         "Line 2: a text is longer than 255 characters; nothing was written.\n"},
        {{"import", "--set", "addressbook", "in.csv", "no folder/out.dat"},
         "Can't open File: The folder of no folder/out.dat does not exist.\n"},
        // A path far beyond what the system takes keeps its whole self and
        // its cause.
        {{"import", "--set", "addressbook", "in.csv", longPath + "out.dat"},
         "Can't open File: The folder of " + longPath + "out.dat does not exist.\n"},
        {{"import", "--set", "addressbook", longPath + "in.csv", "out.dat"},
         longPath + "in.csv contains an invalid path.\n"},
    };
    for (const auto& c : cases) {
        // Only the first 60 characters of the text argument label a case, since the long paths
        // would flood the trace.
        SCOPED_TRACE(c.arguments[3].substr(0, 60));
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(file("out.dat"), oldStore);
    }
}

// What would destroy a file by mistake is refused, status 1, and nothing
// is written: swapped files, a target that is not a store file, a text
// without records (an empty pipe, a pipeline whose first command failed).
TEST_F(Qzconv, RefusesWhatWouldDestroyAFileByMistake)
{
    // One destination with decimal commas, the default for --numbers, so its import gives
    // homeStore: Home, Street, 1.5 and 2.5.
    const std::string edited = "\"Home\"\t\"Street\"\t\"\"\t\"\"\t\"\"\t\"\"\t1,5\t2,5\t\"\"\t\"\"\r\n";
    const std::string homeStore =
        StoreBuilder().head(1).destination({.name = u"Home", .component1 = u"Street", .latitude = 1.5,
                                            .longitude = 2.5}).bytes();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        std::string store;  // Store.dat afterwards
        std::string text;   // Text.csv afterwards
    };
    const std::string set[] = {"--set", "addressbook"};
    // Puts "import --set addressbook" before the given arguments, which are taken by value and
    // appended.
    auto import = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments{"import", set[0], set[1]};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // The refused cases are swapped names, a store file as check's text, an export onto its own
    // store file, and a text file as the import target. Empty.dat (zero bytes) and the missing
    // New.dat count as empty stores, so the import writes homeStore into them and Store.dat stays
    // oldStore.
    const Case cases[] = {
        {import({"Store.dat", "Text.csv"}), 1,
         "Store.dat is a store file, not a text file; nothing was written.\n", oldStore, edited},
        {import({"--force", "Store.dat", "Text.csv"}), 1,
         "Store.dat is a store file, not a text file; nothing was written.\n", oldStore, edited},
        {{"check", "--set", "tourbook", "Store.dat"}, 1,
         "Store.dat is a store file, not a text file; nothing was written.\n", oldStore, edited},
        {{"export", "Store.dat", "Store.dat"}, 1,
         "Store.dat is a store file, not a text file; nothing was written.\n", oldStore, edited},
        {{"export", "Store.dat", "Text.csv"}, 0, "", oldStore, "\"Old\"\r\n"},
        {import({"Text.csv", "Blank.csv"}), 1,
         "Blank.csv is not a store file; nothing was written (--force replaces it).\n", oldStore, edited},
        {import({"Text.csv", "Store.dat"}), 0, "", homeStore, edited},
        {import({"Text.csv", "Empty.dat"}), 0, "", oldStore, edited},
        {import({"Text.csv", "New.dat"}), 0, "", oldStore, edited},
        {import({"Blank.csv", "Store.dat"}), 1,
         "Blank.csv holds no records; the store file was left as it was (--allow-empty empties it).\n",
         oldStore, edited},
        {import({"--allow-empty", "Blank.csv", "Store.dat"}), 0, "", StoreBuilder().head(0).bytes(),
         edited},
    };
    // Each case starts from the same files, with New.dat removed, so no case sees what an earlier
    // one wrote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 2] + " " + c.arguments.back());
        file("Store.dat", oldStore);
        file("Text.csv", edited);
        file("Blank.csv", "\r\n\n");
        file("Empty.dat", "");
        std::filesystem::remove(folder / "New.dat");
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(test::toHex(file("Store.dat")), test::toHex(c.store));
        EXPECT_EQ(file("Text.csv"), c.text);
        // The two empty targets must hold the import afterwards, while the Store.dat check above
        // shows it was untouched.
        if (c.arguments.back() == "Empty.dat" || c.arguments.back() == "New.dat") {
            EXPECT_EQ(test::toHex(file(c.arguments.back())), test::toHex(homeStore));
        }
    }
    // --force allows replacing a file that is not a store, but not writing a text without records.
    // Only with --allow-empty as well does Text.csv become a store of no records.
    file("Text.csv", edited);
    Outcome forced = run(import({"--force", "Blank.csv", "Text.csv"}));
    EXPECT_EQ(forced.status, 1) << "still no records";
    forced = run(import({"--force", "--allow-empty", "Blank.csv", "Text.csv"}));
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(test::toHex(file("Text.csv")), test::toHex(StoreBuilder().head(0).bytes()));
}

// Whether written as two words or with '=', and wherever it stands among the files, a second
// appearance of an option is a usage error whose first line names the option, and nothing is
// written.
TEST_F(Qzconv, AnOptionGivenTwiceIsAUsageErrorNamingIt)
{
    file("in.dat", store);
    file("in.csv", commaText);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"export", "--numbers", "comma", "--numbers", "point", "in.dat", "out.csv"}, "--numbers"},
        {{"export", "--numbers=point", "in.dat", "out.csv", "--numbers", "point"}, "--numbers"},
        {{"import", "--set", "tourbook", "--set=addressbook", "in.csv", "out.dat"}, "--set"},
        {{"import", "--set", "tourbook", "--numbers", "point", "in.csv", "--set", "tourbook",
          "out.dat"},
         "--set"},
    };
    for (const auto& [arguments, option] : cases) {
        SCOPED_TRACE(option);
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 2);
        // Only the first line is compared, because the usage text follows it.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                  "qzconv: option '" + option + "' is given more than once");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.csv"));
        EXPECT_FALSE(std::filesystem::exists(folder / "out.dat"));
    }
}

// --version, alone or after a command, prints this fixed text followed by QZ_VERSION, which the
// build defines.
TEST_F(Qzconv, VersionGivesTheProgramsNameAndVersion)
{
    for (const auto& arguments : {std::vector<std::string>{"--version"}, {"export", "--version"}}) {
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "qzconv (QZ7100Convert) " QZ_VERSION "\n");
    }
}

// File names are taken as bytes. Names in ISO 8859-1, and one with byte sequences UTF-8 forbids,
// are opened, created and echoed as they are.
TEST_F(Qzconv, NamesThatAreNotUtf8WorkBothWays)
{
    const std::string latin1Store = "st\xE4.dat";  // ISO 8859-1 "stä.dat"
    const std::string latin1Text = "t\xE4\xFF.csv";
    const std::string badStore = "\xED\xA0\x80\xC0\xAF.dat";  // a surrogate and an overlong '/'
    file(latin1Store, tourBook);

    Outcome result = run({"export", "--numbers=point", latin1Store, latin1Text});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(file(latin1Text), tourBookText);

    // The import back from the ISO 8859-1 text creates the store under the name that is not UTF-8
    // and writes tourBook's bytes there.
    result = run({"import", "--set", "tourbook", "--numbers=point", latin1Text, badStore});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::toHex(file(badStore)), test::toHex(tourBook));

    // The device path form of the same name.
    result = run({"export", "--numbers=point", "\\" + latin1Store, "\\out.csv"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The export with a backslash before each name wrote to out.csv in the folder.
    EXPECT_EQ(file("out.csv"), tourBookText);

    // The name in a message is the file's own bytes.
    result = run({"import", "--set", "tourbook", "n\xE4\xFF.csv", badStore});
    // A missing text with an ISO 8859-1 name is refused, the message shows the name's own bytes,
    // and the store written before keeps its bytes.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "n\xE4\xFF.csv was not found.\n");
    EXPECT_EQ(test::toHex(file(badStore)), test::toHex(tourBook));
}

// "-" is standard output as the export's text and standard input as the import's text. The cases
// pipe export into import, feed printf output, refuse a line that is too long, refuse empty input,
// and accept empty input with --allow-empty. out.dat starts each case as oldStore.
TEST_F(Qzconv, DashIsStandardOutputForTheExportAndStandardInputForTheImport)
{
    file("in.dat", tourBook);
    struct Case {
        std::string commandLine;
        int status;
        std::string out;
        std::string err;
        std::string store;  // out.dat afterwards
    };
    // Both commands use points, so the export's text imports without other options.
    const std::string exportTo = command({"export", "--numbers", "point", "in.dat", "-"});
    const std::string importFrom = command({"import", "--set", "tourbook", "--numbers", "point", "-", "out.dat"});
    // A quoted text of 256 x's, one character over the limit, used as the second line.
    const std::string longLine = "\"" + std::string(256, 'x') + "\"\r\n";
    const Case cases[] = {
        {exportTo, 0, tourBookText, "", oldStore},
        {exportTo + " | " + importFrom, 0, "", "", tourBook},
        {"printf '%s' " + shellQuoted(tourBookText) + " | " + importFrom, 0, "", "", tourBook},
        {"printf '%s' " + shellQuoted("\"Tour\"\r\n" + longLine) + " | " + importFrom, 1, "",
         "Line 2: a text is longer than 255 characters; nothing was written.\n",
         oldStore},
        {command({"export", "missing.dat", "-"}), 1, "", "missing.dat was not found.\n",
         oldStore},
        {importFrom + " </dev/null", 1, "",
         "standard input holds no records; the store file was left as it was (--allow-empty "
         "empties it).\n",
         oldStore},
        {command({"import", "--set", "tourbook", "--allow-empty", "-", "out.dat"}) + " </dev/null", 0,
         "", "", StoreBuilder().head(0).bytes()},
        // "./-" is a file of that name.
        {"cp in.dat ./-; " + command({"export", "--numbers=point", "./-", "-"}) + "; rm ./-", 0,
         tourBookText, "",
         oldStore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        file("out.dat", oldStore);
        Outcome result = shell(c.commandLine);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(test::toHex(file("out.dat")), test::toHex(c.store));
    }
    // The case that copied in.dat to "./-" removed it again, and no export to "-" left a file of
    // that name.
    EXPECT_FALSE(std::filesystem::exists(folder / "-"));
}

// A store file that gives its bytes once (a pipe, standard input, a
// process substitution, a FIFO) is read once and exported whole, also
// when a text beyond ISO 8859-1 far into it needs a second pass in UTF-8,
// onto standard output or into a file.
TEST_F(Qzconv, AStoreFileFromAPipeIsExportedWhole)
{
    // 3001 stops: 3000 plain ones, then a last one without coordinates, which export as 0.000000.
    // Only that last name is beyond ISO 8859-1. The expected text still starts with the UTF-8
    // byte-order mark, although every byte before that name reads the same in either set.
    StoreBuilder builder;
    builder.head(0);
    std::string lines = "\xEF\xBB\xBF";
    for (int i = 0; i < 3000; ++i) {
        builder.tourStop({.name = u"Stop", .latitude = 1.5, .longitude = 2.5});
        lines += "\"Stop\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1.500000\t2.500000\t\"\"\t\"\"\r\n";
    }
    builder.tourStop({.name = u"Plze\u0148"});
    lines += "\"Plze\xC5\x88\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t0.000000\t0.000000\t\"\"\t\"\"\r\n";
    file("wide.dat", builder.bytes());
    // An export with points from the given store path to the given text path.
    auto exportFrom = [&](const std::string& store, const std::string& text) {
        return command({"export", "--numbers", "point", store, text});
    };
    // The store arrives through /dev/stdin from a pipe or a redirection, as a process
    // substitution, as a FIFO fed by a background cat, or is written to /dev/stdout into a pipe.
    // The bool says whether the text lands in out.csv or on standard output.
    const std::pair<std::string, bool> cases[] = {
        {"cat wide.dat | " + exportFrom("/dev/stdin", "-"), false},
        {exportFrom("/dev/stdin", "-") + " <wide.dat", false},
        {"cat wide.dat | " + exportFrom("/dev/stdin", "out.csv"), true},
        {"bash -c " + shellQuoted(command({"export", "--numbers", "point"}) + " <(cat wide.dat) -"),
         false},
        {"rm -f fifo; mkfifo fifo; { cat wide.dat >fifo & }; " + exportFrom("fifo", "out.csv"), true},
        {"bash -c " + shellQuoted(exportFrom("wide.dat", "/dev/stdout") + " | cat"), false},
    };
    for (const auto& [commandLine, toFile] : cases) {
        SCOPED_TRACE(commandLine);
        // An earlier text is put in out.csv first, so a case that writes there must replace it.
        file("out.csv", "an earlier text file\r\n");
        Outcome result = shell(commandLine);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(toFile ? file("out.csv") : result.out, lines);
    }
}

// A text from a pipe of any kind is read once and imported whole, also when
// only its last line tells its character set (UTF-8 far into the file).
TEST_F(Qzconv, ATextFromAPipeIsImportedWhole)
{
    // 5000 ASCII lines, then a last line whose name is in UTF-8, so the character set is decided
    // only at the end.
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "\"Stop\"\t\"Street\"\t\"\"\t\"\"\t\"\"\t\"\"\t1.5\t2.5\t\"\"\t\"\"\r\n";
    text += "\"Plze\xC5\x88\"\t\"Street\"\t\"\"\t\"\"\t\"\"\t\"\"\t1.5\t2.5\t\"\"\t\"\"\r\n";
    file("in.csv", text);
    // An import from the regular file gives the bytes that every piped import must match.
    ASSERT_EQ(run({"import", "--set", "addressbook", "in.csv", "expected.dat"}).status, 0);
    const std::string expected = file("expected.dat");
    // The store holds names as 16-bit little-endian units. Finding the four letters followed by
    // the single unit 0x0148 shows that the last line's two UTF-8 bytes became one character.
    ASSERT_NE(expected.find(std::string("P\0l\0z\0e\0\x48\x01", 10)), std::string::npos) << "read as UTF-8";
    const std::string import = command({"import", "--set", "addressbook"});
    // The text arrives as "-", as /dev/stdin from a pipe or a redirection, as a process
    // substitution, or as a FIFO fed by a background cat.
    const std::string cases[] = {
        "cat in.csv | " + import + " - out.dat",
        "cat in.csv | " + import + " /dev/stdin out.dat",
        import + " /dev/stdin out.dat <in.csv",
        "bash -c " + shellQuoted(import + " <(cat in.csv) out.dat"),
        "rm -f fifo; mkfifo fifo; { cat in.csv >fifo & }; " + import + " fifo out.dat",
    };
    for (const auto& commandLine : cases) {
        SCOPED_TRACE(commandLine);
        // out.dat is removed first, so each case has to create its store file.
        std::filesystem::remove(folder / "out.dat");
        Outcome result = shell(commandLine);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(file("out.dat") == expected);
        const std::string check = shell("cat in.csv | " + command({"check", "--set", "addressbook", "-"})).out;
        // The summary names UTF-8 without a mark, decided by the last of the 5001 lines.
        EXPECT_EQ(check, "5001 records; read as UTF-8, separated by tabs\n");
    }
}

TEST_F(Qzconv, AFailureOfStandardOutputIsReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here to fill";
    file("in.dat", store);
    // 2>&1 comes before >/dev/full, so standard error goes to the collected output and only
    // standard output goes to the device.
    Outcome result = shell(command({"export", "in.dat", "-"}) + " 2>&1 >/dev/full");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Disk full while accessing standard output.\n");
}

// check reads a text as import would. It prints a one-line summary of counts, character set and
// separator, or one error line with status 1, and it creates no file.
TEST_F(Qzconv, CheckReadsAsTheImportWouldAndWritesNothing)
{
    // A stop with a decimal point in one coordinate and a comma in the other; tour.csv holds two
    // tours, the first with two stops.
    const std::string stop = "\"Stop\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t46.5\t-8,25\t\"\"\t\"\"\r\n";
    file("tour.csv", "\"Tour\"\r\n" + stop + stop + "\"Other\"\r\n");
    file("utf8.csv", "\xEF\xBB\xBF\"K\xC3\xB6ln\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\"\r\n");
    // The length 10 keeps the zero bytes, which would otherwise end the literal. The text is
    // UTF-16 little-endian with its mark and a single tour line, "a".
    file("utf16.csv", std::string("\xFF\xFE\"\0a\0\"\0\n\0", 10));
    file("plain.csv", "\"a\"\r\n\"b\"\r\n");
    file("one.csv", stop);
    file("latin1.csv", "\"K\xF6ln\"\r\n");
    file("notnumber.csv", "\"a\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.1 N\t2\t\"\"\t\"\"\r\n");
    file("badutf8.csv", "\xEF\xBB\xBF\"a\"\r\n\"b\xC0\"\r\n");
    file("long.csv", "\"" + std::string(256, 'x') + "\"\r\n");
    // Unquoted fields separated by semicolons, with a decimal comma, after a UTF-8 byte-order
    // mark.
    file("semicolons.csv", "\xEF\xBB\xBFTour;;;;;;;;;\r\nK\xC3\xB6ln;c;;;;;48,5;2;;\r\n");
    // A first line "sep=," names the separator, and the quoted "48,5" keeps its comma inside one
    // field.
    file("hinted.csv", "sep=,\r\nn,c,,,,,\"48,5\",2\r\n");
    // Each line is wrapped as one quoted cell with its quotes doubled; check unwraps it and says
    // so in its summary.
    file("cells.csv", "\"\"\"Tour\"\"\"\r\n\"\"\"n\"\"\t\"\"c\"\"\t\t\t\t\t1\t2\";;\r\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    // Tour books are counted in tours and stops, destinations in records. Each summary names the
    // character set and separator found, and each error names its line.
    const Case cases[] = {
        {{"check", "--set", "tourbook", "tour.csv"}, 0,
         "2 tours, 2 stops; read as ISO 8859-1, separated by tabs\n", ""},
        {{"check", "--set", "addressbook", "tour.csv"}, 1, "",
         "Line 1: 1 field; a destination line has 8 to 10.\n"},
        {{"check", "--set=lastdestinations", "--numbers=point", "one.csv"}, 0,
         "1 record; read as ISO 8859-1, separated by tabs\n", ""},
        {{"check", "--set", "addressbook", "utf8.csv"}, 0,
         "1 record; read as UTF-8 with byte-order mark, separated by tabs\n", ""},
        {{"check", "--set", "tourbook", "utf16.csv"}, 0,
         "1 tour, 0 stops; read as UTF-16 little-endian, separated by tabs\n", ""},
        {{"check", "--set", "tourbook", "plain.csv"}, 0,
         "2 tours, 0 stops; read as ISO 8859-1, separated by tabs\n", ""},
        {{"check", "--set", "tourbook", "latin1.csv"}, 0,
         "1 tour, 0 stops; read as ISO 8859-1, separated by tabs\n", ""},
        {{"check", "--set", "tourbook", "semicolons.csv"}, 0,
         "1 tour, 1 stop; read as UTF-8 with byte-order mark, separated by semicolons\n", ""},
        {{"check", "--set", "addressbook", "hinted.csv"}, 0,
         "1 record; read as ISO 8859-1, separated by commas\n", ""},
        {{"check", "--set", "tourbook", "cells.csv"}, 0,
         "1 tour, 1 stop; read as ISO 8859-1, separated by tabs, each line in one spreadsheet "
         "cell\n",
         ""},
        {{"check", "--set", "addressbook", "notnumber.csv"}, 1, "",
         "Line 1: \"48.1 N\" is not a coordinate; nothing was written.\n"},
        {{"check", "--set", "tourbook", "badutf8.csv"}, 1, "",
         "Line 2: the text is not valid UTF-8; nothing was written.\n"},
        {{"check", "--set", "tourbook", "long.csv"}, 1, "",
         "Line 1: a text is longer than 255 characters; nothing was written.\n"},
        {{"check", "--set", "tourbook", "missing.csv"}, 1, "", "missing.csv was not found.\n"},
    };
    // The folder's file names, leaving out the .stdout and .stderr that shell() writes for every
    // run.
    auto filesHere = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.insert(entry.path().filename().string());
        names.erase(".stdout");
        names.erase(".stderr");
        return names;
    };
    const auto before = filesHere();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    // Standard input, and the usage errors of the command.
    Outcome piped = shell("cat tour.csv | " + command({"check", "--set", "tourbook", "-"}));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "2 tours, 2 stops; read as ISO 8859-1, separated by tabs\n");
    // Without --set, with a second file, or with --encoding auto, check is a usage error.
    EXPECT_EQ(run({"check", "tour.csv"}).status, 2);
    EXPECT_EQ(run({"check", "--set", "tourbook", "tour.csv", "out.dat"}).status, 2);
    EXPECT_EQ(run({"check", "--set", "tourbook", "--encoding", "auto", "tour.csv"}).status, 2);
    // All cases together, the failing ones included, leave the same set of file names in the
    // folder.
    EXPECT_EQ(filesHere(), before);
}

// What spreadsheets and scripts save: a character set named on the command
// line, UTF-16 without its mark, an unnamed tour's empty row, an empty
// coordinate; check says what import does, also of a text without records.
TEST_F(Qzconv, ImportAndCheckReadSpreadsheetShapesAndSayWhatTheyNoticed)
{
    // The eight fields after a stop's name: six empty texts and two coordinates with decimal
    // commas.
    const std::string stop = "\t\t\t\t\t\t47,5\t10,25\r\n";
    // Excel for Mac's "Comma Separated Values": Mac Roman (9F is ü).
    file("mac.csv", "M\x9F" "nchen,Stra\xA7" "e,,,,,48.1,11.5,,\r\n");
    // --encoding macroman decides how the bytes are read, and check reports that name together
    // with the comma separator it found.
    Outcome checked = run({"check", "--set", "addressbook", "--encoding", "macroman", "mac.csv"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out, "1 record; read as Mac Roman, separated by commas\n");
    ASSERT_EQ(run({"import", "--set", "addressbook", "--encoding=macroman", "mac.csv", "out.dat"}).status, 0);
    Outcome exported = run({"export", "--encoding", "utf-8", "out.dat", "-"});
    // In the UTF-8 export the name and the street each carry a two-byte character, so the import
    // mapped their bytes through Mac Roman.
    EXPECT_NE(exported.out.find("\"M\xC3\xBCnchen\"\t\"Stra\xC3\x9F" "e\""), std::string::npos);
    // Without the option the same bytes are Windows-1252's.
    EXPECT_EQ(run({"check", "--set", "addressbook", "mac.csv"}).out,
              "1 record; read as ISO 8859-1, separated by commas\n");
    // An unknown character set name is a usage error.
    EXPECT_EQ(run({"check", "--set", "addressbook", "--encoding", "ebcdic", "mac.csv"}).status, 2);

    // UTF-16 little-endian without a mark, as Gnumeric saves it.
    std::string wide;
    // Each byte of this ASCII text followed by a zero byte gives UTF-16 little-endian with no mark
    // before it.
    for (char c : "\"Tour\"\r\nS" + stop)
        wide += {c, '\0'};
    file("wide.csv", wide);
    checked = run({"check", "--set", "tourbook", "wide.csv"});
    EXPECT_EQ(checked.out, "1 tour, 1 stop; read as UTF-16 little-endian without byte-order mark, "
                           "separated by tabs\n");

    // An empty row before a stop: an unnamed tour, said on standard error
    // by check and import alike.
    file("tours.csv", "\"Tour\"\r\nA" + stop + "\r\nB" + stop + "\t\t\r\n\"Z\"\r\nC\tx\t\t\t\t\t\t5\r\n");
    const std::string said = "Line 3: an empty row starts an unnamed tour\n"
                             "Warning: 1 record has an empty coordinate, which reads as 0 (line 7).\n";
    checked = run({"check", "--set", "tourbook", "tours.csv"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "3 tours, 3 stops; read as ISO 8859-1, separated by tabs\n");
    EXPECT_EQ(checked.err, said);
    Outcome imported = run({"import", "--set", "tourbook", "tours.csv", "out.dat"});
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.err, said);
    // The export still begins with the named tour, so the unnamed tour comes after it.
    EXPECT_EQ(run({"export", "out.dat", "-"}).out.substr(0, 6), "\"Tour\"");

    // A file of only a byte-order mark (an empty sheet saved as "CSV UTF-8").
    file("mark.csv", "\xEF\xBB\xBF");
    // A file of only a byte-order mark holds no records. check and import both refuse it with the
    // same message naming the file, and both succeed once --allow-empty follows the command.
    for (const char* command : {"check", "import"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> arguments{command, "--set", "addressbook", "mark.csv"};
        if (arguments[0] == "import")
            arguments.push_back("out.dat");
        Outcome refused = run(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "mark.csv holds no records; the store file was left as it was "
                               "(--allow-empty empties it).\n");
        arguments.insert(arguments.begin() + 1, "--allow-empty");
        EXPECT_EQ(run(arguments).status, 0);
    }
}

// With no --encoding or with auto, the export writes UTF-8 with its byte-order mark when a text
// needs it, and ISO 8859-1 otherwise. latin1 writes one byte per character; utf-8 adds the mark
// even for narrow texts.
TEST_F(Qzconv, TheExportsCharacterSetCanBeChosen)
{
    // A tour whose names need UTF-8: a Polish city and a character beyond
    // U+FFFF.
    const std::string wide =
        StoreBuilder()
            .head(1)
            .tourHeader(u"\u0141\u00F3d\u017A", 1)
            .tourStop({.name = u"Stop \U0001F697", .component1 = u"Plze\u0148", .latitude = 51.75,
                       .longitude = 19.5})
            .bytes();
    file("wide.dat", wide);
    file("narrow.dat", tourBook);
    const std::string mark = "\xEF\xBB\xBF";
    const std::string wideText = mark + "\"\xC5\x81\xC3\xB3" "d\xC5\xBA\"\r\n\"Stop \xF0\x9F\x9A\x97\"\t"
                                 "\"Plze\xC5\x88\"\t\"\"\t\"\"\t\"\"\t\"\"\t51.750000\t19.500000\t\"\"\t\"\"\r\n";
    // One byte per character, a question mark for one beyond ISO 8859-1.
    const std::string cutText = "\"?\xF3" "d?\"\r\n\"Stop ?\"\t\"Plze?\"\t\"\"\t\"\"\t\"\"\t\"\"\t"
                                "51.750000\t19.500000\t\"\"\t\"\"\r\n";
    struct Case {
        std::string encoding;  // empty: not given
        std::string store;
        std::string text;
    };
    // In cutText, each character beyond ISO 8859-1 becomes a single ?, not one per 16-bit unit.
    // The stop's last character, two units in the store, is one ? in "Stop ?".
    const Case cases[] = {
        {"", "wide.dat", wideText},
        {"auto", "wide.dat", wideText},
        {"utf-8", "wide.dat", wideText},
        {"latin1", "wide.dat", cutText},
        {"", "narrow.dat", tourBookText},
        {"latin1", "narrow.dat", tourBookText},
        {"utf-8", "narrow.dat", mark + tourBookText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding + " " + c.store);
        std::vector<std::string> arguments{"export", "--numbers", "point"};
        // An empty encoding leaves the option out, so the default is tested.
        if (!c.encoding.empty())
            arguments.insert(arguments.end(), {"--encoding", c.encoding});
        arguments.insert(arguments.end(), {c.store, "out.csv"});
        Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(test::toHex(file("out.csv")), test::toHex(c.text));

        // Standard output gets the same bytes.
        arguments.back() = "-";
        result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // Standard output gets the same bytes as the text file.
        EXPECT_EQ(test::toHex(result.out), test::toHex(c.text));

        // What was written in UTF-8 imports back to the same store file.
        if (c.text.starts_with(mark)) {
            // A UTF-8 text with its mark imports back without --encoding, and the store equals the
            // exported one byte for byte.
            result = run({"import", "--set", "tourbook", "--numbers", "point", "out.csv", "back.dat"});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(test::toHex(file("back.dat")), test::toHex(file(c.store)));
        }
    }
}

// diff reads the store and the text as an import would. It prints one line per changed or new
// record, then a summary. It ends with 0 when nothing would change, 1 when something would, and 2
// on any error, usage errors included.
TEST_F(Qzconv, DiffTellsWhatAnImportWouldChangeWithTheExitStatusOfDiff)
{
    file("tour.dat", tourBook);
    // A store that the reader rejects at its head, so diff fails with status 2.
    file("head.dat", StoreBuilder().string(u"V001.001").integer(0).bytes());
    file("same.csv", tourBookText);
    // The stop gains component2 "0815", and a new stop follows with an escape character in its
    // ninth field.
    file("changed.csv", "\"Tour\"\r\n\"Stop\"\t\"c\"\t\"0815\"\t\"\"\t\"\"\t\"\"\t46.500000\t-8.250000\t\"\"\t\"\"\r\n"
                        "\"New\"\t\"d\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\x1b\"\t\"\"\r\n");
    // "abc" as a coordinate: the text is refused before any comparison, with import's message and
    // status 2.
    file("refused.csv", "\"Tour\"\r\n\"Stop\"\t\"c\"\t\"\"\t\"\"\t\"\"\t\"\"\tabc\t-8.25\t\"\"\t\"\"\r\n");
    // '~' names the changed field with its old and new value, '+' gives a new record with its
    // coordinates, and each line starts with its tour.
    const std::string changes =
        "tour \"Tour\": ~ 1 \"Stop\": component2 \"\" -> \"0815\"\n"
        "tour \"Tour\": + 2 \"New\" (1.000000, 2.000000)\n";
    // Counts records, tour lines included: the tour is unchanged, its stop changed, and New is
    // new.
    const std::string summary = "Unchanged 1, changed 1, new 1, removed 0.\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"diff", "tour.dat", "same.csv"}, 0, "Unchanged 2, changed 0, new 0, removed 0.\n", ""},
        {{"diff", "tour.dat", "changed.csv"}, 1, changes + summary, ""},
        {{"diff", "--quiet", "--numbers=comma", "tour.dat", "changed.csv"}, 1, summary, ""},
        {{"diff", "missing.dat", "same.csv"}, 2, "", "missing.dat was not found.\n"},
        {{"diff", "tour.dat", "missing.csv"}, 2, "", "missing.csv was not found.\n"},
        {{"diff", "head.dat", "same.csv"}, 2, "", "Unerwartetes DatenFormat\n"},
        {{"diff", "tour.dat", "refused.csv"}, 2, "",
         "Line 2: \"abc\" is not a coordinate; nothing was written.\n"},
        {{"diff", "--quiet", "--quiet", "tour.dat", "same.csv"}, 2, "", ""},
        {{"export", "--quiet", "tour.dat", "out.csv"}, 2, "", ""},
        {{"import", "--set", "tourbook", "--diff=yes", "same.csv", "out.dat"}, 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 1]);
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        // Rows with status 2 and no message are usage errors, checked by their prefix only.
        if (c.status == 2 && c.err.empty())
            EXPECT_EQ(result.err.rfind("qzconv: ", 0), 0u) << result.err;  // a usage error
        else
            EXPECT_EQ(result.err, c.err);
    }

    // The text from standard input; the control character shows escaped.
    Outcome piped = shell("printf '\"Tour\"\\n\"Stop\"\\t\"c\"\\t\\t\\t\\t\\t46.5\\t-8.25\\t\"\\033\"\\n' | " +
                             command({"diff", "tour.dat", "-"}));
    // The piped lines end in line feeds only. The escape in the ninth field, the stop's text0,
    // shows as \x1B and is the only change.
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "tour \"Tour\": ~ 1 \"Stop\": text0 \"\" -> \"\\x1B\"\n"
                         "Unchanged 1, changed 1, new 0, removed 0.\n");
}

// import --diff prints the diff report on standard error, keeps standard output empty, and writes
// the same bytes as an import without it.
TEST_F(Qzconv, ImportWithDiffPrintsTheChangesOnStandardErrorBeforeItWrites)
{
    file("out.dat", tourBook);
    file("changed.csv", "\"Tour\"\r\n\"Stop\"\t\"c\"\t\"01067\"\t\"\"\t\"\"\t\"\"\t46.5\t-8.25\t\"\"\t\"\"\r\n");
    // 1067 where the store now holds 01067: a leading zero lost, as the warning after the report
    // says.
    file("zeros.csv", "\"Tour\"\r\n\"Stop\"\t\"c\"\t\"1067\"\t\"\"\t\"\"\t\"\"\t46.5\t-8.25\t\"\"\t\"\"\r\n");
    Outcome result = run({"import", "--set", "tourbook", "--diff", "changed.csv", "out.dat"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tour \"Tour\": ~ 1 \"Stop\": component2 \"\" -> \"01067\"\n"
                          "Unchanged 1, changed 1, new 0, removed 0.\n");
    const std::string written = file("out.dat");
    // A plain import of the same text into a new file is the reference for what --diff wrote.
    EXPECT_EQ(run({"import", "--set", "tourbook", "changed.csv", "plain.dat"}).status, 0);
    EXPECT_EQ(test::toHex(written), test::toHex(file("plain.dat")));

    result = run({"import", "--set", "tourbook", "--diff", "zeros.csv", "out.dat"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "tour \"Tour\": ~ 1 \"Stop\": component2 \"01067\" -> \"1067\"\n"
              "Unchanged 1, changed 1, new 0, removed 0.\n"
              "Warning: 1 text lost its leading zeros (01067 -> 1067); 0 look converted to dates "
              "or times. A spreadsheet did this when it opened the text file: open it with every "
              "column as text.\n");

    // A store file that is not there yet: everything is new.
    result = run({"import", "--set", "tourbook", "--diff", "changed.csv", "new.dat"});
    EXPECT_EQ(result.status, 0);
    // A new store is listed as one tour line with its stop count, while the summary counts the
    // tour and its stop as 2 new records.
    EXPECT_EQ(result.err, "+ tour \"Tour\" (1 stop)\nUnchanged 0, changed 0, new 2, removed 0.\n");
    // The import into a new file writes the same bytes as the one into out.dat, whose tour it
    // replaced.
    EXPECT_EQ(test::toHex(file("new.dat")), test::toHex(written));
}

// The export replaces what its text cannot hold and says so on standard error, one line per kind,
// with a count and the first record and text. A tab, line end or U+0000 becomes a blank. In latin1
// a character beyond ISO 8859-1 becomes ?, and in UTF-8 a lone surrogate becomes U+FFFD; the
// status stays 0.
TEST_F(Qzconv, TheExportTellsTheTextsItWritesOtherwise)
{
    // Records in order: 1 the tour "Tour<tab>one"; 2 a stop with a name beyond ISO 8859-1,
    // component1 "a<line feed>b" and text0 U+20AC; 3 a stop whose text1 holds U+0000; 4 the tour
    // "lone " with an unpaired high surrogate.
    file("in.dat", StoreBuilder()
                       .head(2)
                       .tourHeader(u"Tour\tone", 2)
                       .tourStop({.name = u"\x141\xF3" u"d\x17A", .component1 = u"a\nb",
                                  .latitude = 1, .longitude = 2, .text0 = u"\x20AC"})
                       .tourStop({.name = u"x", .component1 = u"c", .latitude = 1, .longitude = 2,
                                  .text1 = std::u16string(u"n\0l", 3)})
                       .tourHeader(u"lone \xD800", 0)
                       .bytes());
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // In latin1, the three texts beyond it are record 2's name, its text0 and record 4's name, the
    // surrogate among them. The default and utf-8 keep the first two and write the surrogate as
    // U+FFFD, which the message shows in UTF-8.
    const Case cases[] = {
        {{"export", "--encoding", "latin1", "in.dat", "latin.csv"},
         "3 texts had a tab, a line end or U+0000, written as a blank; the first in record 1 "
         "(\"Tour\\x09one\").\n"
         "3 texts had characters beyond ISO 8859-1, written as ?; the first in record 2 "
         "(\"\xC5\x81\xC3\xB3" "d\xC5\xBA\").\n"},
        {{"export", "in.dat", "out.csv"},
         "3 texts had a tab, a line end or U+0000, written as a blank; the first in record 1 "
         "(\"Tour\\x09one\").\n"
         "1 text had a lone surrogate, written as U+FFFD; the first in record 4 (\"lone \xEF\xBF\xBD\").\n"},
        {{"export", "--encoding", "utf-8", "in.dat", "-"},
         "3 texts had a tab, a line end or U+0000, written as a blank; the first in record 1 "
         "(\"Tour\\x09one\").\n"
         "1 text had a lone surrogate, written as U+FFFD; the first in record 4 (\"lone \xEF\xBF\xBD\").\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[2]);
        Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.err);
    }
    // Record 2's name comes out with a ? for each of its two characters beyond ISO 8859-1 and a
    // single byte for the one between them.
    EXPECT_NE(file("latin.csv").find("\"?\xF3" "d?\""), std::string::npos);
}

}  // namespace
}  // namespace qz
