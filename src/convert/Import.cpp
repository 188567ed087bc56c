#include "convert/Import.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/Wording.h"
#include "exchange/LineParser.h"
#include "exchange/LineReader.h"
#include "exchange/TextLayout.h"
#include "platform/BatchPipe.h"
#include "platform/CacheLine.h"
#include "platform/File.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
#include "store/RecordPipe.h"
#include "store/StoreStream.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

// Empties the list when the scope ends, unless told to keep it.
class ClearOnExit {
public:
    explicit ClearOnExit(RecordList& records) : records_(records) {}
    ~ClearOnExit()
    {
        if (!keep_)
            records_.clear();
    }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;
    void keep() { keep_ = true; }

private:
    RecordList& records_;
    bool keep_ = false;
};

// The lines of a text, read and decoded on the caller's thread and parsed
// into records on a second one (platform/BatchPipe.h), which puts them into
// the sink there: the line reader over a text that stands at its start and
// the line parser, laid out as told. A batch holds up to batchLines lines
// of about batchUnits code units in all, one after another; a line longer than that has a batch
// of its own, made for it and let go once it is parsed, before the next
// line is read, so that no more than one long line is held at a time.
class TextLines {
public:
    static constexpr std::size_t batchUnits = 256 * 1024;
    static constexpr std::size_t batchLines = 4096;

    TextLines(BufferedReader& text, const TextLayout& layout, StoreKind kind, RecordSink& sink)
        : reader_(text, layout.encoding), sink_(sink),
          pipe_([this](Batch& batch) { return parse(batch); },
                [] { return std::make_unique<Batch>(); }),
          parser_(layout, lineSetOf(kind))
    {
    }

    // Every record of the text into the sink, then sink.finish(); stops at
    // the first problem in the order of the lines.
    Outcome copy()
    {
        Outcome copied = pipe_.feed([this] { return read(); });
        return copied ? sink_.finish() : copied;
    }

    const LineNotes& notes() const { return parser_.notes(); }

private:
    struct Batch {
        std::u16string units;             // the lines, one after another
        std::vector<std::size_t> ends;    // where each ends in units
        std::size_t firstLine = 0;        // the number of the first, from 1

        bool empty() const { return ends.empty(); }
        void clear()
        {
            ends.clear();
            if (units.capacity() > batchUnits)
                std::u16string().swap(units);  // a long line's
            units.clear();
        }
    };

    // On the caller's thread: the lines, batch by batch.
    Outcome read()
    {
        for (std::size_t lineNumber = 1;; ++lineNumber) {
            const ExchangeLineReader::Result result = reader_.read(line_);
            if (result == reader_.end)
                return {};
            if (result != reader_.line) {
                LineFault fault;
                fault.kind = result == reader_.notUtf8    ? LineFault::notUtf8
                             : result == reader_.notUtf16 ? LineFault::notUtf16
                             : result == reader_.nul      ? LineFault::nulCharacter
                                                          : LineFault::lineTooLong;
                fault.lineNumber = lineNumber;
                return Outcome::failed(lineFaultOf(fault));
            }
            Batch* batch = &pipe_.filling();
            if (!batch->empty() && (batch->units.size() + line_.size() > batchUnits ||
                                    batch->ends.size() == batchLines)) {
                if (Outcome handed = pipe_.handOver(); !handed)
                    return handed;
                batch = &pipe_.filling();
            }
            if (batch->empty()) {
                batch->firstLine = lineNumber;
                batch->units.reserve(batchUnits);
            }
            batch->units += line_;
            batch->ends.push_back(batch->units.size());
            if (line_.size() > batchUnits) {
                // A long line: parsed before the next is read, its memory
                // given back after.
                if (Outcome parsed = pipe_.drain(); !parsed)
                    return parsed;
                std::u16string().swap(line_);
            }
        }
    }

    // On the pipe's thread: the batch's lines parsed and their records put.
    Outcome parse(Batch& batch)
    {
        std::size_t begin = 0;
        DestinationRecordView record;  // the parser makes it anew at each line
        for (std::size_t i = 0; i < batch.ends.size(); ++i) {
            const std::size_t end = batch.ends[i];
            switch (parser_.parse(batch.units.data() + begin, end - begin, batch.firstLine + i,
                                  record)) {
            case ExchangeLineParser::record:
                if (Outcome put = sink_.put(record); !put)
                    return put;
                if (parser_.held(record)) {
                    if (Outcome put = sink_.put(record); !put)
                        return put;
                }
                break;
            case ExchangeLineParser::nothing:
                break;
            case ExchangeLineParser::refused:
                return Outcome::failed(lineFaultOf(parser_.fault()));
            }
            begin = end;
        }
        return {};
    }

