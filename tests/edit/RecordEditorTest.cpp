// The records window's model without a window: opening each kind of store
// file, every edit with its undo and redo, the import's refusals in a cell
// and in a paste, copy, find, and saving (exact bytes for records nobody
// changed, a store file changed on disk, every injected file-system fault).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "convert/Export.h"
#include "convert/Import.h"
#include "convert/Wording.h"
#include "edit/RecordEditor.h"
#include "platform/Text.h"
#include "store/StoreWriter.h"
#include "support/FaultyFileSystem.h"
#include "support/StoreLists.h"
#include "support/TestSupport.h"

namespace qz::edit {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Turns the tests' UTF-8 literals into the editor's UTF-16 text.
std::u16string u(const std::string& text)
{
    return fromUtf8(text);
}

// A store file made by the program's own import of `lines` (CR LF added).
std::string storeOf(StoreKind kind, const std::vector<std::string>& lines)
{
    // The lines go through the program's own import and store writer, so the bytes are those a
    // save of the same records gives, for either kind of store.
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    RecordList records;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; a
    // failed import still fails the test.
    EXPECT_TRUE(importExchangeBytes(text, kind, records));
    MemorySink sink;
    {
        BufferedWriter writer(sink);
        if (kind == StoreKind::tourBookRecords)
            writeTourBookStore(records, writer);
        else
            writeAddressStore(records, writer);
    }
    return sink.bytes();
}

// Header lines have one field, destination lines ten: name, five components, two coordinates and
// two texts. Opened, the list is rows 0 [Alps], 1 Innsbruck, 2 Bozen, 3 [Coast], 4 Nice, 5
// Antibes, 6 Menton.
const std::vector<std::string> tourLines = {
    "\"Alps\"",
    "\"Innsbruck\"\t\"6020\"\t\"\"\t\"\"\t\"\"\t\"\"\t47.26\t11.39\t\"\"\t\"\"",
    "\"Bozen\"\t\"39100\"\t\"\"\t\"\"\t\"\"\t\"\"\t46.49\t11.35\t\"\"\t\"\"",
    "\"Coast\"",
    "\"Nice\"\t\"06000\"\t\"\"\t\"\"\t\"\"\t\"\"\t43.70\t7.26\t\"\"\t\"\"",
    "\"Antibes\"\t\"06600\"\t\"\"\t\"\"\t\"\"\t\"\"\t43.58\t7.12\t\"\"\t\"\"",
    "\"Menton\"\t\"06500\"\t\"\"\t\"\"\t\"\"\t\"\"\t43.77\t7.49\t\"\"\t\"\"",
};

// The names in list order, a tour header's in brackets.
std::string names(const RecordEditor& editor)
{
    // An empty name still gets its separating space, so an empty record shows as two spaces in a
    // row.
    std::string out;
    for (std::size_t i = 0; i < editor.size(); ++i) {
        const DestinationRecord& record = editor.at(i).record;
        if (!out.empty())
            out += ' ';
        if (record.isTourHeader())
            out += '[';
        out += toUtf8(record.text(DestinationRecord::name));
        if (record.isTourHeader())
            out += ']';
    }
    return out;
}

// Members are built in declaration order, so dir exists before store is formed from it; the
// constructor's editor(kind) replaces editor's default initializer.
struct Opened {
    TempDir dir;
    std::filesystem::path store;
    RecordEditor editor{StoreKind::tourBookRecords};
    explicit Opened(StoreKind kind, const std::vector<std::string>& lines)
        : store(dir / "Store.dat"), editor(kind)
    {
        writeBytes(store, storeOf(kind, lines));
        // Each Opened writes Store.dat anew in its own temporary folder, so no two cases share a
        // file.
        EXPECT_EQ(editor.open(store.u16string()).state, OpenState::opened);
    }
};

// Records that carry only a name, for insert.
std::vector<EditRecord> named(std::initializer_list<const char*> list)
{
    std::vector<EditRecord> records;
    for (const char* name : list) {
        EditRecord& record = records.emplace_back();
        record.record.setText(DestinationRecord::name, u(name));
    }
    return records;
}

struct EditCase {
    const char* what;
    std::function<void(RecordEditor&)> edit;
    const char* after;
};

const std::string before = "[Alps] Innsbruck Bozen [Coast] Nice Antibes Menton";

// Rows refer to the opened list; after is the list each edit must give, and the returned vectors
// are the rows the moved records end up on. setCell returns a refusal, so EXPECT_FALSE means it
// was taken. remove accepts rows in any order; a removed header's stops join the tour before it.
// Moving row 4 up crosses the Coast header into the Alps. newTour(1) puts the header after the
// last stop of row 1's tour; newRecord(3) adds an empty record right after that header. sortBy
// reorders within each tour only.
const EditCase editCases[] = {
    {"name", [](RecordEditor& e) { EXPECT_FALSE(e.setCell(2, 0, u"Bolzano")); },
     "[Alps] Innsbruck Bolzano [Coast] Nice Antibes Menton"},
    {"tour name", [](RecordEditor& e) { EXPECT_FALSE(e.setCell(3, 0, u"Riviera")); },
     "[Alps] Innsbruck Bozen [Riviera] Nice Antibes Menton"},
    {"insert", [](RecordEditor& e) { EXPECT_TRUE(e.insert(1, named({"Kufstein", "Wörgl"}))); },
     "[Alps] Kufstein Wörgl Innsbruck Bozen [Coast] Nice Antibes Menton"},
    {"remove several", [](RecordEditor& e) { EXPECT_TRUE(e.remove({6, 1, 4})); },
     "[Alps] Bozen [Coast] Antibes"},
    {"remove a tour header", [](RecordEditor& e) { EXPECT_TRUE(e.remove({3})); },
     "[Alps] Innsbruck Bozen Nice Antibes Menton"},
    {"move a stop up",
     [](RecordEditor& e) { EXPECT_EQ(e.move({5}, -1), std::vector<std::size_t>{4}); },
     "[Alps] Innsbruck Bozen [Coast] Antibes Nice Menton"},
    {"move two stops down together",
     [](RecordEditor& e) { EXPECT_EQ(e.move({4, 5}, +1), (std::vector<std::size_t>{5, 6})); },
     "[Alps] Innsbruck Bozen [Coast] Menton Nice Antibes"},
    {"move the first stop of a tour up into the tour before",
     [](RecordEditor& e) { EXPECT_EQ(e.move({4}, -1), std::vector<std::size_t>{3}); },
     "[Alps] Innsbruck Bozen Nice [Coast] Antibes Menton"},
    {"move a tour up past the tour before",
     [](RecordEditor& e) {
         // A header moves with its whole tour, so Coast and its three stops pass the Alps together
         // and take rows 0 to 3.
         EXPECT_EQ(e.move({3}, -1), (std::vector<std::size_t>{0, 1, 2, 3}));
     },
     "[Coast] Nice Antibes Menton [Alps] Innsbruck Bozen"},
    {"move stops to another tour",
     [](RecordEditor& e) {
         // Rows 4 and 6 go to the end of row 0's tour, after Bozen, in list order. In the drag
         // cases below, rows given as 6 and 1 also keep list order and land before Antibes, row 5;
         // dragging the Alps header to row 7 moves only that row, not its tour as move does.
         EXPECT_EQ(e.moveToTour({4, 6}, 0), (std::vector<std::size_t>{3, 4}));
     },
     "[Alps] Innsbruck Bozen Nice Menton [Coast] Antibes"},
    {"drag two rows to another place",
     [](RecordEditor& e) { EXPECT_EQ(e.moveTo({6, 1}, 5), (std::vector<std::size_t>{4, 5})); },
     "[Alps] Bozen [Coast] Nice Innsbruck Menton Antibes"},
    {"drag a row to the end",
     [](RecordEditor& e) { EXPECT_EQ(e.moveTo({0}, 7), std::vector<std::size_t>{6}); },
     "Innsbruck Bozen [Coast] Nice Antibes Menton [Alps]"},
    {"new tour after the current one",
     [](RecordEditor& e) { EXPECT_EQ(e.newTour(1, u"Lakes"), std::optional<std::size_t>(3)); },
     "[Alps] Innsbruck Bozen [Lakes] [Coast] Nice Antibes Menton"},
    {"new stop after a tour header",
     [](RecordEditor& e) { EXPECT_EQ(e.newRecord(3), std::optional<std::size_t>(4)); },
     "[Alps] Innsbruck Bozen [Coast]  Nice Antibes Menton"},
    {"sort by name within each tour", [](RecordEditor& e) { EXPECT_TRUE(e.sortBy(0, true)); },
     "[Alps] Bozen Innsbruck [Coast] Antibes Menton Nice"},
    {"sort by coordinate 1 descending", [](RecordEditor& e) { EXPECT_TRUE(e.sortBy(6, false)); },
     "[Alps] Innsbruck Bozen [Coast] Menton Nice Antibes"},
    {"paste a block from a spreadsheet",
     [](RecordEditor& e) {
         // The paste goes in at row 7, the end. Comma decimals and both LF and CR LF line ends are
         // read; the one-field line Lakes becomes a tour header holding Como, so 3 rows are
         // inserted.
         std::size_t inserted = 0;
         EXPECT_TRUE(e.paste(7, u"Monaco\t98000\t\t\t\t\t43,73\t7,42\t\t\nLakes\r\nComo\t22100\t\t\t\t\t45.81\t9.08",
                             &inserted));
         EXPECT_EQ(inserted, 3u);
     },
     "[Alps] Innsbruck Bozen [Coast] Nice Antibes Menton Monaco [Lakes] Como"},
};

TEST(RecordEditor, EveryEditIsUndoneAndRedone)
{
    // Each case gets a fresh copy of the store. The full copy taken before the edit must come back
    // after undo, so undo restores every field, not just names; undoing the only edit also brings
    // back the unmodified state, and after one redo nothing is left to redo.
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.what);
        Opened opened(StoreKind::tourBookRecords, tourLines);
        RecordEditor& editor = opened.editor;
        ASSERT_EQ(names(editor), before);
        const std::u16string lines = editor.copy({0, 1, 2, 3, 4, 5, 6}, DecimalStyle::point);
        c.edit(editor);
        EXPECT_EQ(names(editor), c.after);
        EXPECT_TRUE(editor.modified());
        ASSERT_TRUE(editor.undo());
        EXPECT_EQ(names(editor), before);
        EXPECT_EQ(editor.copy({0, 1, 2, 3, 4, 5, 6}, DecimalStyle::point), lines);
        EXPECT_FALSE(editor.modified());
        ASSERT_TRUE(editor.redo());
        EXPECT_EQ(names(editor), c.after);
        EXPECT_FALSE(editor.canRedo());
    }
}

