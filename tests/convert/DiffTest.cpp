/*
 * Tests the comparison between the records of a store file and an edited text file, from the
 * sequence alignment underneath it up to the report lines, the summary and the warnings.
 * alignSequences is checked against a brute-force longest common subsequence on fixed and random
 * inputs, and on long inputs for speed. compare() imports a text into records, writes them as a
 * store, reads the store back, imports the edited text and passes both to compareRecords,
 * collecting each report line. Further cases check looksDamaged on single texts, the warning and
 * loss lines, and files saved by spreadsheets against the export they came from.
 */
#include "convert/Diff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "SpreadsheetFiles.h"
#include "convert/Alignment.h"
#include "convert/Import.h"
#include "platform/Text.h"
#include "support/StoreLists.h"
#include "store/StoreWriter.h"

namespace qz {
namespace {

// --- Alignment --------------------------------------------------------------

std::vector<std::uint64_t> sequence(std::string_view letters)
{
    // Each character becomes one element holding its code value, so equal letters compare equal as
    // numbers; an empty view gives an empty sequence.
    return {letters.begin(), letters.end()};
}

// The length of a longest common subsequence, the slow and sure way.
std::size_t lcsLength(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    // t[i][j] is the longest common subsequence length of the suffixes a[i..] and b[j..]; the
    // extra last row and column stay zero for an empty suffix.
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // The loops count down with i-- > 0 so the unsigned index never wraps, and filling from the
    // end makes t[i+1][j+1], t[i+1][j] and t[i][j+1] ready before t[i][j]. For a = "ab", b = "b":
    // t[1][0] = 1, so t[0][0] = max(t[1][0], t[0][1]) = 1.
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
    return t[0][0];
}

// The alignment keeps equal elements, in rising order; gives how many.
std::size_t checkedKept(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b,
                        const std::vector<std::int32_t>& match)
{
    // match holds one entry per element of a: a negative entry drops that element, any other is
    // the index in b it is paired with.
    EXPECT_EQ(match.size(), a.size());
    std::size_t kept = 0;
    // last starts at -1 so a first pairing with index 0 passes the strictly rising check; int64
    // holds every int32 index and -1 without sign trouble.
    std::int64_t last = -1;
    for (std::size_t i = 0; i < match.size(); ++i) {
        if (match[i] < 0)
            continue;
        // Strictly rising indices mean no element of b is paired twice and no two pairs cross, so
        // the kept pairs form a common subsequence.
        EXPECT_GT(match[i], last);
        EXPECT_EQ(a[i], b[static_cast<std::size_t>(match[i])]);
        last = match[i];
        ++kept;
    }
    // Because the kept pairs are a common subsequence, a count equal to lcsLength proves the
    // alignment is a longest one.
    return kept;
}

TEST(Alignment, KeepsALongestCommonSubsequence)
{
    // The cases cover empty sides, a reversal ("abcd" / "dcba" keeps 1), repeats ("aaaa" / "aa"
    // keeps 2) and a rotation ("abcde" / "eabcd" keeps "abcd", 4).
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},         {"abc", ""},        {"", "abc"},          {"abc", "abc"},
        {"abcabba", "cbabac"}, {"abcd", "dcba"}, {"xaxbxcx", "abc"}, {"aaaa", "aa"},
        {"abcde", "abxde"},    {"abcde", "eabcd"},
    };
    for (const auto& [a, b] : cases) {
        SCOPED_TRACE(std::string(a) + " / " + std::string(b));
        auto x = sequence(a), y = sequence(b);
        // Both the alignment's validity and its length are checked in one expectation.
        EXPECT_EQ(checkedKept(x, y, alignSequences(x, y)), lcsLength(x, y));
    }
    // Random sequences over small alphabets, where many alignments compete.
    std::mt19937 random(7);
    // The fixed seed 7 makes all 300 rounds the same on every run; ASSERT stops at the first
    // failing round and names it.
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 39, so empty sides occur among the random cases.
        std::vector<std::uint64_t> x(random() % 40), y(random() % 40);
        // Two to six letters: small alphabets give many equal elements and so many competing
        // alignments.
        const unsigned letters = 2 + random() % 5;
        for (auto& e : x)
            e = random() % letters;
        for (auto& e : y)
            e = random() % letters;
        // The round number in the message lets a failure be replayed with the same seed.
        ASSERT_EQ(checkedKept(x, y, alignSequences(x, y)), lcsLength(x, y)) << "round " << round;
    }
}