    ExchangeLineReader reader_;   // the caller's thread's
    std::u16string line_;         // likewise: grows to the longest line
    RecordSink& sink_;            // the pipe's thread's until the end
    BatchPipe<Batch> pipe_;
    // The pipe's thread's, changed at every line: on lines of its own
    // (platform/CacheLine.h).
    alignas(cacheLine) ExchangeLineParser parser_;
};

// The store writer as the import's sink: the store file is taken when the
// first pass over the text is done, and a text without records may be
// refused at the end.
class alignas(cacheLine) StoreFileSink final : public RecordSink {
public:
    StoreFileSink(std::u16string_view storePath, StoreKind kind)
        : storePath_(storePath), writer_(kind)
    {
    }
    Outcome open() { return writer_.open(storePath_); }
    Outcome put(const DestinationRecordView& record) override { return writer_.put(record); }
    Outcome finish() override { return writer_.finish(); }

private:
    std::u16string_view storePath_;
    StoreFileWriter writer_;
};

// The loop itself, with a step between the first pass and the second: the
// store file is taken only once the text has proved to be one.
template <typename BeforeLines>
Outcome importLoop(ByteSource& text, StoreKind kind, RecordSink& sink,
                   TextLayout* layout, std::uint32_t capacity,
                   const TextReading& reading, BeforeLines beforeLines)
{
    RewindableSource once(text);
    BufferedReader reader(once, capacity);
    const TextLayout found = detectTextLayout(reader, lineSetOf(kind), reading.encoding);
    if (layout)
        *layout = found;
    reader.rewind();  // a RewindableSource always can
    if (Outcome ready = beforeLines(); !ready)
        return ready;
    TextLines lines(reader, found, kind, sink);
    Outcome copied = lines.copy();
    if (reading.notes)
        *reading.notes = lines.notes();
    return copied;
}

// The text file, opened once for exclusive use.
class TextFile {
public:
    Outcome open(std::u16string_view path)
    {
        FileFailure failure;
        if (!file_.open(path, modeRead, &failure))
            return Outcome::failed(fileFault(FaultKind::cantRead, failure));
        return {};
    }
    ByteSource& source() { return source_; }
    // Only read: nothing can be lost when closing it fails, which would
    // come after the store file was replaced.
    void close() { file_.abort(); }

private:
    File file_;
    FileSource source_{file_, true};  // refused when it changes between its passes
};

}  // namespace

LineSet lineSetOf(StoreKind kind)
{
    return kind == StoreKind::tourBookRecords ? LineSet::toursAndStops : LineSet::destinations;
}

Fault lineFaultOf(const LineFault& fault)
{
    Fault typed;
    typed.kind = FaultKind::line;
    typed.code = fault.kind;
    typed.line = fault.lineNumber;
    typed.column = fault.kind == LineFault::fieldCount ? fault.fields : fault.column;
    typed.values[0] = static_cast<long long>(fault.set);
    if (fault.kind == LineFault::notCoordinate || fault.kind == LineFault::headerWords)
        typed.detail = fault.field.substr(0, 41);  // the message shows 40 at most
    if (fault.kind == LineFault::shiftedColumns)
        typed.column = fault.fields;
    if (fault.kind == LineFault::headerNumbers)
        typed.values[1] = fault.indexColumn ? 1 : 0;
    if (fault.kind == LineFault::splitCoordinates) {
        // The three fields, each cut to 40, between tabs (no field of a
        // comma-separated file holds one).
        for (std::size_t i = 0; i < fault.split.size(); ++i) {
            if (i > 0)
                typed.detail += u'\t';
            typed.detail += fault.split[i].substr(0, 40);
        }
    }
    if ((fault.kind == LineFault::fieldCount || fault.kind == LineFault::notCoordinate) &&
        fault.separatorByShapes) {
        // How the lines' shapes chose the separator: 1 semicolons, 2 commas,
        // 3 semicolons on a tie.
        typed.values[1] = fault.shapedLines == fault.otherShapedLines ? 3
                          : fault.separator == u';'                   ? 1
                                                                      : 2;
    }
    return typed;
}

std::u16string lineFaultText(const LineFault& fault)
{
    return describe(lineFaultOf(fault));
}

