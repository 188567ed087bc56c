#include "convert/Import.h"

#include <optional>
#include <string>

#include "convert/Wording.h"
#include "exchange/LineParser.h"
#include "exchange/LineReader.h"
#include "platform/File.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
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

// The records of a text's lines, one line at a time: the line reader and the
// line parser over a text that stands at its start, laid out as told.
class ExchangeRecordSource final : public RecordSource {
public:
    ExchangeRecordSource(BufferedReader& text, const TextLayout& layout, StoreKind kind)
        : reader_(text, layout.encoding), parser_(layout, lineSetOf(kind))
    {
    }

    bool next(DestinationRecordView& record) override
    {
        for (ExchangeLineReader::Result result; (result = reader_.read(line_)) != reader_.end;) {
            ++lineNumber_;
            if (result != reader_.line) {
                LineFault fault;
                fault.kind = result == reader_.notUtf8 ? LineFault::notUtf8 : LineFault::notUtf16;
                fault.lineNumber = lineNumber_;
                outcome_ = Outcome::failed(lineFaultOf(fault));
                return false;
            }
            switch (parser_.parse(line_, lineNumber_, record)) {
            case ExchangeLineParser::record:
                return true;
            case ExchangeLineParser::nothing:
                break;
            case ExchangeLineParser::refused:
                outcome_ = Outcome::failed(lineFaultOf(parser_.fault()));
                return false;
            }
        }
        return false;
    }

    Outcome outcome() const override { return outcome_; }

private:
    ExchangeLineReader reader_;
    ExchangeLineParser parser_;
    std::u16string line_;  // grows to the longest line and stays
    std::size_t lineNumber_ = 0;
    Outcome outcome_;
};

// The store writer as the import's sink: the store file is taken when the
// first pass over the text is done, and a text without records may be
// refused at the end.
class StoreFileSink final : public RecordSink {
public:
    StoreFileSink(std::u16string_view storePath, StoreKind kind, const ImportRefusals& refusals)
        : storePath_(storePath), writer_(kind), refusals_(refusals)
    {
    }
    Outcome open() { return writer_.open(storePath_, refusals_.notAStore); }
    Outcome put(const DestinationRecordView& record) override { return writer_.put(record); }
    Outcome finish() override
    {
        if (!refusals_.noRecords.empty() && writer_.records() == 0)
            return Outcome::stopped(refusals_.noRecords);  // the writer's end removes the new file
        return writer_.finish();
    }

private:
    std::u16string_view storePath_;
    StoreFileWriter writer_;
    const ImportRefusals& refusals_;
};

// The loop itself, with a step between the first pass and the second: the
// store file is taken only once the text has proved to be one.
template <typename BeforeLines>
Outcome importLoop(ByteSource& text, StoreKind kind, RecordSink& sink,
                   const ImportRefusals& refusals, TextLayout* layout, std::uint32_t capacity,
                   BeforeLines beforeLines)
{
    RewindableSource once(text);
    BufferedReader reader(once, capacity);
    if (!refusals.storeAsText.empty() &&
        beginsWithStoreHead(reader.buffered().substr(0, storeVersionBytes.size())))
        return Outcome::stopped(refusals.storeAsText);
    const TextLayout found = detectTextLayout(reader);
    if (layout)
        *layout = found;
    reader.rewind();  // a RewindableSource always can
    if (Outcome ready = beforeLines(); !ready)
        return ready;
    ExchangeRecordSource records(reader, found, kind);
    return copyRecords(records, sink);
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
    FileSource source_{file_};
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
    if (fault.kind == LineFault::notCoordinate)
        typed.detail = fault.field.substr(0, 41);  // the message shows 40 at most
    return typed;
}

std::u16string lineFaultText(const LineFault& fault)
{
    return describe(lineFaultOf(fault));
}

Outcome importExchangeSource(ByteSource& text, StoreKind kind, RecordSink& sink,
                             const ImportRefusals& refusals, TextLayout* layout,
                             std::uint32_t capacity)
{
    return importLoop(text, kind, sink, refusals, layout, capacity, [] { return Outcome(); });
}

Outcome importExchangeFileTo(std::u16string_view exchangePath, StoreKind kind, RecordSink& sink,
                             const ImportRefusals& refusals, TextLayout* layout)
{
    TextFile text;
    if (Outcome opened = text.open(exchangePath); !opened)
        return opened;
    Outcome imported = importExchangeSource(text.source(), kind, sink, refusals, layout);
    text.close();
    return imported;
}

Outcome importExchangeBytes(std::string_view bytes, StoreKind kind, RecordList& records,
                            TextEncoding* encoding, std::uint32_t capacity, TextLayout* layout)
{
    records.clear();
    ClearOnExit clear(records);
    MemorySource text(bytes);
    RecordListSink list(records);
    TextLayout found;
    Outcome read = importExchangeSource(text, kind, list, {}, &found, capacity);
    if (encoding)
        *encoding = found.encoding;
    if (layout)
        *layout = found;
    if (read)
        clear.keep();
    return read;
}

Outcome importExchangeFile(std::u16string_view exchangePath, DecimalStyle, RecordList& records,
                           StoreKind kind, TextEncoding* encoding, TextLayout* layout)
{
    records.clear();
    ClearOnExit clear(records);
    RecordListSink list(records);
    TextLayout found;
    Outcome read = importExchangeFileTo(exchangePath, kind, list, {}, &found);
    if (encoding)
        *encoding = found.encoding;
    if (layout)
        *layout = found;
    if (read)
        clear.keep();
    return read;
}

Outcome writeStoreFile(std::u16string_view storePath, StoreKind kind, RecordList& records,
                       const ImportRefusals& refusals)
{
    ClearOnExit clear(records);
    if (!refusals.noRecords.empty() && records.empty())
        return Outcome::stopped(refusals.noRecords);
    StoreFileWriter writer(kind);
    if (Outcome opened = writer.open(storePath, refusals.notAStore); !opened)
        return opened;
    RecordListSource source(records);
    return copyRecords(source, writer);
}

Outcome importSourceToStoreFile(ByteSource& text, std::u16string_view storePath, StoreKind kind,
                                const ImportRefusals& refusals, RecordCount* count)
{
    if (count)
        *count = {};
    StoreFileSink store(storePath, kind, refusals);
    RecordCounter counting(store);
    Outcome imported =
        importLoop(text, kind, counting, refusals, nullptr, BufferedReader::defaultCapacity,
                   [&] { return store.open(); });
    if (imported && count)
        *count = counting.count;
    return imported;
}

Outcome importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                          StoreKind kind, DecimalStyle, RecordList& records,
                          const ImportRefusals& refusals, RecordCount* count)
{
    records.clear();
    TextFile text;
    if (Outcome opened = text.open(exchangePath); !opened) {
        if (count)
            *count = {};
        return opened;
    }
    Outcome imported = importSourceToStoreFile(text.source(), storePath, kind, refusals, count);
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
