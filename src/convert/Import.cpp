#include "convert/Import.h"

#include <memory>
#include <string>

#include "exchange/FieldSplitter.h"
#include "exchange/LineFormat.h"
#include "exchange/LineReader.h"
#include "platform/File.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "store/StoreStream.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

constexpr char16_t separator = u'\t';
// A line of this many fields or more can be a destination: the export writes
// ten, and a spreadsheet may leave out the two last texts when they are empty.
constexpr std::size_t destinationFields = 8;

// The column of each text of a destination line, in TextField order: the
// line carries component5 in column 4 and component4 in column 5.
constexpr std::size_t textColumns[DestinationRecord::textFieldCount] = {
    0,  // name
    1,  // component1
    2,  // component2
    3,  // component3
    4,  // component5
    8,  // text0
    9,  // text1
    5,  // component4
};
constexpr std::size_t coordinate1Column = 6;
constexpr std::size_t coordinate2Column = 7;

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

// Reads the coordinate of a destination line; stops at a field that is not one.
Outcome readCoordinate(std::u16string_view field, double& degrees, std::size_t lineNumber)
{
    if (parseCoordinate(field, degrees))
        return {};
    return Outcome::stopped(messages::lineRefused(lineNumber, messages::notCoordinate(field)));
}

// The reading part of importExchangeFile for a text already open at its
// start, in a known character set (the mark, if any, still in front).
Outcome importExchangeLines(BufferedReader& text, TextEncoding encoding, StoreKind kind,
                            RecordList& records)
{
    records.clear();
    ClearOnExit clear(records);
    ExchangeLineReader reader(text, encoding);
    std::u16string line;
    FieldList fields;
    std::size_t lineNumber = 0;
    for (ExchangeLineReader::Result result; (result = reader.read(line)) != reader.end;) {
        ++lineNumber;
        if (result == reader.notUtf8)
            return Outcome::stopped(messages::lineRefused(lineNumber, messages::notUtf8));
        fields.clear();
        splitFields(line, separator, fields);
        if (fields.empty())
            continue;

        // In the tour book an empty field 1 tells a tour header from a stop;
        // the other data sets hold no tours.
        DestinationRecord::Texts texts{};
        const std::size_t count = fields.size();
        const bool isDestination =
            count >= destinationFields &&
            (!fields[1].empty() || kind != StoreKind::tourBookRecords);
        if (isDestination) {
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (textColumns[i] < count)
                    texts[i] = fields[textColumns[i]];
        } else {
            texts[DestinationRecord::name] = fields[0];
        }
        for (auto field : texts) {
            if (field.size() > maxStoreStringLength)
                return Outcome::stopped(messages::lineRefused(lineNumber, messages::textTooLong));
        }

        double coordinate1 = 0.0;
        double coordinate2 = 0.0;
        if (isDestination) {
            Outcome read = readCoordinate(fields[coordinate1Column], coordinate1, lineNumber);
            if (read)
                read = readCoordinate(fields[coordinate2Column], coordinate2, lineNumber);
            if (!read)
                return read;
        }

        DestinationRecord& record = records.append();
        record.setTexts(texts);
        if (isDestination) {
            record.coordinate1 = coordinate1;
            record.coordinate2 = coordinate2;
        } else {
            record.flags = DestinationRecord::isTourHeaderFlag;
        }
    }
    clear.keep();
    return {};
}

}  // namespace

Outcome importExchangeBytes(std::string_view bytes, StoreKind kind, RecordList& records,
                         TextEncoding* encoding, std::uint32_t capacity,
                         const ImportRefusals& refusals)
{
    records.clear();
    if (!refusals.storeAsText.empty() && beginsWithStoreHead(bytes))
        return Outcome::stopped(refusals.storeAsText);
    MemorySource first(bytes);
    BufferedReader detect(first, capacity);
    TextEncoding found = detectTextEncoding(detect);
    if (encoding)
        *encoding = found;
    MemorySource second(bytes);
    BufferedReader text(second, capacity);
    return importExchangeLines(text, found, kind, records);
}

Outcome importExchangeFile(std::u16string_view exchangePath, DecimalStyle, RecordList& records,
                           StoreKind kind, TextEncoding* encoding, const ImportRefusals& refusals)
{
    records.clear();
    // Read twice: once to tell the character set, which may take the whole
    // file, then from its start again for the lines. Nothing of the file is
    // held in between.
    TextEncoding found = TextEncoding::latin1;
    for (int pass = 0; pass < 2; ++pass) {
        File file;
        FileFailure failure;
        if (!file.open(exchangePath, modeRead, &failure))
            return Outcome::stopped(failure.messageText(255));
        FileSource source(file);
        BufferedReader reader(source);
        if (pass == 0) {
            if (!refusals.storeAsText.empty() &&
                beginsWithStoreHead(reader.buffered().substr(0, storeVersionBytes.size()))) {
                file.close();
                return Outcome::stopped(refusals.storeAsText);
            }
            found = detectTextEncoding(reader);
            if (encoding)
                *encoding = found;
        } else if (Outcome read = importExchangeLines(reader, found, kind, records); !read) {
            return read;
        }
        ClearOnExit clear(records);
        file.close();
        clear.keep();
    }
    return {};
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

Outcome importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                          StoreKind kind, DecimalStyle style, RecordList& records,
                          const ImportRefusals& refusals)
{
    ClearOnExit clear(records);
    if (Outcome read = importExchangeFile(exchangePath, style, records, kind, nullptr, refusals); !read)
        return read;
    return writeStoreFile(storePath, kind, records, refusals);
}

Outcome importCommand(DataSet dataSet, DecimalStyle style)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    RecordList records;  // from the text file to the store writer
    return importToStoreFile(info.exchangePath, info.storePath, info.kind, style, records);
}

}  // namespace qz
