// The export: reads a store file record by record and writes one line of
// the text file for each.
//
// A store file is the head (the string "V001.000" and a count) and then
// records up to its end. The record decoder recognises destination bodies,
// tour headers and tour stops wherever they stand:
//
//   destination body  [name string] 4299 layout count {tag qualifier text}*
//                     coordinate1 coordinate2 0 text0 {tag text}* 1 text1 1
//   tour header       4299 name 1 stopCount
//   tour stop         4299 0 <destination body>
//
// The text file is only touched once the store file has proved readable:
// a store file that cannot be opened, or whose head is wrong, leaves an
// earlier export (perhaps edited since) as it is. Every way a store file can
// turn out not to be one is reported; only the end of the file where a
// record would begin is a silent, good end.
#include "convert/Export.h"

#include <cstdint>
#include <string>

#include "exchange/LineFormat.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Text.h"
#include "store/StoreStream.h"

namespace qz {

namespace {

// Radians to degrees, as the device's own software converts them. Not
// 180/pi: a coordinate of 180 degrees stored by the import reads back as
// 180.0000015 and is written as 180.000002.
constexpr double degreesPerRadian = 57.29578;

constexpr std::u16string_view unexpectedFormat = u"Unerwartetes DatenFormat";
constexpr std::u16string_view unexpectedType = u"Unerwarteter DatenTyp";

// Messages are shown only once the text file holds every line written so far.
void report(BufferedWriter& exchange, std::u16string_view text)
{
    exchange.flush();
    showMessage(text);
}

struct Record {
    StoreText name;
    StoreText component1;
    StoreText component2;
    StoreText component3;
    StoreText component4;
    StoreText component5;
    StoreText text0;
    StoreText text1;
    double coordinate1 = 0.0;  // radians
    double coordinate2 = 0.0;

    // Back to a new record's state.
    void clear()
    {
        for (auto* text : {&name, &component1, &component2, &component3, &component4, &component5,
                           &text0, &text1})
            text->clear();
        coordinate1 = 0.0;
        coordinate2 = 0.0;
    }
};

// How reading one record ended.
enum class Decoded {
    destination,     // a destination body (also a tour stop's) was read whole
    tourHeader,      // a tour header was read whole
    end,             // the file ended where a record would begin
    badFormat,       // the file ended inside the record, or a string is missing
    badType,         // a marker or a record's first value is not 4299
    badComponent,    // a component group's tag and qualifier do not fit
};

class RecordDecoder {
public:
    explicit RecordDecoder(BufferedReader& store) : store_(store) {}

    Record record;
    std::int32_t tag = 0;        // of a bad component group
    std::int32_t qualifier = 0;

    Decoded decode()
    {
        record.clear();
        // Start: a destination's name, or the marker that begins a tour
        // record or an unnamed destination.
        if (store_.atEnd())
            return Decoded::end;
        std::int32_t value = 0;
        switch (readStringOrInteger(store_, record.name, &value)) {
        case storeReadString:
            return afterName();
        case storeReadInteger:
            if (value != RecordMarker)
                return Decoded::badType;
            return afterFirstMarker();
        default:
            return Decoded::badFormat;  // a record cut off in its first value
        }
    }

private:
    // After the first marker: an unnamed destination's layout value, a tour
    // stop's 0, or a tour header's name.
    Decoded afterFirstMarker()
    {
        std::int32_t value = 0;
        int read = readStringOrInteger(store_, record.name, &value);
        if (read == storeReadInteger && value > 0)
            return body();  // the value was the layout value
        if (read == storeReadInteger && value == 0)
            return stopName();
        // A tour header: its name, or no name when a negative integer stands
        // in its place. The file may also have ended here.
        std::int32_t one = 0;
        std::int32_t stopCount = 0;
        if (!readInteger(store_, one) || !readInteger(store_, stopCount))
            return Decoded::badFormat;
        return Decoded::tourHeader;
    }

    // A tour stop's destination body: its name, or without a name its marker.
    Decoded stopName()
    {
        std::int32_t value = 0;
        switch (readStringOrInteger(store_, record.name, &value)) {
        case storeReadString:
            return afterName();
        case storeReadInteger:
            if (value != RecordMarker)
                return Decoded::badType;
            return layout();
        default:
            return Decoded::badFormat;
        }
    }

    // The marker after a destination's name.
    Decoded afterName()
    {
        std::int32_t marker = 0;
        if (!readInteger(store_, marker))
            return Decoded::badFormat;
        if (marker != RecordMarker)
            return Decoded::badType;
        return layout();
    }

    Decoded layout()
    {
        std::int32_t layoutValue = 0;  // 3 or 5; not examined
        if (!readInteger(store_, layoutValue))
            return Decoded::badFormat;
        return body();
    }