TEST(RecordEditor, StopCountsFollowTheEdits)
{
    Opened opened(StoreKind::tourBookRecords, tourLines);
    RecordEditor& editor = opened.editor;
    // stopCount takes a header's row: the Alps at row 0 has 2 stops, the Coast at row 3 has 3.
    EXPECT_EQ(editor.stopCount(0), 2u);
    EXPECT_EQ(editor.stopCount(3), 3u);
    editor.moveToTour({4}, 0);
    // With Nice moved into the Alps the counts are 3 and 2, and the Coast header is now row 4.
    EXPECT_EQ(editor.stopCount(0), 3u);
    EXPECT_EQ(editor.stopCount(4), 2u);
    // records counts all seven rows, headers included; tourHeaders counts the two headers.
    EXPECT_EQ(editor.count().records, 7u);
    EXPECT_EQ(editor.count().tourHeaders, 2u);
    // What the store writer counts agrees once saved.
    ASSERT_TRUE(editor.save());
    RecordEditor again(StoreKind::tourBookRecords);
    again.open(opened.store.u16string());
    EXPECT_EQ(names(again), "[Alps] Innsbruck Bozen Nice [Coast] Antibes Menton");
    EXPECT_EQ(again.stopCount(0), 3u);
}

TEST(RecordEditor, ANewEditAfterUndoDropsTheRedoAndTheSavedState)
{
    Opened opened(StoreKind::tourBookRecords, tourLines);
    RecordEditor& editor = opened.editor;
    // The saved state is the one with A in row 1.
    editor.setCell(1, 0, u"A");
    ASSERT_TRUE(editor.save());
    EXPECT_FALSE(editor.modified());
    editor.undo();
    EXPECT_TRUE(editor.modified());
    // A new edit after an undo discards the redo step back to A.
    editor.setCell(1, 0, u"B");
    EXPECT_FALSE(editor.canRedo());
    editor.undo();
    EXPECT_TRUE(editor.modified());  // the saved "A" can't be reached any more
}