TEST(Alignment, LongSequencesThatDifferInManyPlacesStayFast)
{
    // 100,000 elements, every fifth changed, and then a side that shares
    // nothing: neither may take long, and the first keeps every unchanged
    // element.
    std::vector<std::uint64_t> a(100000), b(100000), c(100000);
    // b changes every index divisible by 5, 20000 of 100000; adding 1000000000 keeps those values
    // apart from every value in a (at most 99999), so exactly 80000 stay equal. c adds 2000000000
    // to each element and shares nothing with a.
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = i;
        b[i] = i % 5 == 0 ? i + 1000000000 : i;
        c[i] = i + 2000000000;
    }
    // The clock covers both alignments together.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(checkedKept(a, b, alignSequences(a, b)), 80000u);
    EXPECT_EQ(checkedKept(a, c, alignSequences(a, c)), 0u);
    // A quadratic search would take hours; a sanitizer build under load a while.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}

// --- Records ----------------------------------------------------------------

// A destination line of a text file, as the export writes it (UTF-8 here).
std::string dest(std::string_view name, std::string_view c1, std::string_view c2,
                 std::string_view c3, std::string_view lat, std::string_view lon,
                 std::string_view text0 = "")
{
    // Field order: name, three components, an empty field, "Sachsen", latitude and longitude
    // unquoted, text0, then an empty last field. dest("A","b","c","d","1","2") gives "A" b c d ""
    // "Sachsen" 1 2 "" "" with a tab after each field but the last, and CRLF.
    std::string line;
    // Appended piece by piece: g++ 12 at -O3 takes "literal" + string&& for
    // an overlapping copy (-Wrestrict).
    auto quoted = [&](std::string_view t) {
        // Each quoted field is closed by a tab, which separates it from the next.
        line += '"';
        line += t;
        line += "\"\t";
    };
    quoted(name);
    quoted(c1);
    quoted(c2);
    quoted(c3);
    // Every line carries the same empty fifth field and "Sachsen" sixth field, so the cases differ
    // only in the parameters.
    quoted("");
    quoted("Sachsen");
    // Coordinates go in as given, so a case can write them with a point, with fewer decimals, or
    // leave one empty.
    line += lat;
    line += '\t';
    line += lon;
    line += '\t';
    quoted(text0);
    // The last field is an empty quoted one with no tab after it, and the line ends in CRLF.
    line += "\"\"\r\n";
    return line;
}

// A line holding only a quoted name: in a tour-book text it opens a tour, and the destination
// lines after it are that tour's stops.
std::string tour(std::string_view name)
{
    std::string line = "\"";
    line += name;
    line += "\"\r\n";
    return line;
}

struct Compared {
    std::vector<std::string> lines;  // the report's lines, in UTF-8
    DiffResult result;
};

// Receives the report lines in the order compareRecords emits them, each converted from UTF-16 to
// UTF-8.
class Collected final : public DiffLines {
public:
    void line(std::u16string_view text) override { lines.push_back(toUtf8(text)); }
    std::vector<std::string> lines;
};

// The records of a store file written from `storeText` by the import, read
// back as the export reads them, against the records of `text`.
Compared compare(const std::string& storeText, const std::string& text, StoreKind kind)
{
    RecordList records;
    // Going through import and store writing means the compared store holds what a real store
    // would, not the text as typed.
    EXPECT_TRUE(importExchangeBytes(storeText, kind, records).ok());
    MemorySink sink;
    BufferedWriter writer(sink);
    if (kind == StoreKind::tourBookRecords)
        writeTourBookStore(records, writer);
    else
        writeAddressStore(records, writer);
    // The flush must come before sink.bytes() is read, or bytes still in the writer's buffer would
    // be missing.
    writer.flush();
    MemorySource source(sink.bytes());
    BufferedReader reader(source);
    RecordList store;
    bool tourBook = false;
    // readStoreRecords also reports whether the store read back is a tour book.
    EXPECT_TRUE(readStoreRecords(reader, store, tourBook).ok());
    // The flag is expected only for a tour-book kind whose read-back store has records; an empty
    // store reads as no tour book.
    EXPECT_EQ(tourBook, kind == StoreKind::tourBookRecords && !store.empty());

    RecordList edited;
    EXPECT_TRUE(importExchangeBytes(text, kind, edited).ok());
    Collected lines;
    Compared compared;
    // The store comes first as the old side and the edited text second; each line of the report
    // goes to `lines`.
    compared.result = compareRecords(store, edited, kind, &lines);
    compared.lines = lines.lines;
    return compared;
}

