// The records window on a fake table window: which store files it opens and
// how, the caption and the status line, and the questions before closing
// and before replacing a store file that changed on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include "app/RecordsWindow.h"
#include "convert/Export.h"
#include "convert/Import.h"
#include "platform/Folder.h"
#include "platform/Text.h"
#include "store/StoreWriter.h"
#include "support/StoreLists.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// What the user does while the window is open, given the window's model and
// events.
using Script = std::function<void(ui::TableModel&, ui::TableEvents&)>;

class FakeTable final : public ui::TableWindow {
public:
    // The answers and questions are references to the backend's queue and list, so answers queued
    // by a test before run() are used up here, and the questions asked stay readable after the
    // window and this table are gone.
    FakeTable(Script script, std::deque<int>& answers, std::vector<std::u16string>& questions)
        : script_(std::move(script)), answers_(answers), questions_(questions)
    {
    }
    // This stands in for the modal loop. It records the action labels and accessible names,
    // signals windowOpened, then runs the test's script synchronously. When the script returns,
    // runModal returns and the window's run() carries on.
    void runModal(ui::DialogWindow*, ui::TableModel& model, ui::TableEvents& events,
                  std::span<const ui::TableAction> actions) override
    {
        for (const ui::TableAction& action : actions) {
            labels.emplace_back(action.label);
            names[action.id] = action.accessibleName;
        }
        // This must come before the script, whose first checks of caption, status and enabled
        // actions depend on the window having reacted to being opened.
        events.windowOpened();
        script_(model, events);
    }
    void close() override { closed = true; }
    void setCaption(std::u16string_view text) override { caption = text; }
    void setStatus(std::u16string_view text) override { status = text; }
    void enable(int id, bool on) override { enabled[id] = on; }
    void setReadOnly(bool on) override { readOnly = on; }
    void reload() override {}
    std::vector<int> selectedRows() const override { return selected; }
    // The current row is the first selected row, or -1 when nothing is selected.
    int currentRow() const override { return selected.empty() ? -1 : selected.front(); }
    int currentColumn() const override { return 0; }
    void select(const std::vector<int>& rows, int) override { selected = rows; }
    std::u16string clipboardText() const override { return clipboard; }
    void setClipboardText(std::u16string_view text) override { clipboard = text; }
    void tell(std::u16string_view text) override { told.emplace_back(text); }
    int ask(std::u16string_view text, std::span<const std::u16string_view> buttons) override
    {
        questions_.emplace_back(text);
        // With no queued answer, it picks the last button. With three buttons an unscripted
        // question therefore gets 2, which is the answer that keeps the window open in
        // ClosingWithUnsavedChangesAsksSaveDiscardOrCancel.
        int answer = answers_.empty() ? static_cast<int>(buttons.size()) - 1 : answers_.front();
        if (!answers_.empty())
            answers_.pop_front();
        return answer;
    }
    std::optional<std::u16string> askText(std::u16string_view, std::u16string_view) override
    {
        // Text input is always declined, as if the user cancelled.
        return std::nullopt;
    }
    void tellWithDetails(std::u16string_view text, std::u16string_view more) override
    {
        // The summary goes into told just like a plain tell; only the longer text goes into
        // details.
        told.emplace_back(text);
        details.emplace_back(more);
    }
    std::optional<std::u16string> chooseFile(std::u16string_view, std::u16string_view,
                                             std::span<const std::u16string> shown) override
    {
        // Keeps the patterns the chooser would offer so tests can check them, then gives back
        // whatever the test put in chosen. A nullopt acts as a cancelled chooser.
        patterns.assign(shown.begin(), shown.end());
        return chosen;
    }