// refused is empty when the value must be taken, else the fault kind expected.
struct CellCase {
    std::size_t row;
    int column;
    std::u16string value;
    std::optional<CellFault::Kind> refused;
};

TEST(RecordEditor, CellsAreCheckedByTheImportsRules)
{
    const std::u16string longest(255, u'x');
    const std::u16string tooLong(256, u'x');
    // Columns: 0 name, 1 to 5 components, 6 and 7 coordinates, 9 a text. Column 6 takes -180 to
    // 180 with blanks around, a decimal comma or an empty cell, and column 7 takes U+2212 as a
    // minus; 180.0001, a letter prefix, two points and inf are refused. Texts take up to 255 units
    // and refuse 256, a header's name included. On the header row, columns 1 and 6 are not
    // editable.
    const CellCase cases[] = {
        {1, 6, u"48.137154", std::nullopt},
        {1, 6, u"48,137154", std::nullopt},
        {1, 6, u" -180 ", std::nullopt},
        {1, 7, u"\u221211.5", std::nullopt},  // the minus sign some spreadsheets write
        {1, 6, u"", std::nullopt},
        {1, 6, u"180.0001", CellFault::notCoordinate},
        {1, 6, u"N 48.1", CellFault::notCoordinate},
        {1, 7, u"1.5.2", CellFault::notCoordinate},
        {1, 7, u"inf", CellFault::notCoordinate},
        {1, 0, longest, std::nullopt},
        {1, 9, tooLong, CellFault::textTooLong},
        {0, 0, tooLong, CellFault::textTooLong},
        {0, 1, u"6020", CellFault::notEditable},
        {0, 6, u"1", CellFault::notEditable},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(toUtf8(c.value.substr(0, 20)) + " in column " + std::to_string(c.column));
        Opened opened(StoreKind::tourBookRecords, tourLines);
        RecordEditor& editor = opened.editor;
        auto fault = editor.setCell(c.row, c.column, c.value);
        ASSERT_EQ(fault.has_value(), c.refused.has_value());
        // A refusal keeps the entered value for the message and leaves neither a change nor an
        // undo step.
        if (fault) {
            EXPECT_EQ(fault->kind, *c.refused);
            EXPECT_EQ(fault->value, c.value);
            EXPECT_FALSE(editor.modified());
            EXPECT_FALSE(editor.canUndo());
        }
    }
}

TEST(RecordEditor, AnEditedCoordinateIsReadAsTheImportReadsIt)
{
    Opened opened(StoreKind::destinationBodies,
                  {"\"Home\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\""});
    RecordEditor& editor = opened.editor;
    // 48,5 is read as 48.5, as the import reads it; cellText writes six decimals with the
    // separator asked for.
    ASSERT_FALSE(editor.setCell(0, 6, u"48,5"));
    EXPECT_EQ(editor.cellText(0, 6, DecimalStyle::point), u"48.500000");
    EXPECT_EQ(editor.cellText(0, 6, DecimalStyle::comma), u"48,500000");
    EXPECT_EQ(editor.at(0).record.coordinate1, 48.5);
}

// A value of radians that reading as degrees and converting back does not
// give again, near `near`.
double oddRadians(double near)
{
    // Steps up one representable double at a time (towards 4.0, above both starting points) until
    // radians to degrees and back no longer gives the same value.
    double radians = near;
    while (radians * radiansToDegrees * degreesToRadians == radians)
        radians = std::nextafter(radians, 4.0);
    return radians;
}
// These make sure the exact-bytes test has coordinates that a conversion through degrees would
// change.
const double odd1 = oddRadians(0.84012345678912345);
const double odd2 = oddRadians(-0.2);

// Two destination bodies whose coordinates are such radians.
std::string oddStore()
{
    // Written value by value so the radians stay as they are. Each body has the name, the marker,
    // layout 3, no components, the two radians (the second a third of the first), the (0, "") and
    // (1, "") pairs and the closing 1, the order StoreBuilder::destination uses, after a head
    // counting 2 bodies.
    MemorySink sink;
    {
        BufferedWriter writer(sink);
        writeStoreHead(writer, 2);
        for (double radians : {odd1, odd2}) {
            writeString(writer, u"Odd");
            writeInteger(writer, RecordMarker);
            writeInteger(writer, 3);
            writeInteger(writer, 0);
            writeDouble(writer, radians);
            writeDouble(writer, radians / 3);
            writeInteger(writer, 0);
            writeString(writer, u"");
            writeInteger(writer, 1);
            writeString(writer, u"");
            writeInteger(writer, 1);
        }
    }
    return sink.bytes();
}

