/*
 * Runs the modal records window of one data set's store file. RecordsWindow opens the file in an
 * edit::RecordEditor, passes itself to the backend's table window, answers its questions about
 * rows and cells, and turns its commands into editor calls. The editor holds the records, the undo
 * history and the modified and read-only flags; the window only shows them. After each change,
 * changed reloads and reselects, and refreshState redraws caption, enabled buttons and status line
 * from the editor. status_ appears only when it is set before refreshState runs. run returns the
 * text of the last successful save, or nothing.
 */
#include "app/RecordsWindow.h"

#include <array>
#include <utility>

#include "app/DeviceFolder.h"
#include "convert/Formats.h"
#include "convert/Merge.h"
#include "convert/Wording.h"
#include "platform/Folder.h"
#include "platform/Message.h"
#include "platform/Text.h"

namespace qz {

namespace {

using ui::KeyChord;
using ui::TableAction;

KeyChord ctrl(char16_t letter)
{
    // Sets only the letter; every other field keeps KeyChord's default.
    KeyChord key;
    key.letter = letter;
    return key;
}

KeyChord special(KeyChord::Special which, bool alt = false)
{
    KeyChord key;
    key.special = which;
    key.alt = alt;
    return key;
}

// The buttons in their order, and the keys; the tour book's "Add" is "New stop".
// `fileName` is what a screen reader says for "Add from file…".
std::vector<TableAction> actionsFor(StoreKind kind, std::u16string_view fileName)
{
    const bool tours = kind == StoreKind::tourBookRecords;
    std::vector<TableAction> actions = {
        {actionAdd, tours ? u"New stop" : u"Add", special(KeyChord::insert), true},
    };
    // "New tour" goes in right after "New stop", so it exists only for the tour book and the rest
    // keep their order.
    if (tours)
        actions.push_back({actionNewTour, u"New tour", ctrl(u'T'), true});
    const TableAction rest[] = {
        {actionDelete, u"Delete", special(KeyChord::del), true},
        {actionUp, u"Up", special(KeyChord::up, true), true},
        {actionDown, u"Down", special(KeyChord::down, true), true},
        {actionSort, u"Sort", ctrl(u'R'), true},
        {actionUndo, u"Undo", ctrl(u'Z'), true},
        {actionRedo, u"Redo", ctrl(u'Y'), true},
        {actionCopy, u"Copy", ctrl(u'C'), true},
        {actionPaste, u"Paste", ctrl(u'V'), true},
        {actionAddFromFile, u"Add from &file\u2026", {}, true, fileName},
        {actionFind, u"Find\u2026", ctrl(u'F'), true},
        {actionFindNext, u"Find next", special(KeyChord::f3), false},
        {actionSave, u"Save", ctrl(u'S'), true},
        {actionClose, u"Close", {}, true},
    };
    actions.insert(actions.end(), std::begin(rest), std::end(rest));
    return actions;
}

constexpr std::u16string_view closeQuestionEnd = u" has unsaved changes. Save them?";
// window_->ask gives the index of the answer; the callers below treat any index but the ones they
// name, Cancel included, as cancel.
constexpr std::array<std::u16string_view, 3> closeChoices = {u"Save", u"Discard", u"Cancel"};
constexpr std::array<std::u16string_view, 2> replaceChoices = {u"Replace", u"Cancel"};
constexpr std::array<std::u16string_view, 3> latitudeChoices = {u"coordinate1", u"coordinate2",
                                                                u"Cancel"};

std::vector<int> toInts(const std::vector<std::size_t>& rows)
{
    // The window takes rows as int.
    return std::vector<int>(rows.begin(), rows.end());
}

}  // namespace

std::u16string recordsCaption(DataSet dataSet, std::u16string_view storePath, bool modified,
                              bool readOnly)
{
    // A leading asterisk marks unsaved changes, e.g. "*AddressBook — ~/navi/Favorites.dat".
    std::u16string caption = modified ? u"*" : u"";
    caption += dataSetInfo(dataSet).label;
    caption += u" \u2014 ";
    caption += displayPath(storePath);
    if (readOnly)
        caption += u" (read-only)";
    return caption;
}

std::u16string cellFaultText(const edit::CellFault& fault)
{
    std::u16string text;
    switch (fault.kind) {
    case edit::CellFault::notCoordinate:
        text = u"\"";
        text += fault.value;
        text += u"\" is not a coordinate: degrees from -180 to 180, such as 48.137154 or 48,137154.";
        break;
    case edit::CellFault::textTooLong:
        text = u"The text has ";
        // The length is counted in UTF-16 units: a text of 40 units with a limit of 32 gives "The
        // text has 40 characters; the device keeps at most 32."
        text += decimal(static_cast<long long>(fault.value.size()));
        text += u" characters; the device keeps at most ";
        text += decimal(static_cast<long long>(fault.limit));
        text += u".";
        break;
    case edit::CellFault::notEditable:
        text = u"A tour's row holds its name only.";
        break;
    }
    return text;
}

RecordsWindow::RecordsWindow(ui::Backend& backend, ui::DialogWindow* owner, DataSet dataSet,
                             std::u16string storePath, std::u16string folder, DecimalStyle style)
    : backend_(backend),
      owner_(owner),
      dataSet_(dataSet),
      storePath_(std::move(storePath)),
      folder_(std::move(folder)),
      style_(style),
      editor_(dataSetInfo(dataSet).kind)
{
}

RecordsWindow::~RecordsWindow() = default;

std::optional<std::u16string> RecordsWindow::run()
{
    // The store is opened before any window exists. notAStore and cantOpen end here with a
    // message; damaged and missing go on with a status that refreshState shows once the window is
    // open.
    const edit::OpenResult opened = editor_.open(storePath_);
    const std::u16string shown = displayPath(storePath_);
    switch (opened.state) {
    case edit::OpenState::notAStore:
        showMessage(shown + u" is not a store file of the device; it was not opened.");
        return std::nullopt;
    case edit::OpenState::cantOpen:
        show(opened.reason);
        return std::nullopt;
    case edit::OpenState::damaged:
        status_ = u"Read-only: the store file is damaged (";
        status_ += describe(opened.reason);
        status_ += u"); the records before the damage are shown.";
        break;
    case edit::OpenState::missing:
        status_ = shown + u" is not there yet; saving makes it.";
        break;
    case edit::OpenState::opened:
        break;
    }
    // A backend without a table window gives nothing here.
    window_ = backend_.createTableWindow();
    if (!window_) {
        showMessage(u"This system has no records window.");
        return std::nullopt;
    }
    std::u16string fileName(dataSetInfo(dataSet_).label);
    fileName += u": Add from file\u2026";
    // fileName serves only as the spoken name of "Add from file…".
    const std::vector<TableAction> actions = actionsFor(editor_.kind(), fileName);
    // Blocks until the window closes; every callback below runs inside this call and relies on
    // window_, which is reset only after it returns.
    window_->runModal(owner_, *this, *this, actions);
    window_.reset();
    // Empty unless a save succeeded; after several saves it holds the text of the last one.
    return saved_;
}

void RecordsWindow::windowOpened()
{
    // Puts the window in read-only mode before the first refreshState, so the user never sees
    // editing enabled on a damaged store.
    window_->setReadOnly(editor_.readOnly());
    refreshState();
}

int RecordsWindow::rowCount() const
{
    return static_cast<int>(editor_.size());
}

int RecordsWindow::columnCount() const
{
    return edit::columnCount;
}

std::u16string RecordsWindow::columnTitle(int column) const
{
    return edit::columnTitle(column);
}

std::u16string RecordsWindow::cell(int row, int column) const
{
    const auto at = static_cast<std::size_t>(row);
    // A row past the end gives an empty cell; a negative row becomes a huge size_t here and is
    // caught by the same test.
    if (at >= editor_.size())
        return {};
    // A tour shows its stop count beside its name.
    if (column == 1 && editor_.at(at).record.isTourHeader())
        return counted(editor_.stopCount(at), u"stop", u"stops");
    return editor_.cellText(at, column, style_);
}

bool RecordsWindow::isHeaderRow(int row) const
{
    const auto at = static_cast<std::size_t>(row);
    return at < editor_.size() && editor_.at(at).record.isTourHeader();
}

bool RecordsWindow::isEditable(int row, int column) const
{
    // In a tour's header row only column 0, its name, can be edited; while read-only no cell can.
    return !editor_.readOnly() && (column == 0 || !isHeaderRow(row));
}

std::optional<std::u16string> RecordsWindow::cellEdited(int row, int column,
                                                        std::u16string_view text)
{
    // A fault returns its text and leaves the status as it was; only an accepted edit clears it.
    if (auto fault = editor_.setCell(static_cast<std::size_t>(row), column, text))
        return cellFaultText(*fault);
    status_.clear();
    refreshState();
    return std::nullopt;
}

std::vector<std::size_t> RecordsWindow::selection() const
{
    std::vector<std::size_t> rows;
    for (int row : window_->selectedRows())
        if (row >= 0)
            rows.push_back(static_cast<std::size_t>(row));
    return rows;
}

std::optional<std::size_t> RecordsWindow::current() const
{
    const int row = window_->currentRow();
    // No current row, or one past the end, counts as none.
    if (row < 0 || static_cast<std::size_t>(row) >= editor_.size())
        return std::nullopt;
    return static_cast<std::size_t>(row);
}

void RecordsWindow::command(int id)
{
    // With no current column, sorting and selecting use column 0.
    const int column = std::max(window_->currentColumn(), 0);
    // While read-only only Copy, Find, Find next and Close get through, since none of them changes
    // the records.
    if (editor_.readOnly() && id != actionCopy && id != actionFind && id != actionFindNext &&
        id != actionClose)
        return;
    status_.clear();
    switch (id) {
    case actionAdd:
        if (auto row = editor_.newRecord(current()))
            changed({*row}, 0);
        break;
    case actionNewTour:
        if (auto row = editor_.newTour(current(), u"New tour"))
            changed({*row}, 0);
        break;
    case actionDelete: {
        std::vector<std::size_t> rows = selection();
        if (rows.empty() || !editor_.remove(rows))
            break;
        // Selects the row now at the first selected position, or the last row when the deletion
        // reached the end: deleting rows 3 and 4 of 5 leaves 3 rows, next is min(3, 3) = 3, which
        // equals the size, so row 2.
        std::size_t next = std::min(rows.front(), editor_.size());
        if (next == editor_.size() && next > 0)
            --next;
        // With no rows left nothing is selected.
        changed(editor_.size() == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{next},
                column);
        break;
    }
    case actionUp:
    case actionDown: {
        // Up moves by -1 and Down by +1; the editor returns the rows' new positions, empty when
        // nothing moved.
        std::vector<std::size_t> moved = editor_.move(selection(), id == actionUp ? -1 : +1);
        if (!moved.empty())
            changed(moved, column);
        break;
    }
    case actionSort:
        sort(column);
        break;
    case actionUndo:
    case actionRedo:
        if (auto row = id == actionUndo ? editor_.undo() : editor_.redo())
            changed({*row}, column);
        break;
    case actionCopy: {
        std::vector<std::size_t> rows = selection();
        if (rows.empty())
            break;
        window_->setClipboardText(editor_.copy(rows, style_));
        status_ = counted(rows.size(), u"row", u"rows") + u" copied.";
        refreshState();
        break;
    }
    case actionPaste: {
        // Pastes after the current row, or at the end when there is none; the position is taken
        // before the paste changes the rows.
        const std::size_t position = current() ? *current() + 1 : editor_.size();
        std::size_t inserted = 0;
        Outcome pasted = editor_.paste(position, window_->clipboardText(), &inserted);
        if (!pasted) {
            window_->tell(describe(pasted));
            break;
        }
        // A paste that succeeds but adds nothing leaves the window as it is.
        if (inserted == 0)
            break;
        std::vector<std::size_t> rows;
        // The inserted rows are taken as consecutive from position.
        for (std::size_t i = 0; i < inserted; ++i)
            rows.push_back(position + i);
        changed(rows, 0);
        // changed has already refreshed with an empty status, so status_ is set afterwards and
        // shown by a second refreshState.
        status_ = counted(inserted, u"record", u"records") + u" pasted.";
        refreshState();
        break;
    }
    case actionAddFromFile:
        addFromFile();
        break;
    case actionFind:
    case actionFindNext:
        // Find next asks for the text too while none has been entered yet.
        find(id == actionFind || findText_.empty());
        break;
    case actionSave:
        save();
        break;
    case actionClose:
        // The window closes only when closing allows it: nothing unsaved, Discard, or a save that
        // succeeded.
        if (closing())
            window_->close();
        break;
    default:
        break;
    }
}

void RecordsWindow::columnClicked(int column)
{
    // A click on a column header sorts only when the records can change.
    if (!editor_.readOnly())
        sort(column);
}

void RecordsWindow::rowsDropped(const std::vector<int>& rows, int before)
{
    std::vector<std::size_t> moving;
    for (int row : rows)
        if (row >= 0)
            moving.push_back(static_cast<std::size_t>(row));
    status_.clear();
    std::vector<std::size_t> moved =
        editor_.moveTo(std::move(moving), static_cast<std::size_t>(std::max(before, 0)));
    if (!moved.empty())
        changed(moved, std::max(window_->currentColumn(), 0));
}

void RecordsWindow::sort(int column)
{
    // Sorting the same column again flips the order, and a new column starts ascending: column 2
    // twice gives "A to Z", then "Z to A".
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    editor_.sortBy(column, sortAscending_);
    // After a sort the first row is selected in the sorted column.
    changed({0}, column);
    status_ = u"Sorted by ";
    status_ += edit::columnTitle(column);
    status_ += sortAscending_ ? u", A to Z." : u", Z to A.";
    refreshState();
}

void RecordsWindow::find(bool ask)
{
    if (ask) {
        auto text = window_->askText(u"Find:", findText_);
        if (!text || text->empty())
            return;
        findText_ = std::move(*text);
    }
    const int row = window_->currentRow();
    const int column = window_->currentColumn();
    // With no current row the search starts from the last column of the last row; with no rows at
    // all the start row stays 0.
    edit::RecordEditor::CellPosition from{row < 0 ? editor_.size() : static_cast<std::size_t>(row),
                                          row < 0 ? edit::columnCount - 1 : std::max(column, 0)};
    if (row < 0 && editor_.size() > 0)
        from.row = editor_.size() - 1;
    if (auto found = editor_.find(findText_, from, true, style_)) {
        window_->select({static_cast<int>(found->row)}, found->column);
        status_.clear();
    } else {
        status_ = u""" + findText_ + u"" was not found.";
    }
    refreshState();
}

void RecordsWindow::addFromFile()
{
    // The files of every format the import reads, by their names' ends.
    std::vector<std::u16string> patterns;
    // Each extension that is not empty becomes a pattern, e.g. ".csv" gives "*.csv".
    for (const Format& format : formats())
        for (std::u16string_view extension : format.extensions)
            if (!extension.empty())
                patterns.emplace_back(u"*").append(extension);
    const std::optional<std::u16string> path =
        window_->chooseFile(u"Add from file", u"Places", patterns);
    if (!path)
        return;
    MergeRules rules;
    edit::FileMerge merged;
    try {
        merged = editor_.mergeFile(*path, rules);
        // The first merge runs with default rules. When it reports needsOrder the user picks the
        // order and the file is merged again; Cancel returns before that second merge.
        if (merged.needsOrder) {
            std::u16string question =
                u"Which of the list's coordinates takes the latitude of the places of ";
            question += displayPath(*path);
            question += u"? The coordinates of the list fit either way.";
            switch (window_->ask(question, latitudeChoices)) {
            case 0:
                rules.order = CoordinateOrder::latLon;
                break;
            case 1:
                rules.order = CoordinateOrder::lonLat;
                break;
            default:
                return;
            }
            merged = editor_.mergeFile(*path, rules);
        }
    } catch (...) {
        reportFailure();
        return;
    }
    if (!merged.outcome) {
        window_->tell(describe(merged.outcome));
        return;
    }
    // An empty report ends quietly; otherwise its last line becomes the status, and the whole
    // report, one line each, is offered as details.
    if (merged.report.empty())
        return;
    if (!merged.rows.empty())
        changed(merged.rows, 0);
    status_ = merged.report.back();
    refreshState();
    std::u16string report;
    for (const std::u16string& line : merged.report) {
        report += line;
        report += u'\n';
    }
    window_->tellWithDetails(merged.report.back(), report);
}

bool RecordsWindow::save()
{
    if (editor_.readOnly())
        return false;
    const std::u16string shown = displayPath(storePath_);
    // When the file was changed on disk since it was opened here, the save goes on only if the
    // user answers Replace.
    if (editor_.diskState() == edit::DiskState::changed) {
        const std::u16string question =
            shown + u" was changed on disk since it was opened here. Replace it with the records "
                    u"shown here?";
        if (window_->ask(question, replaceChoices) != 0)
            return false;
    }
    // Below a device root the store's folder is made first, and a failure there stops the save
    // before the editor writes anything.
    if (Outcome folder = makeFolderFor(folder_, storePath_); !folder) {
        window_->tell(describe(folder));
        return false;
    }
    Outcome saved;
    try {
        saved = editor_.save();
    } catch (...) {
        reportFailure();
        return false;
    }
    if (!saved) {
        window_->tell(describe(saved));
        return false;
    }
    // saved_ keeps the text so that run can return it to the dialog.
    saved_ = savedText(dataSet_, editor_.count(), storePath_);
    status_ = *saved_;
    refreshState();
    return true;
}

bool RecordsWindow::closing()
{
    // An unmodified store closes at once; with Save the window closes only when the save succeeds,
    // so a failed save keeps the window and its changes.
    if (!editor_.modified())
        return true;
    std::u16string question(dataSetInfo(dataSet_).label);
    question += closeQuestionEnd;
    switch (window_->ask(question, closeChoices)) {
    case 0:
        return save();
    case 1:
        return true;
    default:
        return false;
    }
}

void RecordsWindow::changed(const std::vector<std::size_t>& rows, int column)
{
    window_->reload();
    // Nothing is selected when the list is empty.
    if (!rows.empty() && editor_.size() > 0)
        window_->select(toInts(rows), column);
    refreshState();
}

void RecordsWindow::refreshState()
{
    window_->setCaption(
        recordsCaption(dataSet_, storePath_, editor_.modified(), editor_.readOnly()));
    const bool editable = !editor_.readOnly();
    // The editing commands are enabled or disabled together; Copy, Find, Find next and Close are
    // never disabled here.
    for (int id : {actionAdd, actionNewTour, actionDelete, actionUp, actionDown, actionSort,
                   actionPaste, actionAddFromFile, actionSave})
        window_->enable(id, editable);
    window_->enable(actionUndo, editable && editor_.canUndo());
    window_->enable(actionRedo, editable && editor_.canRedo());
    // The counts always lead the status line, and any status follows after a dash, e.g. "12
    // records — 3 rows copied."
    std::u16string line = countText(dataSet_, editor_.count());
    if (!status_.empty()) {
        line += u" — ";
        line += status_;
    }
    window_->setStatus(line);
}

}  // namespace qz
