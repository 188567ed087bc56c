// The records of one store file, open for editing: the model of the records
// window, below any window system. It holds the records in the store's order
// (which is the device's order), changes them only through edits that can
// be undone and redone, checks every value by the import's own rules, and
// saves through the store writer's replacement of the store file.
//
// A record nobody changed keeps the coordinates the store file holds (its
// radians), so that saving writes its exact bytes again; a coordinate that
// is edited is converted as the import converts it.
//
// Nothing here shows a message: refusals come back as CellFault or Outcome
// for the window to word and show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/Merge.h"
#include "convert/RecordCount.h"
#include "exchange/DecimalStyle.h"
#include "platform/Message.h"
#include "store/Columns.h"
#include "store/DestinationRecord.h"
#include "store/StoreKind.h"

namespace qz::edit {

// The table's columns are the record's columns in the text file's order
// (store/Columns.h): name, component1, component2, component3, component5,
// component4, coordinate1, coordinate2, text0, text1.
inline constexpr int columnCount = static_cast<int>(recordColumnCount);
// A column's name, as the text file's column has it.
std::u16string columnTitle(int column);

// A record being edited: its values, with the store's radians that a record
// read from the store file carries (DestinationRecord::radians1, radians2).
struct EditRecord {
    DestinationRecord record;

    EditRecord() = default;
    explicit EditRecord(const DestinationRecordView& view);
    // The record as the store writer and the line writer take it.
    DestinationRecordView view() const;
};

// Why a value is refused for a cell.
struct CellFault {
    enum Kind {
        notCoordinate,  // the import would not read it as a coordinate
        textTooLong,    // more code units than a store string holds
        notEditable,    // a tour header has its name only
    };
    Kind kind = notCoordinate;
    std::u16string value;   // what was given
    std::size_t limit = 0;  // textTooLong: the most a text may hold
};

// How a store file opened.
enum class OpenState {
    opened,     // read whole
    missing,    // not there: an empty list, made on the first save
    damaged,    // read up to a record that does not decode: read-only
    notAStore,  // not a store file: nothing was read
    cantOpen,   // could not be opened
};

struct OpenResult {
    OpenState state = OpenState::opened;
    Outcome reason;  // damaged, notAStore, cantOpen: why
};

// Whether the store file is still the one that was opened (or last saved).
enum class DiskState { unchanged, changed };

// What adding the records of a file did (RecordEditor::mergeFile).
struct FileMerge {
    // The refusal of the file (it cannot be read, is a store file, holds a
    // line or a point that the import refuses): the list is as it was.
    Outcome outcome;
    // The file's format does not say which coordinate is the latitude, and
    // neither the rules nor the list's coordinates do: nothing was read.
    bool needsOrder = false;
    // The merge's report, a line per record or tour of the file and the
    // summary last ("Added 27, already there 3."), as import --merge gives it.
    std::vector<std::u16string> report;
    // Where the added records stand now, ascending; empty when none were.
    std::vector<std::size_t> rows;
};

class RecordEditor {
public:
    explicit RecordEditor(StoreKind kind);
    ~RecordEditor();
    RecordEditor(const RecordEditor&) = delete;
    RecordEditor& operator=(const RecordEditor&) = delete;

    // Reads the store file at `path`; the editor then works on it. The
    // list, the undo history and the read-only state start anew.
    OpenResult open(std::u16string_view path);

    StoreKind kind() const { return kind_; }
    const std::u16string& path() const { return path_; }
    // A damaged store can be looked at, not changed or saved.
    bool readOnly() const { return readOnly_; }

    std::size_t size() const { return records_.size(); }
    const EditRecord& at(std::size_t row) const { return records_[row]; }
    // What a cell shows: the text, or the coordinate in degrees with six
    // decimals in `style`. A tour header shows its name only.
    std::u16string cellText(std::size_t row, int column, DecimalStyle style) const;
    // For a tour header: the stops that follow it up to the next header.
    std::size_t stopCount(std::size_t row) const;
    // Records; tour headers among them.
    RecordCount count() const;

    // Whether `value` may stand in the column (a tour header's row takes its
    // name only): nothing when it may.
    std::optional<CellFault> check(std::size_t row, int column, std::u16string_view value) const;

