/*
 * Holds the records of one store file in memory and changes them only through undoable commands.
 * open reads the file through a hashing layer, keeps what decodes, and marks the editor read-only
 * when it can't take the file whole. Each edit builds a Step, perform applies it and pushes it
 * onto history_, and undo and redo apply steps backwards or forwards around done_. Whenever
 * records_ changes, countStops runs again so stopCounts_ stays one entry per row. save writes the
 * list through the store writer, then takes a new fingerprint so that diskState can tell later
 * outside changes.
 */
#include "edit/RecordEditor.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "convert/Conversion.h"
#include "convert/Formats.h"
#include "convert/Import.h"
#include "convert/Matching.h"
#include "exchange/LineFormat.h"
#include "platform/File.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
#include "store/StoreReader.h"
#include "store/StoreStream.h"
#include "store/StoreWriter.h"

namespace qz::edit {

namespace {

// Marks "no row": no tour header seen yet in countStops, and a saved_ position that the history
// can no longer reach.
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// Passes the bytes of a source on and keeps their number and an FNV-1a hash
// of them: what tells a store file that changed on disk.
class HashingSource final : public ByteSource {
public:
    explicit HashingSource(ByteSource& source) : source_(source) {}
    // Updates a 64-bit FNV-1a hash over only the `done` bytes the source delivered, so a short
    // read hashes exactly what arrived; size adds up the same count.
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        std::uint32_t done = source_.read(buffer, count);
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        for (std::uint32_t i = 0; i < done; ++i) {
            hash ^= bytes[i];
            hash *= 0x100000001B3ull;
        }
        size += done;
        return done;
    }