    std::u16string caption, status, clipboard;
    std::vector<std::u16string> labels, told, details, patterns;
    std::optional<std::u16string> chosen;  // what the file chooser gives
    // Keyed by action id. Reading an id that was never set through operator[] gives false.
    std::map<int, bool> enabled;
    std::map<int, std::u16string> names;  // for a screen reader
    std::vector<int> selected;
    bool readOnly = false;
    bool closed = false;

private:
    Script script_;
    std::deque<int>& answers_;
    std::vector<std::u16string>& questions_;
};

class FakeBackend final : public ui::Backend {
public:
    // There is no dialog window behind the table, so the window under test gets a null parent
    // dialog.
    std::unique_ptr<ui::DialogWindow> createDialogWindow() override { return nullptr; }
    std::unique_ptr<ui::TableWindow> createTableWindow() override
    {
        // Each table is built from the current script and from references to this backend's
        // answers and questions. That is why a test sets the script and answers before calling
        // run().
        auto made = std::make_unique<FakeTable>(script, answers, questions);
        // Only a non-owning pointer is kept; the window owns the table through the returned
        // unique_ptr.
        table = made.get();
        return made;
    }
    ui::IconHandle loadIcon(int) override { return 0; }
    // Only the text is kept; the caption and kind are dropped.
    void messageBox(ui::DialogWindow*, std::u16string_view, std::u16string_view text,
                    MessageKind) override
    {
        messages.emplace_back(text);
    }
    int runMessageLoop() override { return 0; }
    std::u16string chooseFolder(ui::DialogWindow*, std::u16string_view, std::u16string_view) override
    {
        // Folder choice, settings and remember all do nothing: nothing is stored, and saving a
        // setting always reports success.
        return {};
    }
    std::u16string setting(std::u16string_view, std::u16string_view) override { return {}; }
    bool remember(std::u16string_view, std::u16string_view, std::u16string_view) override
    {
        return true;
    }

    // The default script does nothing, so runModal returns at once.
    Script script = [](ui::TableModel&, ui::TableEvents&) {};
    std::deque<int> answers;  // the buttons pressed in the questions, in turn
    std::vector<std::u16string> questions;
    std::vector<std::u16string> messages;
    FakeTable* table = nullptr;  // valid while the script runs
};

class RecordsWindowTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order. dir_ is ready before store_ is built from it,
    // and store_ before path_ is taken from it; reordering the fields would break this.
    RecordsWindowTest() : store_(dir_ / "Favorites.dat"), path_(store_.u16string()) {}

    // Returns what the window's run gives back. The tests show this is a save summary when the
    // window saved something and nullopt otherwise. Messages the recorder caught are added to
    // backend_.messages so each test checks a single list.
    std::optional<std::u16string> run(DataSet dataSet = DataSet::AddressBook)
    {
        test::MessageRecorder recorder;
        RecordsWindow window(backend_, nullptr, dataSet, path_, dir_.path().u16string(),
                             DecimalStyle::point);
        auto saved = window.run();
        for (const auto& text : recorder.texts())
            backend_.messages.push_back(text);
        return saved;
    }

    void storeOf(const std::string& lines)
    {
        RecordList records;
        ASSERT_TRUE(importExchangeBytes(lines, StoreKind::destinationBodies, records));
        ASSERT_TRUE(writeAddressFile(path_, records));
    }

    TempDir dir_;
    std::filesystem::path store_;
    std::u16string path_;
    FakeBackend backend_;
};

// One exchange line of ten tab-separated fields ending in CRLF: name "Home", with 48.1 and 11.5 in
// columns 6 and 7.
const std::string home = "\"Home\"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\t48.1\t11.5\t\"\"\t\"\"\r\n";