TEST(RecordEditor, ARecordNobodyChangedKeepsItsExactBytes)
{
    TempDir dir;
    const auto store = dir / "Favorites.dat";
    const std::string bytes = oddStore();
    writeBytes(store, bytes);
    RecordEditor editor(StoreKind::destinationBodies);
    ASSERT_EQ(editor.open(store.u16string()).state, OpenState::opened);
    // The degrees do not convert back to the store's radians...
    const DestinationRecordView view = editor.at(0).record.view();
    // The degrees the editor holds do not turn back into the stored radians, so an unchanged save
    // must write the store's own values rather than convert again.
    ASSERT_NE(view.coordinate1 * degreesToRadians, odd1);

    // ...and yet a save without edits writes the same bytes,
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(readBytes(store), bytes);
    // and so does one after the shown value was entered again and a text edited back.
    editor.setCell(1, 6, editor.cellText(1, 6, DecimalStyle::comma));
    editor.setCell(1, 0, u"Even");
    editor.setCell(1, 0, u"Odd");
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(readBytes(store), bytes);

    // Coordinate 1 of the second record edited: its coordinate 2 and the
    // first record stay as they were.
    editor.setCell(1, 6, u"10");
    ASSERT_TRUE(editor.save());
    const std::string saved = readBytes(store);
    ASSERT_EQ(saved.size(), bytes.size());
    // If no byte differed, last - first would wrap around to a huge size_t and fail, so the check
    // also demands a change; otherwise every changed byte must lie within a span of under 8 bytes.
    std::size_t first = saved.size(), last = 0;
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (saved[i] != bytes[i]) {
            first = std::min(first, i);
            last = i;
        }
    EXPECT_LT(last - first, 8u) << "more than the one double changed";
    RecordEditor again(StoreKind::destinationBodies);
    again.open(store.u16string());
    // The new value reads back as 10, while coordinate 2 of the same record and the first record
    // keep their exact radians.
    EXPECT_EQ(again.cellText(1, 6, DecimalStyle::point), u"10.000000");
    EXPECT_EQ(again.at(1).record.radians2, odd2 / 3);
    EXPECT_EQ(again.at(0).record.radians1, odd1);

    // The edit undone: the store's own value again, and its bytes.
    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(readBytes(store), bytes);
}

TEST(RecordEditor, OpeningEachKindOfFile)
{
    TempDir dir;
    const auto store = dir / "TourBookManager.dat";
    RecordEditor editor(StoreKind::tourBookRecords);

    // Not there: an empty list, made on the first save.
    OpenResult result = editor.open(store.u16string());
    EXPECT_EQ(result.state, OpenState::missing);
    EXPECT_FALSE(editor.readOnly());
    EXPECT_EQ(editor.size(), 0u);
    editor.newTour(std::nullopt, u"New tour");
    editor.newRecord(0);
    ASSERT_TRUE(editor.save());
    // The new record has an empty name, hence the trailing space.
    EXPECT_EQ(names(editor), "[New tour] ");
    ASSERT_TRUE(std::filesystem::exists(store));

    // Empty: an empty list.
    writeBytes(store, "");
    // An empty file counts as a store with no records.
    EXPECT_EQ(editor.open(store.u16string()).state, OpenState::opened);
    EXPECT_EQ(editor.size(), 0u);

    // Not a store file: refused, nothing read.
    writeBytes(store, "\"Alps\"\r\n");
    result = editor.open(store.u16string());
    EXPECT_EQ(result.state, OpenState::notAStore);
    ASSERT_TRUE(result.reason.fault());
    EXPECT_EQ(result.reason.fault()->kind, FaultKind::storeFormat);
    EXPECT_EQ(describe(result.reason), u"Unerwartetes DatenFormat");

    // Damaged: the records before the damage, read-only, with the reason.
    std::string whole = storeOf(StoreKind::tourBookRecords, tourLines);
    // With 10 bytes cut off the end, the records before the damage (all but Menton) are shown, the
    // editor turns read-only, edits and the save are refused, and the file keeps its cut bytes.
    writeBytes(store, whole.substr(0, whole.size() - 10));
    result = editor.open(store.u16string());
    EXPECT_EQ(result.state, OpenState::damaged);
    ASSERT_TRUE(result.reason.fault());
    EXPECT_EQ(result.reason.fault()->kind, FaultKind::storeFormat);
    EXPECT_EQ(describe(result.reason), u"Unerwartetes DatenFormat");
    EXPECT_TRUE(editor.readOnly());
    EXPECT_EQ(names(editor), "[Alps] Innsbruck Bozen [Coast] Nice Antibes");
    // setCell returns a refusal, remove returns false, and the paste inserts nothing, as size()
    // shows.
    EXPECT_TRUE(editor.setCell(1, 0, u"X"));
    EXPECT_FALSE(editor.remove({1}));
    EXPECT_TRUE(editor.paste(0, u"\"Lakes\""));  // nothing pasted
    EXPECT_EQ(editor.size(), 6u);
    EXPECT_FALSE(editor.save());
    EXPECT_EQ(readBytes(store), whole.substr(0, whole.size() - 10));
}

TEST(RecordEditor, APasteIsAllOrNothing)
{
    Opened opened(StoreKind::destinationBodies,
                  {"\"Home\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t1\t2\t\"\"\t\"\""});
    RecordEditor& editor = opened.editor;
    struct PasteCase {
        std::u16string text;
        std::u16string refusal;
    };
    const PasteCase cases[] = {
        {u"Work\t\t\t\t\t\t1\t2\t\t\nPark\t\t\t\t\t\tnorth\t2\t\t",
         u"Line 2: \"north\" is not a coordinate; nothing was written."},
        {u"Work\t\t\t\t\t\t1\t2\t\t\nTour header", u"Line 2: 1 field; a destination line has 8 to 10."},
        {std::u16string(u"Work\t\t\t\t\t\t1\t2\t\t\n").append(300, u'a').append(u"\t\t\t\t\t\t1\t2"),
         u"Line 2: a text is longer than 255 characters; nothing was written."},
    };
    for (const PasteCase& c : cases) {
        Outcome pasted = editor.paste(1, c.text);
        ASSERT_TRUE(pasted.fault());
        EXPECT_EQ(pasted.fault()->kind, FaultKind::line);
        EXPECT_EQ(describe(pasted), c.refusal);
        EXPECT_EQ(editor.size(), 1u);
        EXPECT_FALSE(editor.canUndo());
    }
}