    std::uint64_t size = 0;
    // The FNV-1a 64-bit offset basis. With the prime on the multiply above it, a fingerprint is
    // reproducible across runs, so open and fingerprintOf give equal values for equal bytes.
    std::uint64_t hash = 0xCBF29CE484222325ull;

private:
    ByteSource& source_;
};

// Drains the reader so that a HashingSource beneath it has hashed every byte of the file,
// including any bytes after the last record the store reader took.
void readToEnd(BufferedReader& reader)
{
    char rest[4096];
    while (reader.read(rest, sizeof rest) != 0) {
    }
}

// Letters A-Z and a-z alike; every other code unit as it is.
char16_t folded(char16_t c)
{
    // Only ASCII letters fold, so 'Q' matches 'q' but a non-ASCII letter matches only itself.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// A case-folded substring search; an empty `what` counts as found.
bool holds(std::u16string_view text, std::u16string_view what)
{
    if (what.empty())
        return true;
    auto found = std::search(text.begin(), text.end(), what.begin(), what.end(),
                             [](char16_t a, char16_t b) { return folded(a) == folded(b); });
    return found != text.end();
}

// Strips only spaces and tabs at both ends; other whitespace stays.
std::u16string_view trimmed(std::u16string_view value)
{
    while (!value.empty() && (value.front() == u' ' || value.front() == u'\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == u' ' || value.back() == u'\t'))
        value.remove_suffix(1);
    return value;
}

// Normalises a row selection: sorted, duplicates dropped, rows past the list dropped. For example
// {5, 2, 2, 9} with size 6 gives {2, 5}.
std::vector<std::size_t> ascendingUnique(std::vector<std::size_t> rows, std::size_t size)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.empty() && rows.back() >= size)
        rows.pop_back();
    return rows;
}

// A column as the editor uses it: a text or one of the coordinates.
struct Column {
    // For a coordinate column `field` is filled with DestinationRecord::name only as a
    // placeholder; callers check `coordinate` first.
    bool coordinate;
    DestinationRecord::TextField field;  // the text, when not a coordinate
    int coordinateIndex;                 // 1 or 2 for a coordinate
};

// `column` must lie in [0, recordColumnCount); nothing here checks it.
Column columnAt(int column)
{
    const int field = recordColumns[static_cast<std::size_t>(column)].field;
    if (field == coordinate1Field || field == coordinate2Field)
        return {true, DestinationRecord::name, field == coordinate1Field ? 1 : 2};
    return {false, static_cast<DestinationRecord::TextField>(field), 0};
}

}  // namespace

// Widens each char of the column's name to one char16_t.
std::u16string columnTitle(int column)
{
    const std::string_view name = recordColumns[static_cast<std::size_t>(column)].name;
    return std::u16string(name.begin(), name.end());
}

EditRecord::EditRecord(const DestinationRecordView& view) : record(view) {}

DestinationRecordView EditRecord::view() const
{
    return record.view();
}

RecordEditor::RecordEditor(StoreKind kind) : kind_(kind) {}

RecordEditor::~RecordEditor() = default;

// All state is reset before the file is touched, so any failure below leaves an empty or partial
// list with path_ set and an empty history. Every return path calls countStops, so stopCounts_
// matches records_.
OpenResult RecordEditor::open(std::u16string_view path)
{
    path_ = path;
    records_.clear();
    history_.clear();
    done_ = saved_ = 0;
    readOnly_ = false;
    fingerprint_ = {};
    OpenResult result;

    File file;
    FileFailure failure;
    if (!file.open(path, modeRead, &failure)) {
        countStops();
        // A missing file is not read-only: the list starts empty and fingerprint_ keeps exists ==
        // false, which equals what fingerprintOf gives while the file stays absent.
        if (failure.cause == causeFileNotFound) {
            result.state = OpenState::missing;
            return result;
        }
        readOnly_ = true;
        result.state = OpenState::cantOpen;
        result.reason = Outcome::failed(fileFault(FaultKind::cantRead, failure));
        return result;
    }
    // The hash sits under the buffer, so it sees every byte taken from the file, whatever the
    // store reader consumes.
    FileSource source(file);
    HashingSource hashing(source);
    BufferedReader reader(hashing);
    StoreRecordSource store(reader);
    if (Outcome head = store.readHead(); !head) {
        file.close();
        readOnly_ = true;
        countStops();
        result.state = OpenState::notAStore;
        result.reason = std::move(head);
        return result;
    }
    DestinationRecordView view;
    while (store.next(view))
        records_.emplace_back(view);
    // Records read before a bad one stay in the list for viewing, but the editor becomes
    // read-only.
    if (Outcome read = store.outcome(); !read) {
        readOnly_ = true;
        result.state = OpenState::damaged;
        result.reason = std::move(read);
    }
    // The fingerprint must cover the whole file to match fingerprintOf, which hashes every byte.
    readToEnd(reader);
    file.close();
    fingerprint_ = {true, hashing.size, hashing.hash};
    countStops();
    return result;
}

RecordEditor::Fingerprint RecordEditor::fingerprintOf(std::u16string_view path)
try {
    File file;
    FileFailure failure;
    if (!file.open(path, modeRead, &failure)) {
        if (failure.cause == causeFileNotFound)
            return {};
        // There, but not to be read now: not the file that was opened.
        return {true, std::numeric_limits<std::uint64_t>::max(), 0};
    }
    FileSource source(file);
    HashingSource hashing(source);
    BufferedReader reader(hashing);
    readToEnd(reader);
    file.close();
    return {true, hashing.size, hashing.hash};
} catch (...) {
    // Not to be read now: not known to be the file that was opened.
    return {true, std::numeric_limits<std::uint64_t>::max(), 1};
}

DiskState RecordEditor::diskState() const
{
    // Compares existence, size and hash together through the defaulted operator==.
    return fingerprintOf(path_) == fingerprint_ ? DiskState::unchanged : DiskState::changed;
}

void RecordEditor::countStops()
{
    // Each tour header gets the number of non-header rows up to the next header. Rows before the
    // first header count for none. For example H,S,S,H,S gives 2,0,0,1,0.
    stopCounts_.assign(records_.size(), 0);
    std::size_t header = none;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].record.isTourHeader())
            header = i;
        else if (header != none)
            ++stopCounts_[header];
    }
}