    // The edits. Each is one step of the undo history; one that changes
    // nothing leaves the history as it is. In a read-only editor they do
    // nothing and give false (or an empty result).
    //
    // Sets a cell, after check(); the fault when it is refused.
    std::optional<CellFault> setCell(std::size_t row, int column, std::u16string_view value);
    // Inserts the records at `position` (0 to size()).
    bool insert(std::size_t position, std::vector<EditRecord> records);
    // Removes the rows (in any order; duplicates count once).
    bool remove(std::vector<std::size_t> rows);
    // Moves the rows one place up (-1) or down (+1), rows next to each other
    // together. In the tour book a selected tour header moves its whole tour
    // past the neighbouring tour; a stop moved past a header goes into that
    // tour. Gives the rows where the moved rows are now (empty when nothing
    // moved).
    std::vector<std::size_t> move(std::vector<std::size_t> rows, int direction);
    // Moves the rows, in their order, to stand before the row `before` (a
    // row not among them; size() for the end), as a drag and drop does.
    // Gives their rows now.
    std::vector<std::size_t> moveTo(std::vector<std::size_t> rows, std::size_t before);
    // Moves the stops among `rows` to the end of the tour whose header is
    // `tourRow`, in their order. Gives their rows now.
    std::vector<std::size_t> moveToTour(std::vector<std::size_t> rows, std::size_t tourRow);
    // Orders the records by the column's values (texts by their characters,
    // letters of A-Z in either case alike; coordinates by value), stably; in
    // the tour book the stops within each tour, the tours staying where they
    // are.
    bool sortBy(int column, bool ascending);
    // A tour header named `name`, after the tour that `row` is in (at the
    // end when there is none); gives its row.
    std::optional<std::size_t> newTour(std::optional<std::size_t> row, std::u16string_view name);
    // An empty record after `row` (at the end when there is none; right
    // after the header for a tour header's row); gives its row.
    std::optional<std::size_t> newRecord(std::optional<std::size_t> row);

    // The lines that the export writes for the rows (in list order), each
    // ending in CR LF, as one text.
    std::u16string copy(std::vector<std::size_t> rows, DecimalStyle style) const;
    // Reads `text` by the import's rules and inserts its records at
    // `position`, all of them, or none: then the outcome is the import's
    // refusal, naming the line of `text`. `inserted` gets how many.
    Outcome paste(std::size_t position, std::u16string_view text, std::size_t* inserted = nullptr);
    // Adds the records of the file at `path`, in any format the import
    // reads (convert/Formats.h), by the merge's rules (convert/Merge.h): the
    // ones the list holds already are left out, the others go where the
    // merge puts them, all as one edit.
    FileMerge mergeFile(std::u16string_view path, const MergeRules& rules);

    // The next cell after (row, column), going forward or back and around,
    // whose text holds `what` (letters of A-Z in either case alike).
    struct CellPosition {
        std::size_t row;
        int column;
    };
    std::optional<CellPosition> find(std::u16string_view what, CellPosition from, bool forward,
                                     DecimalStyle style) const;

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < history_.size(); }
    // Takes back (or does again) the last edit; gives a row it touched.
    std::optional<std::size_t> undo();
    std::optional<std::size_t> redo();

    // Unsaved edits: the list is not what was opened or last saved.
    bool modified() const { return saved_ != done_; }

    // Whether the store file is still what was opened or last saved (its
    // bytes, or its absence).
    DiskState diskState() const;

    // Replaces the store file with the records through the store writer
    // (store/StoreWriter.h): locked, written beside it, flushed, put in its
    // place, its permissions kept. A failure leaves the store file as it was
    // and the edits unsaved.
    Outcome save();

private:
    // One change of the list: a record replaced, records inserted or
    // removed, or records reordered. Undone by applying it backwards.
    struct Step {
        enum Kind { replace, insert, remove, reorder } kind = replace;
        std::size_t row = 0;                // replace: the row; reorder: the first row
        EditRecord before, after;           // replace
        std::vector<std::size_t> rows;      // insert, remove: ascending, as after / before
        std::vector<EditRecord> records;    // insert, remove: the records of `rows`
        std::vector<std::size_t> order;     // reorder: order[i] = old row - row of new row + i
    };
    using Command = std::vector<Step>;

    void apply(Step& step, bool forward);
    std::optional<std::size_t> perform(Command command);
    std::vector<std::size_t> reorder(std::vector<std::size_t> order, std::vector<std::size_t> moved);
    void countStops();
    std::size_t tourEnd(std::size_t row) const;

    StoreKind kind_;
    std::u16string path_;
    bool readOnly_ = false;
    std::vector<EditRecord> records_;
    std::vector<std::size_t> stopCounts_;  // per row: a header's stops
    std::vector<Command> history_;
    std::size_t done_ = 0;  // the commands of history_ in effect
    // The position in the history that the store file holds; none when
    // that is no longer reachable.
    std::size_t saved_ = 0;
    struct Fingerprint {
        bool exists = false;
        std::uint64_t size = 0;
        std::uint64_t hash = 0;
        bool operator==(const Fingerprint&) const = default;
    };
    Fingerprint fingerprint_;
    static Fingerprint fingerprintOf(std::u16string_view path);
};

}  // namespace qz::edit