std::vector<std::u16string> noteLines(const LineNotes& notes)
{
    std::vector<std::u16string> lines;
    const std::size_t shown = std::min(notes.unnamedTours, LineNotes::keptLines);
    for (std::size_t i = 0; i < shown; ++i) {
        std::u16string line = u"Line ";
        line += decimal(static_cast<long long>(notes.unnamedTourLines[i]));
        line += u": an empty row starts an unnamed tour";
        lines.push_back(std::move(line));
    }
    if (notes.unnamedTours > shown) {
        const std::size_t more = notes.unnamedTours - shown;
        lines.push_back(decimal(static_cast<long long>(more)) +
                        (more == 1 ? u" more empty row starts an unnamed tour."
                                   : u" more empty rows start unnamed tours."));
    }
    if (notes.emptyCoordinates > 0)
        lines.push_back(u"Warning: " + emptyCoordinatesText(notes) + u".");
    return lines;
}

std::u16string emptyCoordinatesText(const LineNotes& notes)
{
    if (notes.emptyCoordinates == 0)
        return {};
    std::u16string text = decimal(static_cast<long long>(notes.emptyCoordinates));
    text += notes.emptyCoordinates == 1 ? u" record has" : u" records have";
    text += u" an empty coordinate, which reads as 0 (";
    text += notes.emptyCoordinates == 1 ? u"line " : u"the first on line ";
    text += decimal(static_cast<long long>(notes.firstEmptyCoordinateLine));
    text += u')';
    return text;
}

Outcome importExchangeSource(ByteSource& text, StoreKind kind, RecordSink& sink,
                             TextLayout* layout, std::uint32_t capacity, const TextReading& reading,
                             const std::function<Outcome()>& beforeLines)
{
    return importLoop(text, kind, sink, layout, capacity, reading,
                      [&] { return beforeLines ? beforeLines() : Outcome(); });
}

Outcome importExchangeFileTo(std::u16string_view exchangePath, StoreKind kind, RecordSink& sink,
                             TextLayout* layout, const TextReading& reading)
{
    TextFile text;
    if (Outcome opened = text.open(exchangePath); !opened)
        return opened;
    Outcome imported = importExchangeSource(text.source(), kind, sink, layout,
                                            BufferedReader::defaultCapacity, reading);
    text.close();
    return imported;
}

Outcome importExchangeBytes(std::string_view bytes, StoreKind kind, RecordList& records,
                            TextEncoding* encoding, std::uint32_t capacity, TextLayout* layout,
                            const TextReading& reading)
{
    records.clear();
    ClearOnExit clear(records);
    MemorySource text(bytes);
    RecordListSink list(records);
    TextLayout found;
    Outcome read = importExchangeSource(text, kind, list, &found, capacity, reading);
    if (encoding)
        *encoding = found.encoding;
    if (layout)
        *layout = found;
    if (read)
        clear.keep();
    return read;
}

Outcome importExchangeFile(std::u16string_view exchangePath, DecimalStyle, RecordList& records,
                           StoreKind kind, TextEncoding* encoding, TextLayout* layout,
                           const TextReading& reading)
{
    records.clear();
    ClearOnExit clear(records);
    RecordListSink list(records);
    TextLayout found;
    Outcome read = importExchangeFileTo(exchangePath, kind, list, &found, reading);
    if (encoding)
        *encoding = found.encoding;
    if (layout)
        *layout = found;
    if (read)
        clear.keep();
    return read;
}

Outcome importSourceToStoreFile(ByteSource& text, std::u16string_view storePath, StoreKind kind,
                                RecordCount* count,
                                const TextReading& reading)
{
    if (count)
        *count = {};
    StoreFileSink store(storePath, kind);
    RecordCounter counting(store);
    RecordPipe writing(counting);  // the store file is written on a thread of its own
    Outcome imported = writing.feed([&] {
        return importLoop(text, kind, writing, nullptr, BufferedReader::defaultCapacity, reading,
                          [&] { return store.open(); });
    });
    if (imported && count)
        *count = counting.count;
    return imported;
}

Outcome importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                          StoreKind kind, DecimalStyle, RecordList& records,
                          RecordCount* count,
                          const TextReading& reading)
{
    records.clear();
    TextFile text;
    if (Outcome opened = text.open(exchangePath); !opened) {
        if (count)
            *count = {};
        return opened;
    }
    Outcome imported =
        importSourceToStoreFile(text.source(), storePath, kind, count, reading);
    text.close();
    return imported;
}

Outcome importCommand(DataSet dataSet, DecimalStyle style)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    RecordList records;  // not used: the records go straight into the store file
    return importToStoreFile(info.exchangePath, info.storePath, info.kind, style, records);
}

}  // namespace qz