    // From the component count to the closing value.
    Decoded body()
    {
        std::int32_t count = 0;
        if (!readInteger(store_, count))
            return Decoded::badFormat;
        for (; count > 0; --count) {
            if (!readInteger(store_, tag) || !readInteger(store_, qualifier))
                return Decoded::badFormat;
            StoreText* component = componentFor(tag, qualifier);
            if (!component)
                return Decoded::badComponent;
            if (readStringOrInteger(store_, *component) != storeReadString)
                return Decoded::badFormat;
        }

        if (!readDouble(store_, record.coordinate1) || !readDouble(store_, record.coordinate2))
            return Decoded::badFormat;

        // The first pair is text0 whatever its tag; then pairs up to the one
        // tagged 1, which is text1. The texts of other pairs are dropped.
        std::int32_t textTag = 0;
        if (!readInteger(store_, textTag) || readStringOrInteger(store_, record.text0) != storeReadString)
            return Decoded::badFormat;
        do {
            if (!readInteger(store_, textTag) ||
                readStringOrInteger(store_, record.text1) != storeReadString)
                return Decoded::badFormat;
        } while (textTag != 1);

        std::int32_t closing = 0;  // not examined
        if (!readInteger(store_, closing))
            return Decoded::badFormat;
        return Decoded::destination;
    }

    StoreText* componentFor(std::int32_t groupTag, std::int32_t groupQualifier)
    {
        if (groupQualifier != (groupTag == 1 ? 1 : 0))
            return nullptr;
        switch (groupTag) {
        case 1:
            return &record.component1;
        case 2:
            return &record.component2;
        case 3:
            return &record.component3;
        case 4:
            return &record.component4;
        case 5:
            return &record.component5;
        default:
            return nullptr;
        }
    }

    BufferedReader& store_;
};

// Decodes records one after another and writes their lines. The decoded
// texts and the line are kept from record to record, so that an export
// allocates nothing per record once they have grown.
class RecordExporter {
public:
    RecordExporter(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style)
        : decoder_(store), exchange_(exchange), lines_(exchange), style_(style)
    {
    }

    // Decodes the next record and writes its line; false at the end of the
    // data or when the record does not decode.
    bool exportNext()
    {
        const Record& r = decoder_.record;
        switch (decoder_.decode()) {
        case Decoded::destination:
            lines_.writeDestinationLine(r.name, r.component1, r.component2, r.component3,
                                        r.component5, r.component4,
                                        r.coordinate1 * degreesPerRadian,
                                        r.coordinate2 * degreesPerRadian, r.text0, r.text1, style_);
            return true;
        case Decoded::tourHeader:
            lines_.writeTourHeaderLine(r.name);
            return true;
        case Decoded::end:
            return false;
        case Decoded::badFormat:
            report(exchange_, unexpectedFormat);
            return false;
        case Decoded::badType:
            report(exchange_, unexpectedType);
            return false;
        case Decoded::badComponent:
            report(exchange_, std::u16string(unexpectedType) + u" " + decimal(decoder_.tag) + u"," +
                                  decimal(decoder_.qualifier));
            return false;
        }
        return false;
    }

private:
    RecordDecoder decoder_;
    BufferedWriter& exchange_;
    ExchangeLineWriter lines_;
    DecimalStyle style_;
};

}  // namespace

bool exportRecord(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style)
{
    return RecordExporter(store, exchange, style).exportNext();
}

StoreHead readStoreHead(BufferedReader& store)
{
    if (store.atEnd())
        return StoreHead::empty;
    std::u16string version;
    std::int32_t headCount = 0;
    if (readStringOrInteger(store, version) != storeReadString || version != StoreVersion ||
        !readInteger(store, headCount))
        return StoreHead::bad;
    return StoreHead::good;
}

void exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style)
{
    RecordExporter exporter(store, exchange, style);
    while (exporter.exportNext()) {
    }
}

void exportStoreFile(std::u16string_view storePath, std::u16string_view exchangePath,
                     DecimalStyle style)
{
    File storeFile;
    FileFailure failure;
    if (!storeFile.open(storePath, modeRead, &failure)) {
        showMessage(failure.messageText(255));
        return;
    }
    FileSource storeSource(storeFile);
    BufferedReader store(storeSource);

    // An empty store file is an empty data set. Anything else must begin
    // with the head "V001.000" and its count.
    StoreHead head = readStoreHead(store);
    if (head == StoreHead::bad) {
        storeFile.close();
        showMessage(unexpectedFormat);
        return;
    }

    File exchangeFile;
    if (!exchangeFile.open(exchangePath, modeWrite | modeCreate)) {
        storeFile.close();
        showMessage(u"Can't open File");
        return;
    }
    FileSink exchangeSink(exchangeFile);
    BufferedWriter exchange(exchangeSink);
    try {
        if (head == StoreHead::good)
            exportRecords(store, exchange, style);
        exchange.flush();
    } catch (...) {
        // The lines written before the failure stay in the file. Should they
        // fail to arrive, that failure came first and is the one reported.
        exchange.flush();
        throw;
    }
    storeFile.close();
    exchangeFile.close();
}

void exportCommand(DataSet dataSet, DecimalStyle style)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    exportStoreFile(info.storePath, info.exchangePath, style);
}

}  // namespace qz