// Coordinates are written with a decimal comma and six decimals, as the export writes them, so the
// store side matches the export exactly.
const std::string zuhause = dest("Zuhause", "Lindenstraße 7", "01067", "Dresden", "51,050000", "13,740000");
const std::string buero = dest("Büro", "Am Mühlbach 21", "85748", "Garching", "48,249020", "11,651200");
const std::string baecker = dest("Bäckerei", "Marktplatz 2", "93047", "Regensburg", "49,019300", "12,097400");
const std::string markt = dest("Großmarkt", "Hafenweg 118", "20457", "Hamburg", "53,541700", "9,984100");
const std::string cafe = dest("Café", "Schloßgasse 4", "69117", "Heidelberg", "49,410600", "8,715700");
// The store for the address-book cases: five records in this order, numbered 1 to 5 in the report
// lines.
const std::string addressBook = zuhause + buero + baecker + markt + cafe;

struct Case {
    const char* what;
    std::string text;  // the edited text file
    std::vector<std::string> lines;
    std::string summary;
};

void run(const Case& c, const std::string& storeText, StoreKind kind)
{
    SCOPED_TRACE(c.what);
    Compared compared = compare(storeText, c.text, kind);
    EXPECT_EQ(compared.lines, c.lines);
    EXPECT_EQ(toUtf8(compared.result.summaryLine()), c.summary);
    // A move counts as a change too: a case that expects any report line, including a "moved" one,
    // must also see hasChanges true.
    EXPECT_EQ(compared.result.hasChanges(), !c.lines.empty());
}