TEST(RecordEditor, CopiedRowsAreTheExportsLinesAndPasteBack)
{
    Opened opened(StoreKind::tourBookRecords, tourLines);
    RecordEditor& editor = opened.editor;
    editor.setCell(2, 0, u"Gasthof \"Zur Post\"");
    // Rows come out in list order whatever order they are given in: 2, 3, 4. Quotes inside a text
    // are doubled, coordinates get six decimals with the comma asked for, and each line ends in CR
    // LF.
    const std::u16string copied = editor.copy({3, 2, 4}, DecimalStyle::comma);
    EXPECT_EQ(copied,
              u"\"Gasthof \"\"Zur Post\"\"\"\t\"39100\"\t\"\"\t\"\"\t\"\"\t\"\"\t46,490000\t11,350000\t\"\"\t\"\"\r\n"
              u"\"Coast\"\r\n"
              u"\"Nice\"\t\"06000\"\t\"\"\t\"\"\t\"\"\t\"\"\t43,700000\t7,260000\t\"\"\t\"\"\r\n");
    // Pasting the copy at row 0 reads it back, comma decimals included; Nice, now row 2, shows
    // 7.26 again.
    ASSERT_TRUE(editor.paste(0, copied));
    EXPECT_EQ(names(editor),
              "Gasthof \"Zur Post\" [Coast] Nice [Alps] Innsbruck Gasthof \"Zur Post\" [Coast] Nice "
              "Antibes Menton");
    EXPECT_EQ(editor.cellText(2, 7, DecimalStyle::point), u"7.260000");
}

TEST(RecordEditor, FindLooksAtEveryTextAndGoesAround)
{
    Opened opened(StoreKind::tourBookRecords, tourLines);
    RecordEditor& editor = opened.editor;
    // Column 9 of Menton's row gets MENU, so two cells of one row hold the search text.
    editor.setCell(6, 9, u"ask for the MENU");
    using P = RecordEditor::CellPosition;
    // Matching ignores case; the search runs through a row's columns before the next row and goes
    // around the end back to the start.
    auto found = editor.find(u"men", P{0, 0}, true, DecimalStyle::point);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->row, 6u);
    EXPECT_EQ(found->column, 0);
    found = editor.find(u"men", *found, true, DecimalStyle::point);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->column, 9);
    // From row 6 column 9 the next match forward is the same row's column 0, reached by going
    // around the list.
    found = editor.find(u"men", *found, true, DecimalStyle::point);  // around to the name again
    ASSERT_TRUE(found);
    EXPECT_EQ(found->column, 0);
    // Searching backward from row 6 finds 06000 in Nice's row 4; Antibes' 06600 does not contain
    // 060.
    found = editor.find(u"060", P{6, 0}, false, DecimalStyle::point);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->row, 4u);
    // Coordinates are not searched, even though cells show them as text.
    EXPECT_FALSE(editor.find(u"47.26", P{0, 0}, true, DecimalStyle::point));  // texts only
    EXPECT_FALSE(editor.find(u"Paris", P{0, 0}, true, DecimalStyle::point));
}

TEST(RecordEditor, AStoreFileChangedOnDiskIsNoticed)
{
    Opened opened(StoreKind::tourBookRecords, tourLines);
    RecordEditor& editor = opened.editor;
    EXPECT_EQ(editor.diskState(), DiskState::unchanged);
    std::string bytes = readBytes(opened.store);
    // One flipped bit keeps the size, so the editor must notice a change of content, not only of
    // length.
    bytes[bytes.size() - 5] ^= 1;  // same size, other content
    writeBytes(opened.store, bytes);
    EXPECT_EQ(editor.diskState(), DiskState::changed);
    editor.setCell(1, 0, u"Hall");
    // A save makes the file on disk match the editor again.
    ASSERT_TRUE(editor.save());
    EXPECT_EQ(editor.diskState(), DiskState::unchanged);
    std::filesystem::remove(opened.store);
    EXPECT_EQ(editor.diskState(), DiskState::changed);

    TempDir dir;
    RecordEditor fresh(StoreKind::destinationBodies);
    // A store opened while missing stays unchanged as long as it is missing; a file appearing
    // there, even an empty one, counts as a change.
    fresh.open((dir / "Favorites.dat").u16string());
    EXPECT_EQ(fresh.diskState(), DiskState::unchanged);
    writeBytes(dir / "Favorites.dat", "");
    EXPECT_EQ(fresh.diskState(), DiskState::changed);
}

TEST(RecordEditor, SavedEditsAreWhatTheExportShows)
{
    Opened opened(StoreKind::tourBookRecords, tourLines);
    RecordEditor& editor = opened.editor;
    // After the save the export shows the new name, 47,283 as 47.283000, and no Antibes.
    editor.setCell(1, 0, u"Hall in Tirol");
    editor.setCell(1, 6, u"47,283");
    editor.remove({5});
    ASSERT_TRUE(editor.save());
    EXPECT_FALSE(editor.modified());
    const auto text = opened.dir / "out.csv";
    ASSERT_TRUE(exportStoreFile(opened.store.u16string(), text.u16string(), DecimalStyle::point));
    EXPECT_EQ(readBytes(text),
              "\"Alps\"\r\n"
              "\"Hall in Tirol\"\t\"6020\"\t\"\"\t\"\"\t\"\"\t\"\"\t47.283000\t11.390000\t\"\"\t\"\"\r\n"
              "\"Bozen\"\t\"39100\"\t\"\"\t\"\"\t\"\"\t\"\"\t46.490000\t11.350000\t\"\"\t\"\"\r\n"
              "\"Coast\"\r\n"
              "\"Nice\"\t\"06000\"\t\"\"\t\"\"\t\"\"\t\"\"\t43.700000\t7.260000\t\"\"\t\"\"\r\n"
              "\"Menton\"\t\"06500\"\t\"\"\t\"\"\t\"\"\t\"\"\t43.770000\t7.490000\t\"\"\t\"\"\r\n");
}