TEST_F(RecordsWindowTest, AMissingStoreIsAnEmptyListMadeOnSave)
{
    backend_.script = [&](ui::TableModel& model, ui::TableEvents& events) {
        FakeTable& table = *backend_.table;
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(table.caption, u"AddressBook \u2014 " + displayPath(path_));
        EXPECT_EQ(table.status,
                  u"0 records \u2014 " + displayPath(path_) + u" is not there yet; saving makes it.");
        // Add makes an empty row 0. cellEdited returns nullopt when the edit is accepted, so
        // EXPECT_FALSE means the name was taken.
        events.command(actionAdd);
        EXPECT_FALSE(events.cellEdited(0, 0, u"Home"));
        EXPECT_EQ(table.caption, u"*AddressBook \u2014 " + displayPath(path_));
        events.command(actionSave);
        EXPECT_EQ(table.caption, u"AddressBook \u2014 " + displayPath(path_));
        // Nothing is unsaved after Save, so closing is allowed without a question, as the empty
        // questions list confirms.
        EXPECT_TRUE(events.closing());
    };
    auto saved = run();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, u"AddressBook: 1 record saved to " + displayPath(path_));
    EXPECT_TRUE(std::filesystem::exists(store_));
    EXPECT_TRUE(backend_.questions.empty());
    EXPECT_TRUE(backend_.messages.empty());
}

TEST_F(RecordsWindowTest, AFileThatIsNoStoreIsRefusedWithoutAWindow)
{
    // A line of exchange text rather than store bytes.
    writeBytes(store_, "\"Home\"\t\"\"\r\n");
    EXPECT_FALSE(run());
    // backend_ is new for each test, so a null table shows that no table window was ever created.
    EXPECT_EQ(backend_.table, nullptr);
    EXPECT_EQ(backend_.messages, std::vector<std::u16string>{
                                     displayPath(path_) +
                                     u" is not a store file of the device; it was not opened."});
    EXPECT_EQ(readBytes(store_), "\"Home\"\t\"\"\r\n");
}

TEST_F(RecordsWindowTest, ADamagedStoreIsShownReadOnlyWithTheReason)
{
    // A two-record store cut 6 bytes short, which damages the second record and leaves the first
    // readable.
    storeOf(home + home);
    std::string bytes = readBytes(store_);
    writeBytes(store_, bytes.substr(0, bytes.size() - 6));
    backend_.script = [&](ui::TableModel& model, ui::TableEvents& events) {
        FakeTable& table = *backend_.table;
        EXPECT_TRUE(table.readOnly);
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_FALSE(model.isEditable(0, 0));
        EXPECT_EQ(table.caption, u"AddressBook \u2014 " + displayPath(path_) + u" (read-only)");
        EXPECT_EQ(table.status, u"1 record \u2014 Read-only: the store file is damaged "
                                u"(Unerwartetes DatenFormat); the records before the damage are "
                                u"shown.");
        // Save is disabled, and Delete followed by Save through command() changes nothing: the row
        // count is still 1 and the file keeps its cut bytes.
        EXPECT_FALSE(table.enabled[actionSave]);
        table.selected = {0};
        events.command(actionDelete);
        events.command(actionSave);
        EXPECT_EQ(model.rowCount(), 1);
        EXPECT_TRUE(events.closing());
    };
    EXPECT_FALSE(run());
    EXPECT_EQ(readBytes(store_), bytes.substr(0, bytes.size() - 6));
}

TEST_F(RecordsWindowTest, ARefusedCellTellsWhy)
{
    storeOf(home);
    backend_.script = [&](ui::TableModel& model, ui::TableEvents& events) {
        // Column 6 holds a coordinate; column 8 is a text field limited to 255 characters.
        EXPECT_EQ(events.cellEdited(0, 6, u"north"),
                  std::optional<std::u16string>(u"\"north\" is not a coordinate: degrees from -180 "
                                                u"to 180, such as 48.137154 or 48,137154."));
        EXPECT_EQ(events.cellEdited(0, 8, std::u16string(256, u'x')),
                  std::optional<std::u16string>(
                      u"The text has 256 characters; the device keeps at most 255."));
        // A refused edit keeps the old value, shown with six decimals: 48.1 becomes "48.100000".
        EXPECT_EQ(model.cell(0, 6), u"48.100000");
        EXPECT_TRUE(events.closing());
    };
    run();
}