TEST(Diff, MatchesTheRecordsOfAnAddressBook)
{
    // "51.05" against "51,050000" counts as unchanged, so coordinates are compared as numbers. A
    // latitude change of 0.0002 degrees, about 22 m, keeps a renamed record matched, while 0.0807
    // degrees, about 9 km, turns it into one removed and one added. The same name far away stays
    // one changed record.
    const Case cases[] = {
        {"the export itself, its coordinates written by a spreadsheet",
         dest("Zuhause", "Lindenstraße 7", "01067", "Dresden", "51.05", "13.74") + buero + baecker +
             markt + cafe,
         {},
         "Unchanged 5, changed 0, new 0, removed 0."},
        {"one field",
         dest("Zuhause", "Lindenstraße 7", "1067", "Dresden", "51,050000", "13,740000") + buero +
             baecker + markt + cafe,
         {"~ 1 \"Zuhause\": component2 \"01067\" -> \"1067\""},
         "Unchanged 4, changed 1, new 0, removed 0."},
        {"a record moved to the front",
         markt + zuhause + buero + baecker + cafe,
         {"\"Großmarkt\": record 4 moved to 1"},
         "Unchanged 4, changed 0, new 0, removed 0, moved 1."},
        {"one removed, one added",
         zuhause + baecker + markt + cafe + dest("Neu", "Weg 1", "", "", "48,1", "11,5"),
         {"- 2 \"Büro\"", "+ 5 \"Neu\" (48.100000, 11.500000)"},
         "Unchanged 4, changed 0, new 1, removed 1."},
        {"renamed and moved 22 m",
         zuhause + buero +
             dest("Bäckerei Süß", "Marktplatz 2", "93047", "Regensburg", "49,019500", "12,097400") +
             markt + cafe,
         {"~ 3 \"Bäckerei\": name \"Bäckerei\" -> \"Bäckerei Süß\"",
          "~ 3 \"Bäckerei\": coordinate1 49.019300 -> 49.019500"},
         "Unchanged 4, changed 1, new 0, removed 0."},
        {"renamed and moved 9 km: another place",
         zuhause + buero +
             dest("Bäckerei Süß", "Marktplatz 2", "93047", "Regensburg", "49,100000", "12,097400") +
             markt + cafe,
         {"- 3 \"Bäckerei\"", "+ 3 \"Bäckerei Süß\" (49.100000, 12.097400)"},
         "Unchanged 4, changed 0, new 1, removed 1."},
        {"the same name far away, and several fields",
         zuhause + buero + baecker + markt +
             dest("Café", "Hauptstraße 1", "69117", "Heidelberg", "40,000000", "8,715700", "neu"),
         {"~ 5 \"Café\": component1 \"Schloßgasse 4\" -> \"Hauptstraße 1\"",
          "~ 5 \"Café\": coordinate1 49.410600 -> 40.000000",
          "~ 5 \"Café\": text0 \"\" -> \"neu\""},
         "Unchanged 4, changed 1, new 0, removed 0."},
        {"every record changed, each in its place",
         dest("Zuhause", "Lindenstraße 7", "1067", "Dresden", "51,05", "13,74") +
             dest("Büro", "Am Mühlbach 21", "85748", "Garching", "48,249020", "11,651201") +
             dest("Bäckerei", "Marktplatz 2", "93047", "Rgensburg", "49,019300", "12,097400") +
             dest("Großmarkt", "Hafenweg 118", "20457", "Hamburg", "53,541700", "9,984100", "x") +
             dest("Café", "Schloßgasse 4", "69117", "Heidelberg", "49,410600", "8,715700", "y"),
         {"~ 1 \"Zuhause\": component2 \"01067\" -> \"1067\"",
          "~ 2 \"Büro\": coordinate2 11.651200 -> 11.651201",
          "~ 3 \"Bäckerei\": component3 \"Regensburg\" -> \"Rgensburg\"",
          "~ 4 \"Großmarkt\": text0 \"\" -> \"x\"", "~ 5 \"Café\": text0 \"\" -> \"y\""},
         "Unchanged 0, changed 5, new 0, removed 0."},
        {"an empty text file", "", {"- 1 \"Zuhause\"", "- 2 \"Büro\"", "- 3 \"Bäckerei\"",
                                    "- 4 \"Großmarkt\"", "- 5 \"Café\""},
         "Unchanged 0, changed 0, new 0, removed 5."},
        {"control characters are shown escaped",
         zuhause + buero + baecker + markt +
             dest("Café", "Schloßgasse 4", "69117", "Heidelberg", "49,410600", "8,715700",
                  "\x1B[31mrot\x7F"),
         {"~ 5 \"Café\": text0 \"\" -> \"\\x1B[31mrot\\x7F\""},
         "Unchanged 4, changed 1, new 0, removed 0."},
    };
    // Every case is compared against the same five-record store.
    for (const Case& c : cases)
        run(c, addressBook, StoreKind::destinationBodies);
}