// Every file-system call of a save, failing in turn: the old store file
// stays whole, no temporary file is left, the edits stay unsaved; and the
// next save without the fault writes them.
TEST(RecordEditor, ASaveThatFailsLeavesTheOldStoreWhole)
{
    using Op = test::FaultyFileSystem::Operation;
    using Kind = test::FaultyFileSystem::Kind;
    // Every file-system operation a save might use; for each, each call of one save fails in turn
    // with each fault.
    const Op operations[] = {Op::open,          Op::read,         Op::write,     Op::flush,
                             Op::close,         Op::replace,      Op::remove,    Op::seek,
                             Op::truncate,      Op::describeOpen, Op::describePath,
                             Op::resolveLinks,  Op::openForUpdate, Op::listFolderOf,
                             Op::createNew,     Op::lockWhole,    Op::lockBytes, Op::setOwner,
                             Op::setPermissions, Op::copyAttributes};
    struct Fault {
        Kind kind;
        SystemError error;
    };
    // An I/O error and a full disk with their system error codes, a write that stores fewer bytes
    // than asked, and a failed allocation.
    const Fault faults[] = {{Kind::error, {EIO, causeHardIO}},
                            {Kind::error, {ENOSPC, causeDiskFull}},
                            {Kind::shortWrite, {}},
                            {Kind::outOfMemory, {}}};

    // Enough records for the store to span several of the writer's buffers.
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back("\"Destination " + std::to_string(i) +
                        "\"\t\"80331\"\t\"München\"\t\"Marienplatz\"\t\"1\"\t\"\"\t48.137\t11.575\t\"\"\t\"\"");
    Opened opened(StoreKind::destinationBodies, lines);
    RecordEditor& editor = opened.editor;
    const std::string oldStore = readBytes(opened.store);
    ASSERT_GT(oldStore.size(), 3u * 65536);
    // The old store file, opened and edited, not saved.
    auto prepare = [&] {
        writeBytes(opened.store, oldStore);
        ASSERT_EQ(editor.open(opened.store.u16string()).state, OpenState::opened);
        editor.setCell(0, 0, u"Home");
        editor.remove({1, 2});
    };
    prepare();
    // The folder's files before any save, to check that no temporary file is left behind.
    const auto folder = test::filesIn(opened.dir.path());

    int injected = 0;
    for (Op op : operations) {
        // calls is the difference of counting.calls() around the save alone, so the dry run's open
        // and edit are not counted.
        int calls = 0;
        {
            test::FaultyFileSystem counting(op, 0);
            RecordEditor dryRun(StoreKind::destinationBodies);
            const auto copy = opened.dir / "copy.dat";
            writeBytes(copy, oldStore);
            // The calls of one save, counted on a copy of the same size.
            dryRun.open(copy.u16string());
            dryRun.setCell(0, 0, u"Home");
            int before = counting.calls();
            ASSERT_TRUE(dryRun.save());
            calls = counting.calls() - before;
            std::filesystem::remove(copy);
        }
        for (const Fault& fault : faults) {
            // A short write applies only to writes, and a failed allocation is not injected into
            // close.
            if (fault.kind == Kind::shortWrite && op != Op::write)
                continue;
            if (fault.kind == Kind::outOfMemory && op == Op::close)
                continue;
            // k picks the call that fails, from the first to the last of the save.
            for (int k = 1; k <= calls; ++k) {
                SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " call " + std::to_string(k));
                bool saved = false;
                bool struck = false;
                {
                    test::FaultyFileSystem files(op, k, fault.kind, fault.error);
                    // Any exception out of the save counts as a failed save.
                    try {
                        saved = editor.save().ok();
                    } catch (...) {
                        saved = false;
                    }
                    struck = files.struck();
                }
                ++injected;
                if (saved) {
                    // A fault the save does not depend on (a leftover's removal).
                    EXPECT_FALSE(editor.modified());
                    prepare();
                    continue;
                }
                // On failure the fault must really have struck, the store must keep its old bytes,
                // the folder must list the same files, and the edits must still be unsaved.
                EXPECT_TRUE(struck);
                EXPECT_EQ(readBytes(opened.store), oldStore);
                EXPECT_EQ(test::filesIn(opened.dir.path()), folder);
                EXPECT_TRUE(editor.modified());
                // Stops at the first failing injection so one fault does not repeat its messages
                // for every later call.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
    // With the faults gone the same edits save: 3000 records less the two removed, the first
    // renamed Home.
    EXPECT_GT(injected, 20);
    ASSERT_TRUE(editor.save());
    RecordEditor again(StoreKind::destinationBodies);
    again.open(opened.store.u16string());
    EXPECT_EQ(again.size(), 2998u);
    EXPECT_EQ(again.cellText(0, 0, DecimalStyle::point), u"Home");
}

// ---- adding the records of a file

const std::vector<std::string> homeLines = {
    "\"Zuhause\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.137154\t11.576124\t\"\"\t\"\"",
    "\"Büro\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.24902\t11.6512\t\"\"\t\"\"",
};

// The same two places in each format: one about 30 m from "Zuhause", one new.
const std::string tripText =
    "\"zuhause\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.1374\t11.5763\t\"\"\t\"\"\r\n"
    "\"Hafen\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t53.5417\t9.9841\t\"\"\t\"\"\r\n";
// The same two places as tripText in GPX, KML and GeoJSON: GPX names lat and lon, while KML
// coordinates and GeoJSON arrays give the longitude first.
const std::string tripGpx =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
    "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"48.1374\" lon=\"11.5763\"><name>zuhause</name></wpt>\n"
    "<wpt lat=\"53.5417\" lon=\"9.9841\"><name>Hafen</name></wpt>\n</gpx>\n";
const std::string tripKml =
    "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
    "<Placemark><name>zuhause</name><Point><coordinates>11.5763,48.1374</coordinates></Point></Placemark>\n"
    "<Placemark><name>Hafen</name><Point><coordinates>9.9841,53.5417</coordinates></Point></Placemark>\n"
    "</Document></kml>\n";
const std::string tripGeoJson =
    "{\"type\": \"FeatureCollection\", \"features\": [\n"
    "{\"type\": \"Feature\", \"properties\": {\"name\": \"zuhause\"}, \"geometry\": {\"type\": "
    "\"Point\", \"coordinates\": [11.5763, 48.1374]}},\n"
    "{\"type\": \"Feature\", \"properties\": {\"name\": \"Hafen\"}, \"geometry\": {\"type\": "
    "\"Point\", \"coordinates\": [9.9841, 53.5417]}}]}\n";

// One report line per text line, each ended by LF.
std::string lines(const std::vector<std::u16string>& report)
{
    std::string out;
    for (const std::u16string& line : report)
        out += toUtf8(line) + "\n";
    return out;
}

TEST(RecordEditor, AFileOfEachFormatIsMergedAsOneEdit)
{
    const std::string merged =
        "= 1 \"zuhause\": already there as 1 \"Zuhause\", 30 m apart\n"
        "+ 2 \"Hafen\" (53.541700, 9.984100)\n"
        "Added 1, already there 1.\n";
    struct Case {
        const char* file;
        std::string bytes;  // empty: the file of the same name in tests/fixtures/maps
        double within;
        std::string names;
        std::string report;
    };
    // zuhause lies about 30 m from Zuhause: a merge within 50 m finds it, within 10 m adds it.
    // no-extension holds GPX bytes under a name without an extension. custom-map.kmz comes from
    // the fixtures, and only its resulting names are checked, not its report.
    const Case cases[] = {
        {"trip.csv", tripText, 50, "Zuhause Büro Hafen", merged},
        {"trip.txt", tripText, 10, "Zuhause Büro zuhause Hafen",
         "+ 1 \"zuhause\" (48.137400, 11.576300)\n+ 2 \"Hafen\" (53.541700, 9.984100)\n"
         "Added 2, already there 0.\n"},
        {"trip.gpx", tripGpx, 50, "Zuhause Büro Hafen", merged},
        {"trip.kml", tripKml, 50, "Zuhause Büro Hafen", merged},
        {"trip.geojson", tripGeoJson, 50, "Zuhause Büro Hafen", merged},
        {"no-extension", tripGpx, 50, "Zuhause Büro Hafen", merged},
        {"custom-map.kmz", "", 50, "Zuhause Büro Konstanz Hafen Meersburg Fähre Lindau Leuchtturm",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Opened opened(StoreKind::destinationBodies, homeLines);
        RecordEditor& editor = opened.editor;
        std::filesystem::path file = opened.dir / c.file;
        if (c.bytes.empty())
            std::filesystem::copy_file(std::filesystem::path(QZ_SOURCE_DIR) / "tests/fixtures/maps" /
                                           c.file,
                                       file);
        else
            writeBytes(file, c.bytes);
        MergeRules rules;
        rules.withinMetres = c.within;
        rules.order = CoordinateOrder::latLon;  // the list's places fit either order
        const FileMerge result = editor.mergeFile(file.u16string(), rules);
        ASSERT_TRUE(result.outcome) << toUtf8(describe(result.outcome));
        EXPECT_FALSE(result.needsOrder);
        EXPECT_EQ(names(editor), c.names);
        if (!c.report.empty()) {
            EXPECT_EQ(lines(result.report), c.report);
        }
        // The added rows follow the two existing ones, from row 2 to the last.
        ASSERT_FALSE(result.rows.empty());
        EXPECT_EQ(result.rows.front(), 2u);
        EXPECT_EQ(result.rows.back(), editor.size() - 1);
        EXPECT_TRUE(editor.modified());
        // One edit: undone and done again whole.
        ASSERT_TRUE(editor.undo());
        EXPECT_EQ(names(editor), "Zuhause Büro");
        EXPECT_FALSE(editor.canUndo());
        EXPECT_FALSE(editor.modified());
        ASSERT_TRUE(editor.redo());
        EXPECT_EQ(names(editor), c.names);
        // Again: nothing more to add, and no edit.
        const FileMerge again = editor.mergeFile(file.u16string(), rules);
        ASSERT_TRUE(again.outcome);
        EXPECT_TRUE(again.rows.empty());
        EXPECT_EQ(toUtf8(again.report.back()).substr(0, 8), "Added 0,");
        editor.undo();
        EXPECT_EQ(names(editor), "Zuhause Büro");
    }
}

TEST(RecordEditor, ToursAreMergedWholeAndLooseStopsBeforeTheFirstTour)
{
    Opened opened(StoreKind::tourBookRecords, tourLines);
    RecordEditor& editor = opened.editor;
    const std::filesystem::path file = opened.dir / "TourBook.csv";
    // Vaduz comes before any tour; " alps" has the same stops as Alps; Lakes with Como is new.
    writeBytes(file,
               "\"Vaduz\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t47.14\t9.52\t\"\"\t\"\"\r\n"
               "\" alps\"\r\n" +
                   tourLines[1] + "\r\n" + tourLines[2] +
                   "\r\n"
                   "\"Lakes\"\r\n"
                   "\"Como\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t45.81\t9.08\t\"\"\t\"\"\r\n");
    const FileMerge result = editor.mergeFile(file.u16string(), MergeRules{});
    ASSERT_TRUE(result.outcome) << toUtf8(describe(result.outcome));
    // The loose Vaduz goes before the first tour at row 0 and the new tour to the end, so the
    // added rows are 0, 8 and 9; the Alps header is now row 1.
    EXPECT_EQ(names(editor),
              "Vaduz [Alps] Innsbruck Bozen [Coast] Nice Antibes Menton [Lakes] Como");
    EXPECT_EQ(result.rows, (std::vector<std::size_t>{0, 8, 9}));
    EXPECT_EQ(lines(result.report),
              "+ 1 \"Vaduz\" (47.140000, 9.520000)\n"
              "= tour \" alps\" (2 stops): already there as tour 1 \"Alps\", stops up to 0 m apart\n"
              "+ tour \"Lakes\" (1 stop)\n"
              "Added 2, already there 1.\n");
    EXPECT_EQ(editor.stopCount(1), 2u);
    EXPECT_EQ(editor.stopCount(8), 1u);
    ASSERT_TRUE(editor.undo());
    EXPECT_EQ(names(editor), before);
}

TEST(RecordEditor, AFileThatDoesNotSayWhichCoordinateIsTheLatitude)
{
    struct Case {
        std::string sydney;  // a record whose coordinate beyond 90 tells the order, or none
        std::optional<CoordinateOrder> order;
        bool asks;
        const char* hafen;  // coordinate1, coordinate2 of the added place
    };
    // The two listed places fit either order. With no order given and nothing in the list to
    // decide, the merge asks and changes nothing. A given lonLat order stores the GPX point
    // longitude first. A Sydney record with 151.21 in second place makes the list latLon, in first
    // place lonLat.
    const Case cases[] = {
        {"", std::nullopt, true, ""},
        {"", CoordinateOrder::lonLat, false, "9.984100 53.541700"},
        {"-33.86\t151.21", std::nullopt, false, "53.541700 9.984100"},
        {"151.21\t-33.86", std::nullopt, false, "9.984100 53.541700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sydney);
        std::vector<std::string> list = homeLines;
        if (!c.sydney.empty())
            list.push_back("\"Sydney\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t" + c.sydney + "\t\"\"\t\"\"");
        Opened opened(StoreKind::destinationBodies, list);
        RecordEditor& editor = opened.editor;
        const std::filesystem::path file = opened.dir / "trip.gpx";
        writeBytes(file, tripGpx);
        MergeRules rules;
        rules.order = c.order;
        // A limit of 0 keeps zuhause, 30 m off, from matching, so both GPX places are added and
        // Hafen, the second, is the last row.
        rules.withinMetres = 0;
        const FileMerge result = editor.mergeFile(file.u16string(), rules);
        ASSERT_TRUE(result.outcome);
        EXPECT_EQ(result.needsOrder, c.asks);
        if (c.asks) {
            EXPECT_EQ(editor.size(), list.size());
            EXPECT_FALSE(editor.canUndo());
            EXPECT_TRUE(result.report.empty());
            continue;
        }
        const std::size_t hafen = editor.size() - 1;
        EXPECT_EQ(toUtf8(editor.cellText(hafen, 6, DecimalStyle::point) + u" " +
                         editor.cellText(hafen, 7, DecimalStyle::point)),
                  c.hafen);
    }
}

TEST(RecordEditor, ARefusedFileLeavesTheListAsItWas)
{
    struct Case {
        const char* file;
        std::string bytes;  // empty: no file
        FaultKind kind;
        const char* refusal;  // the words, when they do not name the file
    };
    // Empty bytes leave no file, so missing.csv cannot be read. A store file given as input is
    // refused as such, a header line is refused in a list of destination bodies, and a GPX cut at
    // 120 bytes fails with a worded fault whose kind is not checked.
    const Case cases[] = {
        {"bad.csv", "\"Park\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\tnorth\t2\t\"\"\t\"\"\r\n", FaultKind::line,
         "Line 1: \"north\" is not a coordinate; nothing was written."},
        {"TourBook.csv", "\"Alps\"\r\n" + tourLines[1] + "\r\n", FaultKind::line,
         "Line 1: 1 field; a destination line has 8 to 10."},
        {"missing.csv", "", FaultKind::cantRead, nullptr},
        {"Favorites.dat", storeOf(StoreKind::destinationBodies, homeLines), FaultKind::storeAsInput,
         nullptr},
        {"cut.gpx", tripGpx.substr(0, 120), FaultKind::worded, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Opened opened(StoreKind::destinationBodies, homeLines);
        RecordEditor& editor = opened.editor;
        const std::filesystem::path file = opened.dir / c.file;
        if (!c.bytes.empty())
            writeBytes(file, c.bytes);
        MergeRules rules;
        rules.order = CoordinateOrder::latLon;
        const FileMerge result = editor.mergeFile(file.u16string(), rules);
        ASSERT_FALSE(result.outcome);
        ASSERT_TRUE(result.outcome.fault());
        if (c.kind != FaultKind::worded) {
            EXPECT_EQ(result.outcome.fault()->kind, c.kind);
        }
        const std::u16string words = describe(result.outcome);
        EXPECT_FALSE(words.empty());
        if (c.refusal) {
            EXPECT_EQ(toUtf8(words), c.refusal);
        }
        // Each refusal leaves the list, the undo history, the modified flag and the report as they
        // were.
        EXPECT_EQ(names(editor), "Zuhause Büro");
        EXPECT_FALSE(editor.canUndo());
        EXPECT_FALSE(editor.modified());
        EXPECT_TRUE(result.report.empty());
    }
}

}  // namespace
}  // namespace qz::edit