TEST_F(RecordsWindowTest, ClosingWithUnsavedChangesAsksSaveDiscardOrCancel)
{
    storeOf(home);
    const std::string before = readBytes(store_);
    const std::u16string question = u"AddressBook has unsaved changes. Save them?";
    // These are the button indexes of the closing question: 0 Save, 1 Discard, 2 Cancel.
    for (int answer : {2, 1, 0}) {
        SCOPED_TRACE(answer);
        backend_.questions.clear();
        backend_.answers = {answer};
        bool closes = false;
        backend_.script = [&](ui::TableModel&, ui::TableEvents& events) {
            EXPECT_FALSE(events.cellEdited(0, 0, u"Work"));
            closes = events.closing();
        };
        auto saved = run();
        EXPECT_EQ(backend_.questions, std::vector<std::u16string>{question});
        EXPECT_EQ(closes, answer != 2);           // Cancel keeps the window
        EXPECT_EQ(saved.has_value(), answer == 0);  // Save saves
        // The file is rewritten only on Save; Discard and Cancel leave its bytes as they were.
        EXPECT_EQ(readBytes(store_) == before, answer != 0);
    }
}

TEST_F(RecordsWindowTest, AStoreChangedOnDiskIsReplacedOnlyWhenTheUserSaysSo)
{
    storeOf(home);
    const std::u16string question =
        displayPath(path_) +
        u" was changed on disk since it was opened here. Replace it with the records shown here?";
    // In the replace question, 1 keeps the file on disk and 0 replaces it with the records shown.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        // Each round starts again from a one-record store, because the previous round may have
        // replaced it.
        storeOf(home);
        backend_.questions.clear();
        backend_.answers = {answer};
        std::string changed;
        backend_.script = [&](ui::TableModel&, ui::TableEvents& events) {
            EXPECT_FALSE(events.cellEdited(0, 0, u"Work"));
            storeOf(home + home);  // an import meanwhile
            changed = readBytes(store_);
            events.command(actionSave);
            backend_.answers = {1};  // then Discard when closing
            events.closing();
        };
        run();
        // The replace question comes first; the closing question, answered with Discard, follows
        // it.
        ASSERT_FALSE(backend_.questions.empty());
        EXPECT_EQ(backend_.questions.front(), question);
        if (answer == 1) {
            // The user declined, so the two-record import made meanwhile is still there byte for
            // byte.
            EXPECT_EQ(readBytes(store_), changed);
        } else {
            const auto text = dir_ / "out.csv";
            // The file was replaced: exporting it shows the window's edited first record, "Work",
            // at the start.
            ASSERT_TRUE(exportStoreFile(path_, text.u16string(), DecimalStyle::point));
            EXPECT_EQ(readBytes(text).substr(0, 7), "\"Work\"\t");
        }
    }
}