TEST(Diff, ComparesATourBookTourByTour)
{
    const std::string s1 = dest("Parkplatz", "Seestraße 3", "83471", "Schönau", "47,590800", "12,986300");
    const std::string s2 = dest("Gasthof", "Bergweg 15", "83471", "Schönau", "47,604200", "12,995100");
    const std::string s3 = dest("Malerwinkel", "Uferweg", "83471", "Schönau", "47,583300", "12,991700");
    const std::string s4 = dest("Fähre", "Fährstraße 1", "88709", "Meersburg", "47,690300", "9,271200");
    const std::string s5 = dest("Hafen", "Seepromenade 8", "88662", "Überlingen", "47,765400", "9,160200");
    const std::string s6 = dest("Insel", "Inselstraße", "78465", "Konstanz", "47,705100", "9,195400");
    // The store holds two tours with 3 and 2 stops, 7 records in all. When Rundfahrt is replaced
    // by Insel, 3 are removed (tour and 2 stops), 2 are new (tour and 1 stop) and 4 stay unchanged
    // (Ausflug and its stops).
    const std::string ausflug = tour("Ausflug") + s1 + s2 + s3;
    const std::string rundfahrt = tour("Rundfahrt") + s4 + s5;
    const Case cases[] = {
        {"unchanged", ausflug + rundfahrt, {}, "Unchanged 7, changed 0, new 0, removed 0."},
        {"a stop moved within its tour",
         tour("Ausflug") + s1 + s3 + s2 + rundfahrt,
         {"tour \"Ausflug\": stop 2 moved to 3"},
         "Unchanged 6, changed 0, new 0, removed 0, moved 1."},
        {"a stop changed",
         tour("Ausflug") + s1 +
             dest("Gasthof", "Bergweg 15", "83472", "Schönau", "47,604200", "12,995100") + s3 +
             rundfahrt,
         {"tour \"Ausflug\": ~ 2 \"Gasthof\": component2 \"83471\" -> \"83472\""},
         "Unchanged 6, changed 1, new 0, removed 0."},
        {"a stop added and one removed",
         ausflug + tour("Rundfahrt") + s5 + s6,
         {"tour \"Rundfahrt\": - 1 \"Fähre\"",
          "tour \"Rundfahrt\": + 2 \"Insel\" (47.705100, 9.195400)"},
         "Unchanged 6, changed 0, new 1, removed 1."},
        {"a tour renamed", tour("Ausflug zum See") + s1 + s2 + s3 + rundfahrt,
         {"~ tour \"Ausflug\": name \"Ausflug\" -> \"Ausflug zum See\""},
         "Unchanged 6, changed 1, new 0, removed 0."},
        {"a tour renamed and a stop removed",
         tour("Ausflug zum See") + s1 + s2 + rundfahrt,
         {"~ tour \"Ausflug\": name \"Ausflug\" -> \"Ausflug zum See\"",
          "tour \"Ausflug zum See\": - 3 \"Malerwinkel\""},
         "Unchanged 5, changed 1, new 0, removed 1."},
        {"tours added and removed", ausflug + tour("Insel") + s6,
         {"- tour \"Rundfahrt\" (2 stops)", "+ tour \"Insel\" (1 stop)"},
         "Unchanged 4, changed 0, new 2, removed 3."},
        {"a tour moved", rundfahrt + ausflug,
         {"tour \"Ausflug\": moved from 1 to 2"},
         "Unchanged 6, changed 0, new 0, removed 0, moved 1."},
        {"stops before the first tour", s6 + ausflug + rundfahrt,
         {"before the first tour: + 1 \"Insel\" (47.705100, 9.195400)"},
         "Unchanged 7, changed 0, new 1, removed 0."},
    };
    // Every case is compared against the unchanged tour book.
    for (const Case& c : cases)
        run(c, ausflug + rundfahrt, StoreKind::tourBookRecords);
}

// --- Damage -----------------------------------------------------------------

TEST(Diff, TellsTheDamageThatSpreadsheetsDo)
{
    struct DamageCase {
        std::u16string_view before, after;
        int kind;  // a Damage, or -1 for none
    };
    // Kinds are compared as ints so that "no damage" can be written as -1 in the same column as
    // the Damage values.
    constexpr int none = -1;
    constexpr int zeros = static_cast<int>(Damage::lostZeros);
    constexpr int date = static_cast<int>(Damage::dateOrTime);
    constexpr int number = static_cast<int>(Damage::numberReformat);
    constexpr int apostrophe = static_cast<int>(Damage::lostApostrophe);
    constexpr int quotes = static_cast<int>(Damage::gainedQuotes);
    // The cases that expect none are near misses of each kind, such as a digit changed as well as
    // a zero lost ("01067" -> "1069"), a different date ("1/2" -> "1/3"), or an exponent that does
    // not match the number ("4.94E+10").
    const DamageCase cases[] = {
        {u"01067", u"1067", zeros},
        {u"01067", u"1067.0", zeros},
        {u"0049351", u"49351", zeros},
        {u"000", u"0", zeros},
        {u"1/2", u"01/02/26", date},
        {u"1/2", u"2026/01/02", date},
        {u"1/2", u"2-Jan", date},
        {u"3-4", u"2026-03-04", date},
        {u"08:30", u"08:30:00 AM", date},
        {u"08:30", u"8:30:00", date},
        {u"12/3", u"03.12.2026 00:00", date},
        {u"1.10", u"1.1", number},
        {u"1067", u"1067.0", number},
        {u"+4935112345", u"4935112345", number},
        {u"4935112345", u"4.94E+09", number},
        {u"2,50", u"2.5", number},
        {u"'s Beisl", u"s Beisl", apostrophe},
        {u"Hauptstraße 12", u"\"Hauptstraße 12\"", quotes},
        {u"Gasthof \"Zur Post\"", u"\"Gasthof \"\"Zur Post\"\"\"", quotes},
        {u"", u"\"\"", quotes},
        {u"Hauptstraße 12", u"Hauptstraße 14", none},
        {u"01067", u"01069", none},
        {u"01067", u"1069", none},
        {u"1067", u"1068", none},
        {u"1/2", u"1/3", none},
        {u"Tor 3", u"Tor 3, links", none},
        {u"München", u"Munich", none},
        {u"s Beisl", u"'s Beisl", none},
        {u"4935112345", u"4.94E+10", none},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(toUtf8(c.before) + " -> " + toUtf8(c.after));
        // kind is only read when looksDamaged returns true.
        Damage kind{};
        const bool damaged = looksDamaged(c.before, c.after, kind);
        EXPECT_EQ(damaged ? static_cast<int>(kind) : none, c.kind);
    }
}