std::size_t RecordEditor::stopCount(std::size_t row) const
{
    // Any row past the counts, and any stop, gives 0.
    return row < stopCounts_.size() ? stopCounts_[row] : 0;
}

RecordCount RecordEditor::count() const
{
    RecordCount count;
    for (const EditRecord& record : records_)
        count.add(record.record);
    return count;
}

std::size_t RecordEditor::tourEnd(std::size_t row) const
{
    // Gives the index of the first header after `row`, or size(). For a header this is the end of
    // its own tour, and for a stop the end of the tour it is in. For example, with H0,S1,S2,H3
    // both tourEnd(0) and tourEnd(1) give 3.
    std::size_t end = row + 1;
    while (end < records_.size() && !records_[end].record.isTourHeader())
        ++end;
    return std::min(end, records_.size());
}

std::u16string RecordEditor::cellText(std::size_t row, int column, DecimalStyle style) const
{
    const DestinationRecord& record = records_[row].record;
    const Column info = columnAt(column);
    // A tour header shows its name in column 0 only, whatever text fields it holds.
    if (record.isTourHeader())
        return column == 0 ? std::u16string(record.text(DestinationRecord::name)) : u"";
    if (!info.coordinate)
        return std::u16string(record.text(info.field));
    std::u16string text =
        formatCoordinate(info.coordinateIndex == 1 ? record.coordinate1 : record.coordinate2);
    // formatCoordinate writes a point; the comma style only swaps that character.
    if (style == DecimalStyle::comma)
        std::replace(text.begin(), text.end(), u'.', u',');
    return text;
}

std::optional<CellFault> RecordEditor::check(std::size_t row, int column,
                                             std::u16string_view value) const
{
    const Column info = columnAt(column);
    // Tour headers refuse every column but the name. The test is skipped for out-of-range rows so
    // check can vet a value for a row not yet there.
    if (row < records_.size() && records_[row].record.isTourHeader() && column != 0)
        return CellFault{CellFault::notEditable, std::u16string(value), 0};
    if (info.coordinate) {
        double degrees = 0.0;
        // Coordinates are parsed after trimming spaces and tabs; texts are measured untrimmed, in
        // UTF-16 code units.
        if (!parseCoordinate(trimmed(value), degrees))
            return CellFault{CellFault::notCoordinate, std::u16string(value), 0};
        return std::nullopt;
    }
    if (value.size() > maxStoreStringLength)
        return CellFault{CellFault::textTooLong, std::u16string(value), maxStoreStringLength};
    return std::nullopt;
}

std::optional<CellFault> RecordEditor::setCell(std::size_t row, int column,
                                               std::u16string_view value)
{
    // Rejects a bad row or column as notEditable before check(), which would index recordColumns
    // with the column.
    if (readOnly_ || row >= records_.size() || column < 0 || column >= columnCount)
        return CellFault{CellFault::notEditable, std::u16string(value), 0};
    if (auto fault = check(row, column, value))
        return fault;
    const Column info = columnAt(column);
    // The value as it is shown already: nothing changes, and a store
    // coordinate keeps its exact value.
    if (value == cellText(row, column, DecimalStyle::point) ||
        value == cellText(row, column, DecimalStyle::comma))
        return std::nullopt;
    // The step stores whole records before and after, so undo restores every field, including
    // carried radians.
    Step step;
    step.kind = Step::replace;
    step.row = row;
    step.before = records_[row];
    step.after = records_[row];
    if (info.coordinate) {
        double degrees = 0.0;
        // The result can be ignored: check() above already accepted this value.
        parseCoordinate(trimmed(value), degrees);
        // The store's radians that the record carries are written again
        // only while they give its degrees (storeRadians, store/StoreStream.h):
        // a new value is converted as the import converts it.
        if (info.coordinateIndex == 1)
            step.after.record.coordinate1 = degrees;
        else
            step.after.record.coordinate2 = degrees;
    } else {
        step.after.record.setText(info.field, value);
    }
    Command command;
    command.push_back(std::move(step));
    perform(std::move(command));
    return std::nullopt;
}

