#include "convert/Import.h"

#include <optional>
#include <string>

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

// The texts of a refused line; lineFaultText puts them together.
namespace lineTexts {

constexpr std::u16string_view notUtf8 = u"the text is not valid UTF-8";
constexpr std::u16string_view textTooLong = u"a text is longer than 255 characters";

// "Line N: WHAT; nothing was written." (N 1-based, every line counted).
std::u16string lineRefused(std::size_t lineNumber, std::u16string_view what)
{
    // Appended piece by piece: g++ 12 at -O3 takes "literal" + string&& for
    // an overlapping copy (-Wrestrict).
    std::u16string text = u"Line ";
    text += decimal(static_cast<long long>(lineNumber));
    text += u": ";
    text += what;
    text += u"; nothing was written.";
    return text;
}

// "\"FIELD\" is not a coordinate", FIELD cut to its first 40 code units and
// "..." when longer (39 when the 40th would split a surrogate pair).
std::u16string notCoordinate(std::u16string_view field)
{
    constexpr std::size_t shown = 40;
    std::u16string text = u"\"";
    if (field.size() <= shown) {
        text += field;
    } else {
        std::size_t cut = shown;
        if (field[cut - 1] >= 0xD800 && field[cut - 1] <= 0xDBFF && field[cut] >= 0xDC00 &&
            field[cut] <= 0xDFFF)
            --cut;
        text += field.substr(0, cut);
        text += u"...";
    }
    text += u"\" is not a coordinate";
    return text;
}

}  // namespace lineTexts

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
                outcome_ = Outcome::stopped(lineFaultText(fault));
                return false;
            }
            switch (parser_.parse(line_, lineNumber_, record)) {
            case ExchangeLineParser::record:
                return true;
            case ExchangeLineParser::nothing:
                break;
            case ExchangeLineParser::refused:
                outcome_ = Outcome::stopped(lineFaultText(parser_.fault()));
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
            return Outcome::stopped(failure.messageText(messageCapacity));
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

std::u16string fieldCountText(const LineFault& fault)
{
    std::u16string text = u"Line ";
    text += decimal(static_cast<long long>(fault.lineNumber));
    text += u": ";
    text += decimal(static_cast<long long>(fault.fields));
    text += fault.fields == 1 ? u" field; " : u" fields; ";
    text += fault.set == LineSet::toursAndStops
                ? u"a tour stop line has 8 to 10 fields, a tour header line one."
                : u"a destination line has 8 to 10.";
    return text;
}

}  // namespace

LineSet lineSetOf(StoreKind kind)
{
    return kind == StoreKind::tourBookRecords ? LineSet::toursAndStops : LineSet::destinations;
}

std::u16string lineFaultText(const LineFault& fault)
{
    std::u16string_view what;
    switch (fault.kind) {
    case LineFault::notUtf8:
        what = lineTexts::notUtf8;
        break;
    case LineFault::notUtf16:
        what = u"the text is not valid UTF-16";
        break;
    case LineFault::nulCharacter:
        what = u"the text holds a NUL character; it is not a text file of this kind";
        break;
    case LineFault::quoteNotClosed:
        what = u"a quote is not closed";
        break;
    case LineFault::notOneCell:
        what = u"the file holds each line in one spreadsheet cell, but this line is spread over "
               u"several; open the text file in the spreadsheet as tab-separated text";
        break;
    case LineFault::fieldCount:
        return fieldCountText(fault);
    case LineFault::textTooLong:
        what = lineTexts::textTooLong;
        break;
    case LineFault::notCoordinate:
        return lineTexts::lineRefused(fault.lineNumber, lineTexts::notCoordinate(fault.field));
    }
    return lineTexts::lineRefused(fault.lineNumber, what);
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