TEST(Diff, TheWarningCountsEachKindAndNamesTheFix)
{
    // Zuhause loses the zero of its postcode, while Büro gains a text0 of "Tor 3", an ordinary
    // edit that must not count as damage: the warning counts one lost zero and no dates.
    const std::string text =
        dest("Zuhause", "Lindenstraße 7", "1067", "Dresden", "51,05", "13,74") +
        dest("Büro", "Am Mühlbach 21", "85748", "Garching", "48,249020", "11,651200", "Tor 3") +
        baecker + markt + cafe;
    Compared compared = compare(addressBook, text, StoreKind::destinationBodies);
    EXPECT_EQ(toUtf8(compared.result.warningLine()),
              "Warning: 1 text lost its leading zeros (01067 -> 1067); 0 look converted to dates "
              "or times. A spreadsheet did this when it opened the text file: open it with every "
              "column as text.");

    // Against `before`, this text has one lost zero, two dates (1/2 and 2/3), one number
    // rewritten, one lost apostrophe and one pair of added quotes. Each kind is reported with its
    // first example, and the four records touched count as changed while Café stays unchanged.
    const std::string damaged =
        dest("Zuhause", "Lindenstraße 7", "1067", "Dresden", "51,05", "13,74") +
        dest("Büro", "\"Am Mühlbach 21\"", "85748", "01/02/26", "48,249020", "11,651200") +
        dest("Bäckerei", "s Beisl", "93047", "Regensburg", "49,019300", "12,097400", "1.1") +
        dest("Großmarkt", "Hafenweg 118", "20457", "02/03/26", "53,541700", "9,984100") + cafe;
    const std::string before =
        zuhause + dest("Büro", "Am Mühlbach 21", "85748", "1/2", "48,249020", "11,651200") +
        dest("Bäckerei", "'s Beisl", "93047", "Regensburg", "49,019300", "12,097400", "1.10") +
        dest("Großmarkt", "Hafenweg 118", "20457", "2/3", "53,541700", "9,984100") + cafe;
    // `before` holds the texts as they were, so each change here matches one damage kind.
    compared = compare(before, damaged, StoreKind::destinationBodies);
    EXPECT_EQ(toUtf8(compared.result.warningLine()),
              "Warning: 1 text lost its leading zeros (01067 -> 1067); 2 look converted to dates "
              "or times (1/2 -> 01/02/26); 1 number was written differently (1.10 -> 1.1); 1 text "
              "lost its leading apostrophe ('s Beisl -> s Beisl); 1 text gained quotes at both "
              "ends (Am Mühlbach 21 -> \"Am Mühlbach 21\"). A spreadsheet did this when it opened "
              "the text file: open it with every column as text.");
    EXPECT_EQ(toUtf8(compared.result.summaryLine()), "Unchanged 1, changed 4, new 0, removed 0.");

    // No damage, no warning.
    EXPECT_EQ(compare(addressBook, addressBook, StoreKind::destinationBodies).result.warningLine(),
              u"");
}