bool RecordEditor::insert(std::size_t position, std::vector<EditRecord> records)
{
    // Inserting nothing would push an empty step, so it is refused.
    if (readOnly_ || records.empty())
        return false;
    // A position past the end appends: position 10 in a list of 4 inserts at 4.
    position = std::min(position, records_.size());
    Step step;
    step.kind = Step::insert;
    for (std::size_t i = 0; i < records.size(); ++i)
        step.rows.push_back(position + i);
    step.records = std::move(records);
    Command command;
    command.push_back(std::move(step));
    perform(std::move(command));
    return true;
}

bool RecordEditor::remove(std::vector<std::size_t> rows)
{
    // Normalised before the read-only test, so out-of-range rows are dropped silently.
    rows = ascendingUnique(std::move(rows), records_.size());
    if (readOnly_ || rows.empty())
        return false;
    Step step;
    step.kind = Step::remove;
    // Records are copied in the same ascending order as rows, so undo can put each back at its
    // row.
    for (std::size_t row : rows)
        step.records.push_back(records_[row]);
    step.rows = std::move(rows);
    Command command;
    command.push_back(std::move(step));
    perform(std::move(command));
    return true;
}

std::vector<std::size_t> RecordEditor::reorder(std::vector<std::size_t> order,
                                               std::vector<std::size_t> moved)
{
    // `order` must be a permutation of every row, with order[i] the old row of new row i. Only the
    // changed middle is kept: {0,2,1,3} gives first 1, last 3, step.row 1 and step.order {1,0}.
    std::size_t first = 0;
    while (first < order.size() && order[first] == first)
        ++first;
    // An unchanged order adds no history and returns no rows, not even for `moved`.
    if (first == order.size())
        return {};
    std::size_t last = order.size();
    while (last > first && order[last - 1] == last - 1)
        --last;
    std::vector<std::size_t> newRow(order.size());
    // newRow is the inverse permutation, mapping each old row of `moved` to where it now stands.
    for (std::size_t i = 0; i < order.size(); ++i)
        newRow[order[i]] = i;
    Step step;
    step.kind = Step::reorder;
    step.row = first;
    for (std::size_t i = first; i < last; ++i)
        step.order.push_back(order[i] - first);
    Command command;
    command.push_back(std::move(step));
    perform(std::move(command));
    std::vector<std::size_t> now;
    for (std::size_t row : moved)
        now.push_back(newRow[row]);
    std::sort(now.begin(), now.end());
    return now;
}

std::vector<std::size_t> RecordEditor::move(std::vector<std::size_t> rows, int direction)
{
    rows = ascendingUnique(std::move(rows), records_.size());
    if (readOnly_ || rows.empty() || direction == 0)
        return {};
    std::vector<bool> selected(records_.size(), false);
    // When any header is selected, every tour becomes one unit whose selection is its header's. A
    // stop selected inside an unselected tour then stays with that tour.
    bool header = false;
    for (std::size_t row : rows) {
        selected[row] = true;
        header = header || records_[row].record.isTourHeader();
    }
    // The pieces that move: single rows, or whole tours when a tour header
    // is among the rows.
    struct Unit {
        std::size_t begin, end;
        bool selected;
    };
    std::vector<Unit> units;
    for (std::size_t i = 0; i < records_.size();) {
        std::size_t end = header && records_[i].record.isTourHeader() ? tourEnd(i) : i + 1;
        units.push_back({i, end, selected[i]});
        i = end;
    }
    std::vector<std::size_t> moved;
    for (const Unit& unit : units)
        if (unit.selected)
            for (std::size_t i = unit.begin; i < unit.end; ++i)
                moved.push_back(i);
    // Moving up, each selected unit swaps past an unselected one before it. Runs of selected units
    // move together: [A,B*,C*] becomes [B,C,A]. A selected unit already first stays.
    if (direction < 0) {
        for (std::size_t i = 1; i < units.size(); ++i)
            if (units[i].selected && !units[i - 1].selected)
                std::swap(units[i], units[i - 1]);
    } else {
        // The same pass from the end for moving down. units is not empty here because rows is not.
        for (std::size_t i = units.size() - 1; i-- > 0;)
            if (units[i].selected && !units[i + 1].selected)
                std::swap(units[i], units[i + 1]);
    }
    std::vector<std::size_t> order;
    order.reserve(records_.size());
    for (const Unit& unit : units)
        for (std::size_t i = unit.begin; i < unit.end; ++i)
            order.push_back(i);
    return reorder(std::move(order), std::move(moved));
}