TEST_F(RecordsWindowTest, AddFromFileMergesTellsTheReportAndIsUndoneAsOne)
{
    storeOf(home);
    const std::filesystem::path trip = dir_ / "trip.gpx";
    // HOME lies about 13 m from Home when coordinate1 is read as the latitude; Hafen is a new
    // place either way.
    writeBytes(trip, "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                     "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                     "<wpt lat=\"48.1001\" lon=\"11.5001\"><name>HOME</name></wpt>\n"
                     "<wpt lat=\"53.5\" lon=\"9.9\"><name>Hafen</name></wpt>\n</gpx>\n");
    const std::u16string ask = u"Which of the list's coordinates takes the latitude of the places "
                               u"of " + displayPath(trip.u16string()) +
                               u"? The coordinates of the list fit either way.";
    struct Case {
        std::optional<std::u16string> chosen;
        std::deque<int> answers;  // coordinate1, coordinate2, Cancel
        int rows;
        std::u16string hafen;  // its coordinates, or the words told
    };
    // The cases are: answer 0 merges HOME into Home and adds Hafen, giving 2 rows. Answer 1 swaps
    // the axes and adds both. Answer 2 cancels the order question. nullopt cancels the chooser. A
    // missing file is told and nothing is asked.
    const Case cases[] = {
        {trip.u16string(), {0}, 2, u"53.500000 9.900000"},
        // Home's place is another one then: both are added.
        {trip.u16string(), {1}, 3, u"9.900000 53.500000"},
        {trip.u16string(), {2}, 1, u""},
        {std::nullopt, {}, 1, u""},
        {(dir_ / "nothing.csv").u16string(), {}, 1,
         displayPath((dir_ / "nothing.csv").u16string()) + u" was not found."},
    };
    for (const Case& c : cases) {
        // Cases without answers share the trace -1.
        SCOPED_TRACE(c.answers.empty() ? -1 : c.answers.front());
        backend_.answers = c.answers;
        backend_.questions.clear();
        backend_.script = [&](ui::TableModel& model, ui::TableEvents& events) {
            FakeTable& table = *backend_.table;
            // chosen has to be set inside the script, because this table only exists once run()
            // has created it.
            table.chosen = c.chosen;
            EXPECT_TRUE(table.enabled[actionAddFromFile]);
            EXPECT_NE(std::find(table.labels.begin(), table.labels.end(), u"Add from &file\u2026"),
                      table.labels.end());
            EXPECT_EQ(table.names[actionAddFromFile], u"AddressBook: Add from file\u2026");
            events.command(actionAddFromFile);
            EXPECT_EQ(model.rowCount(), c.rows);
            // Only the case that reads coordinate1 as the latitude finds HOME already there, so
            // only it has this report.
            if (c.rows == 2) {
                EXPECT_EQ(table.told, std::vector<std::u16string>{u"Added 1, already there 1."});
                ASSERT_EQ(table.details.size(), 1u);
                EXPECT_EQ(table.details[0],
                          u"= 1 \"HOME\": already there as 1 \"Home\", 13 m apart\n"
                          u"+ 2 \"Hafen\" (53.500000, 9.900000)\n"
                          u"Added 1, already there 1.\n");
                EXPECT_EQ(table.status, u"2 records \u2014 Added 1, already there 1.");
            }
            // The added rows end with Hafen, which is selected and marks the caption as unsaved. A
            // single Undo removes the whole addition.
            if (c.rows > 1) {
                const int last = c.rows - 1;
                EXPECT_EQ(model.cell(last, 6) + u" " + model.cell(last, 7), c.hafen);
                EXPECT_EQ(table.selected.back(), last);
                EXPECT_EQ(table.caption.substr(0, 1), u"*");
                events.command(actionUndo);
                EXPECT_EQ(model.rowCount(), 1);
            } else if (!c.hafen.empty()) {
                EXPECT_EQ(table.told, std::vector<std::u16string>{c.hafen});
            } else {
                EXPECT_TRUE(table.told.empty());
            }
            // The chooser is called in every case, even the cancelled one, so every pattern must
            // have been offered each time.
            const std::vector<std::u16string> every = {u"*.csv", u"*.txt", u"*.tsv", u"*.gpx",
                                                       u"*.kml", u"*.kmz", u"*.geojson"};
            for (const std::u16string& pattern : every)
                EXPECT_NE(std::find(table.patterns.begin(), table.patterns.end(), pattern),
                          table.patterns.end())
                    << toUtf8(pattern);
            // This fails only if the window agrees to close while rows other than the original one
            // remain.
            EXPECT_FALSE(events.closing() && model.rowCount() != 1);
        };
        run();
        // The order question is asked only when a GPX file was actually read, which are exactly
        // the cases that queue answers.
        EXPECT_EQ(backend_.questions.empty(), c.answers.empty());
        if (!c.answers.empty()) {
            EXPECT_EQ(backend_.questions.front(), ask);
        }
    }
}

}  // namespace
}  // namespace qz