// What a program did to whole texts and records when it saved the file:
// blanks trimmed, coordinates lost, a tour's stops gone, an index column
// taken for the names. Each kind is one line, with its first example.
TEST(Diff, WarnsOfBlanksTrimmedCoordinatesLostToursEmptiedAndIndexNames)
{
    // The name's leading blank survives in `after` and only the trailing blank of component1 is
    // lost. Büro's latitude is left empty with the longitude column holding the latitude, a column
    // shift, and Bäckerei is renamed "2", like an index column.
    const std::string before =
        dest(" Zuhause", "Lindenstraße 7 ", "01067", "Dresden", "51,050000", "13,740000") +
        dest("Büro", "Am Mühlbach 21", "85748", "Garching", "48,249020", "11,651200") + baecker;
    const std::string after =
        dest(" Zuhause", "Lindenstraße 7", "01067", "Dresden", "51,050000", "13,740000") +
        dest("Büro", "Am Mühlbach 21", "85748", "Garching", "", "48,249020") +
        dest("2", "Marktplatz 2", "93047", "Regensburg", "49,019300", "12,097400");
    Compared compared = compare(before, after, StoreKind::destinationBodies);
    // These losses appear only in lossLines, not in the spreadsheet warning line.
    EXPECT_EQ(compared.result.warningLine(), u"");
    std::vector<std::string> lines;
    for (const std::u16string& line : compared.result.lossLines())
        lines.push_back(toUtf8(line));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Warning: 1 text lost the blanks at its ends (\"Lindenstraße 7 \" -> "
                         "\"Lindenstraße 7\"): a program trimmed them when it saved the text file.",
                         "Warning: 1 record moved to a coordinate of 0 (\"Büro\"): a column was left "
                         "empty or the columns were shifted.",
                         "Warning: 1 name looks like an index column (\"Bäckerei\" -> \"2\"): save the "
                         "text file without the index.",
                     }));

    // A tour whose stops went to the tour before it (its header row lost).
    const std::string tours = tour("A") + zuhause + tour("B") + buero + markt;
    // B's header now comes after all the stops, so A takes every stop and B keeps none.
    const std::string joined = tour("A") + zuhause + buero + markt + tour("B");
    compared = compare(tours, joined, StoreKind::tourBookRecords);
    lines.clear();
    for (const std::u16string& line : compared.result.lossLines())
        lines.push_back(toUtf8(line));
    EXPECT_EQ(lines, std::vector<std::string>{"Warning: 1 tour lost all its stops (\"B\")."});

    // The same files: nothing to warn of.
    EXPECT_TRUE(compare(before, before, StoreKind::destinationBodies).result.lossLines().empty());
}

// --- Files saved by a spreadsheet ----------------------------------------

// What each saved file changes against the store that its *.exported.csv
// came from; a file not named here changes nothing.
struct SavedFileChange {
    std::string_view file;
    std::vector<std::string> lines;
};
const std::vector<SavedFileChange> savedFileChanges = {
    // {"AddressBook.pandas.csv", {"~ 1 \"Zuhause\": component2 \"01067\" -> \"1067.0\""}},
};

TEST(Diff, FilesSavedByASpreadsheetShowExactlyTheirDamage)
{
    // Counting the files compared keeps the test from passing when no saved file is found at all.
    std::size_t compared = 0;
    for (const SpreadsheetFile& saved : spreadsheetFiles) {
        const std::string_view name = saved.name;
        const std::size_t dot = name.find('.');
        // Only saved files are compared; each *.exported.csv is a baseline, not a candidate.
        if (name.substr(dot) == ".exported.csv" || dot == std::string_view::npos)
            continue;
        // The set is the part of the name before the first dot: "AddressBook.pandas.csv" belongs
        // to the set "AddressBook", whose baseline is "AddressBook.exported.csv".
        const std::string_view set = name.substr(0, dot);
        const SpreadsheetFile* exported = nullptr;
        for (const SpreadsheetFile& file : spreadsheetFiles)
            if (file.name == std::string(set) + ".exported.csv")
                exported = &file;
        // A saved file with no baseline in its set is skipped and not counted.
        if (!exported)
            continue;
        SCOPED_TRACE(std::string(name));
        std::vector<std::string> expected;
        for (const SavedFileChange& change : savedFileChanges)
            if (change.file == name)
                expected = change.lines;
        // A set whose name ends in "TourBook" is compared as a tour book; every other set is
        // compared as destinations.
        const StoreKind kind =
            set.ends_with("TourBook") ? StoreKind::tourBookRecords : StoreKind::destinationBodies;
        // The exported file plays the store: it is imported and written as a store, and the saved
        // file is compared against that.
        Compared result = compare(std::string(exported->bytes), std::string(saved.bytes), kind);
        EXPECT_EQ(result.lines, expected);
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace qz