std::vector<std::size_t> RecordEditor::moveTo(std::vector<std::size_t> rows, std::size_t before)
{
    rows = ascendingUnique(std::move(rows), records_.size());
    if (readOnly_ || rows.empty())
        return {};
    // Example: with 5 rows, rows {1,3} and before 3, `before` moves on to 4 and the order becomes
    // {0,2,1,3,4}, so the rows end up at {2,3}.
    before = std::min(before, records_.size());
    // A place inside the rows that move is the place after them.
    while (before < records_.size() && std::binary_search(rows.begin(), rows.end(), before))
        ++before;
    std::vector<bool> moving(records_.size(), false);
    for (std::size_t row : rows)
        moving[row] = true;
    std::vector<std::size_t> order;
    order.reserve(records_.size());
    // The loop runs to size() inclusive so a `before` of size() still inserts the rows at the end.
    for (std::size_t i = 0; i <= records_.size(); ++i) {
        if (i == before)
            order.insert(order.end(), rows.begin(), rows.end());
        if (i < records_.size() && !moving[i])
            order.push_back(i);
    }
    return reorder(std::move(order), std::move(rows));
}

std::vector<std::size_t> RecordEditor::moveToTour(std::vector<std::size_t> rows,
                                                  std::size_t tourRow)
{
    if (readOnly_ || tourRow >= records_.size() || !records_[tourRow].record.isTourHeader())
        return {};
    std::vector<std::size_t> stops;
    // Headers are left out, so a selected tour never lands inside another; with no stops left
    // moveTo returns nothing.
    for (std::size_t row : ascendingUnique(std::move(rows), records_.size()))
        if (!records_[row].record.isTourHeader())
            stops.push_back(row);
    // The stops go before the next header, which makes them the last stops of that tour.
    return moveTo(std::move(stops), tourEnd(tourRow));
}

bool RecordEditor::sortBy(int column, bool ascending)
{
    if (readOnly_ || column < 0 || column >= columnCount)
        return false;
    const Column info = columnAt(column);
    // The keys, made once: the texts with A-Z folded, or the coordinates.
    std::vector<std::u16string> texts;
    std::vector<double> numbers;
    if (info.coordinate) {
        numbers.reserve(records_.size());
        for (const EditRecord& record : records_)
            numbers.push_back(info.coordinateIndex == 1 ? record.record.coordinate1
                                                        : record.record.coordinate2);
    } else {
        texts.reserve(records_.size());
        for (const EditRecord& record : records_) {
            std::u16string& key = texts.emplace_back(record.record.text(info.field));
            std::transform(key.begin(), key.end(), key.begin(), folded);
        }
    }
    // Descending swaps the arguments rather than negating the test, so records with equal keys
    // keep their order in both directions under stable_sort.
    auto less = [&](std::size_t a, std::size_t b) {
        if (!ascending)
            std::swap(a, b);
        return info.coordinate ? numbers[a] < numbers[b] : texts[a] < texts[b];
    };
    std::vector<std::size_t> order(records_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stops of each tour among themselves; the tour book's headers stay.
    for (std::size_t begin = 0; begin < order.size();) {
        if (records_[begin].record.isTourHeader()) {
            ++begin;
            continue;
        }
        std::size_t end = begin;
        while (end < order.size() && !records_[end].record.isTourHeader())
            ++end;
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
                         order.begin() + static_cast<std::ptrdiff_t>(end), less);
        begin = end;
    }
    bool changed = false;
    // Only a changed order becomes an edit, so sorting an already sorted list leaves the history
    // alone.
    for (std::size_t i = 0; i < order.size() && !changed; ++i)
        changed = order[i] != i;
    if (changed)
        reorder(std::move(order), {});
    return changed;
}

