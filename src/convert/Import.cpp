#include "convert/Import.h"

#include <memory>
#include <string>

#include "exchange/LineParser.h"
#include "exchange/LineReader.h"
#include "platform/File.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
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

// The reading part of importExchangeFile for a text already open at its
// start, laid out as told (the mark, if any, still in front).
Outcome importExchangeLines(BufferedReader& text, const TextLayout& layout, StoreKind kind,
                            RecordList& records)
{
    records.clear();
    ClearOnExit clear(records);
    ExchangeLineReader reader(text, layout.encoding);
    ExchangeLineParser parser(layout, lineSetOf(kind));
    RecordListSink list(records);
    std::u16string line;
    DestinationRecordView record;
    std::size_t lineNumber = 0;
    for (ExchangeLineReader::Result result; (result = reader.read(line)) != reader.end;) {
        ++lineNumber;
        if (result != reader.line) {
            LineFault fault;
            fault.kind = result == reader.notUtf8 ? LineFault::notUtf8 : LineFault::notUtf16;
            fault.lineNumber = lineNumber;
            return Outcome::stopped(lineFaultText(fault));
        }
        switch (parser.parse(line, lineNumber, record)) {
        case ExchangeLineParser::record:
            list.put(record);
            break;
        case ExchangeLineParser::nothing:
            break;
        case ExchangeLineParser::refused:
            return Outcome::stopped(lineFaultText(parser.fault()));
        }
    }
    clear.keep();
    return {};
}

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
        what = messages::notUtf8;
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
        what = messages::textTooLong;
        break;
    case LineFault::notCoordinate:
        return messages::lineRefused(fault.lineNumber, messages::notCoordinate(fault.field));
    }
    return messages::lineRefused(fault.lineNumber, what);
}

Outcome importExchangeBytes(std::string_view bytes, StoreKind kind, RecordList& records,
                            TextEncoding* encoding, std::uint32_t capacity, TextLayout* layout)
{
    MemorySource first(bytes);
    BufferedReader detect(first, capacity);
    const TextLayout found = detectTextLayout(detect);
    if (encoding)
        *encoding = found.encoding;
    if (layout)
        *layout = found;
    MemorySource second(bytes);
    BufferedReader text(second, capacity);
    return importExchangeLines(text, found, kind, records);
}

Outcome importExchangeFile(std::u16string_view exchangePath, DecimalStyle, RecordList& records,
                           StoreKind kind, TextEncoding* encoding, TextLayout* layout)
{
    records.clear();
    // Read twice: once to tell the character set and the separator, which
    // takes the whole file, then from its start again for the lines. Nothing
    // of the file is held in between.
    TextLayout found;
    for (int pass = 0; pass < 2; ++pass) {
        File file;
        FileFailure failure;
        if (!file.open(exchangePath, modeRead, &failure))
            return Outcome::stopped(failure.messageText(255));
        FileSource source(file);
        BufferedReader reader(source);
        if (pass == 0) {
            found = detectTextLayout(reader);
            if (encoding)
                *encoding = found.encoding;
            if (layout)
                *layout = found;
        } else if (Outcome read = importExchangeLines(reader, found, kind, records); !read) {
            return read;
        }
        ClearOnExit clear(records);
        file.close();
        clear.keep();
    }
    return {};
}

Outcome writeStoreFile(std::u16string_view storePath, StoreKind kind, RecordList& records)
{
    ClearOnExit clear(records);
    if (kind == StoreKind::tourBookRecords)
        return writeTourBookFile(storePath, records);
    return writeAddressFile(storePath, records);
}

Outcome importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                          StoreKind kind, DecimalStyle style, RecordList& records,
                          RecordCount* count)
{
    ClearOnExit clear(records);
    if (count)
        *count = {};
    if (Outcome read = importExchangeFile(exchangePath, style, records, kind); !read)
        return read;
    RecordCount read;
    for (std::size_t i = 0; i < records.size(); ++i)
        read.add(records[i]);
    Outcome written = writeStoreFile(storePath, kind, records);
    if (written && count)
        *count = read;
    return written;
}

Outcome importCommand(DataSet dataSet, DecimalStyle style)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    RecordList records;  // from the text file to the store writer
    return importToStoreFile(info.exchangePath, info.storePath, info.kind, style, records);
}

}  // namespace qz