std::optional<std::size_t> RecordEditor::newTour(std::optional<std::size_t> row,
                                                 std::u16string_view name)
{
    if (readOnly_ || kind_ != StoreKind::tourBookRecords)
        return std::nullopt;
    std::size_t position = records_.size();
    // A stop row or a header row both put the new tour after the end of the tour they belong to.
    if (row && *row < records_.size())
        position = tourEnd(*row);
    EditRecord header;
    header.record.flags = DestinationRecord::isTourHeaderFlag;
    // Long names are cut to what a store string holds rather than refused.
    header.record.setText(DestinationRecord::name, name.substr(0, maxStoreStringLength));
    std::vector<EditRecord> records;
    records.push_back(std::move(header));
    insert(position, std::move(records));
    return position;
}

std::optional<std::size_t> RecordEditor::newRecord(std::optional<std::size_t> row)
{
    if (readOnly_)
        return std::nullopt;
    // For a header row, row + 1 is right after the header, which makes the new record that tour's
    // first stop.
    std::size_t position = row && *row < records_.size() ? *row + 1 : records_.size();
    std::vector<EditRecord> records(1);
    insert(position, std::move(records));
    return position;
}

std::u16string RecordEditor::copy(std::vector<std::size_t> rows, DecimalStyle style) const
{
    rows = ascendingUnique(std::move(rows), records_.size());
    MemorySink sink;
    {
        // The writer is flushed and leaves its scope before the sink's bytes are read.
        BufferedWriter writer(sink);
        ExchangeLineWriter lines(writer, style, ExportEncoding::utf8);
        for (std::size_t row : rows)
            lines.write(records_[row].view());
        writer.flush();
    }
    return fromUtf8(sink.bytes());
}

Outcome RecordEditor::paste(std::size_t position, std::u16string_view text,
                            std::size_t* inserted)
{
    if (inserted)
        *inserted = 0;
    // Blank text succeeds with nothing inserted and no history step.
    if (readOnly_ || trimmed(text).empty())
        return {};
    // The UTF-8 mark in front tells the exchange import how the bytes are encoded.
    std::string bytes(utf8Mark);
    bytes += toUtf8(text);
    RecordList list;
    // A refused line returns before anything is inserted, so a paste adds all its records or none.
    if (Outcome read = importExchangeBytes(bytes, kind_, list); !read)
        return read;
    std::vector<EditRecord> records;
    records.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        records.emplace_back(list[i].view());
    if (inserted)
        *inserted = records.size();
    insert(position, std::move(records));
    return {};
}

namespace {

// The report's lines, kept.
class KeptLines final : public DiffLines {
public:
    // Appends each report line to a vector that the caller owns; that vector must outlive this
    // object.
    explicit KeptLines(std::vector<std::u16string>& lines) : lines_(lines) {}
    void line(std::u16string_view text) override { lines_.emplace_back(text); }

private:
    std::vector<std::u16string>& lines_;
};

}  // namespace

FileMerge RecordEditor::mergeFile(std::u16string_view path, const MergeRules& rules)
{
    FileMerge result;
    if (readOnly_)
        return result;
    RecordList list;
    {
        // The current list is copied into a RecordList so that the merge planner sees it as it
        // sees an import's target.
        RecordListSink sink(list);
        for (const EditRecord& record : records_)
            if (Outcome put = sink.put(record.view()); !put)
                return {put, false, {}, {}};
    }
    ExchangeInput input;
    if (Outcome opened = input.open(path); !opened)
        return {opened, false, {}, {}};
    if (input.isStoreFile()) {
        Fault fault(FaultKind::storeAsInput);
        fault.file = input.name();
        return {Outcome::failed(std::move(fault)), false, {}, {}};
    }
    const Format& format = formatOfInput(path, input.head());
    ReadRequest request;
    request.fileName = input.name();
    // When the format takes an order and the rules give none, the order is taken from the list's
    // coordinates. If they allow more than one, needsOrder comes back and nothing is read.
    if (format.takesOrder && !rules.order) {
        // The order that the list's coordinates allow, when they allow one.
        const std::optional<CoordinateOrder> order = onlyOrderOf(list);
        if (!order) {
            result.needsOrder = true;
            return result;
        }
        request.order = *order;
    } else if (rules.order) {
        request.order = *rules.order;
    }
    RecordList source;
    StoreKind kind = kind_;
    if (Outcome read = readInputRecords(input, format, request, true, kind, source, Refusals{});
        !read)
        return {read, false, {}, {}};
    input.close();

    const MergePlan plan = planMerge(list, source, kind_, rules);
    KeptLines lines(result.report);
    reportMerge(plan, source, lines);
    // The report is filled even when nothing is added; then no history step is made.
    if (!plan.addsSomething())
        return result;
    Step step;
    step.kind = Step::insert;
    MergedRecords merged(list, source, plan);
    DestinationRecordView view;
    // Rows count through the whole merged sequence, so each source record gets its final position,
    // in the ascending after-insert form that apply's insert expects.
    for (std::size_t row = 0; merged.next(view); ++row) {
        if (!merged.fromSource())
            continue;
        step.rows.push_back(row);
        step.records.emplace_back(view);
    }
    result.rows = step.rows;
    Command command;
    command.push_back(std::move(step));
    perform(std::move(command));
    return result;
}

std::optional<RecordEditor::CellPosition> RecordEditor::find(std::u16string_view what,
                                                             CellPosition from, bool forward,
                                                             DecimalStyle style) const
{
    // Cells are numbered row * columnCount + column. The search starts at the cell after `from`
    // (or before it) and wraps, so every cell is visited once and `from` itself comes last.
    const std::size_t cells = records_.size() * static_cast<std::size_t>(columnCount);
    if (cells == 0 || what.empty())
        return std::nullopt;
    std::size_t at = std::min(from.row, records_.size() - 1) * columnCount +
                     static_cast<std::size_t>(std::clamp(from.column, 0, columnCount - 1));
    for (std::size_t step = 1; step <= cells; ++step) {
        // With 30 cells and at = 29, step 1 forward gives cell 0. Backward, step == cells gives
        // `at` again.
        std::size_t cell = forward ? (at + step) % cells : (at + cells - step % cells) % cells;
        std::size_t row = cell / columnCount;
        int column = static_cast<int>(cell % columnCount);
        const Column info = columnAt(column);
        if (info.coordinate)
            continue;  // the texts only
        const DestinationRecord& record = records_[row].record;
        if (record.isTourHeader() && column != 0)
            continue;
        if (holds(record.text(info.field), what))
            return CellPosition{row, column};
    }
    (void)style;
    return std::nullopt;
}

void RecordEditor::apply(Step& step, bool forward)
{
    switch (step.kind) {
    case Step::replace:
        records_[step.row] = forward ? step.after : step.before;
        break;
    case Step::insert:
    case Step::remove:
        // A forward insert and an undone remove both put records back at `rows`, so they share
        // this merge; the other two cases compact the list in place.
        if ((step.kind == Step::insert) == forward) {
            // The records come in at `rows` (ascending, as they stand after).
            std::vector<EditRecord> merged;
            merged.reserve(records_.size() + step.rows.size());
            std::size_t from = 0, next = 0;
            for (std::size_t i = 0; i < records_.size() + step.rows.size(); ++i) {
                if (next < step.rows.size() && step.rows[next] == i)
                    merged.push_back(step.records[next++]);
                else
                    merged.push_back(std::move(records_[from++]));
            }
            records_ = std::move(merged);
        } else {
            std::size_t out = 0, next = 0;
            for (std::size_t i = 0; i < records_.size(); ++i) {
                if (next < step.rows.size() && step.rows[next] == i) {
                    ++next;
                    continue;
                }
                if (out != i)
                    records_[out] = std::move(records_[i]);
                ++out;
            }
            records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(out), records_.end());
        }
        break;
    case Step::reorder: {
        std::vector<EditRecord> piece;
        piece.reserve(step.order.size());
        const std::size_t n = step.order.size();
        if (forward) {
            // Forward, new row i takes old row order[i], both counted from step.row.
            for (std::size_t i = 0; i < n; ++i)
                piece.push_back(std::move(records_[step.row + step.order[i]]));
            for (std::size_t i = 0; i < n; ++i)
                records_[step.row + i] = std::move(piece[i]);
        } else {
            piece.resize(n);
            // Backward places each record back at its old offset, which inverts the forward move.
            for (std::size_t i = 0; i < n; ++i)
                piece[step.order[i]] = std::move(records_[step.row + i]);
            for (std::size_t i = 0; i < n; ++i)
                records_[step.row + i] = std::move(piece[i]);
        }
        break;
    }
    }
}

namespace {

std::size_t touchedRow(const std::vector<std::size_t>& rows, std::size_t row)
{
    // Gives the first inserted or removed row, or `row` for replace and reorder steps.
    return rows.empty() ? row : rows.front();
}

}  // namespace

std::optional<std::size_t> RecordEditor::perform(Command command)
{
    for (Step& step : command)
        apply(step, true);
    // A new edit drops every undone command, so redo has nothing left to do afterwards.
    history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(done_), history_.end());
    // If the saved state was among the dropped commands, nothing can lead back to it, and
    // modified() stays true until the next save.
    if (saved_ > done_)
        saved_ = none;
    history_.push_back(std::move(command));
    ++done_;
    countStops();
    const Step& first = history_.back().front();
    return touchedRow(first.rows, first.row);
}

std::optional<std::size_t> RecordEditor::undo()
{
    if (!canUndo() || readOnly_)
        return std::nullopt;
    Command& command = history_[--done_];
    // Steps are undone in reverse order so each sees the list as it stood after the steps before
    // it.
    for (auto step = command.rbegin(); step != command.rend(); ++step)
        apply(*step, false);
    countStops();
    const Step& first = command.front();
    // After undoing an insert at the end the touched row may be gone; inserted rows {5} in a list
    // now of 5 gives 4, and an empty list gives 0.
    return std::min(touchedRow(first.rows, first.row), records_.empty() ? 0 : records_.size() - 1);
}

std::optional<std::size_t> RecordEditor::redo()
{
    if (!canRedo() || readOnly_)
        return std::nullopt;
    // Reapplies the command after done_ and moves done_ past it.
    Command& command = history_[done_++];
    for (Step& step : command)
        apply(step, true);
    countStops();
    const Step& first = command.front();
    return std::min(touchedRow(first.rows, first.row), records_.empty() ? 0 : records_.size() - 1);
}

Outcome RecordEditor::save()
{
    // The UI should never offer saving a read-only list; reaching here is treated as an internal
    // error.
    if (readOnly_)
        return Outcome::failed(Fault(FaultKind::internal), MessageKind::error);
    StoreFileWriter writer(kind_);
    if (Outcome opened = writer.open(path_); !opened)
        return opened;
    for (const EditRecord& record : records_)
        if (Outcome put = writer.put(record.view()); !put)
            return put;
    // Any failure returns before saved_ changes, so the edits remain unsaved.
    if (Outcome finished = writer.finish(); !finished)
        return finished;
    saved_ = done_;
    // The fingerprint is taken again from disk, so diskState compares with what was written.
    fingerprint_ = fingerprintOf(path_);
    return {};
}

}  // namespace qz::edit
