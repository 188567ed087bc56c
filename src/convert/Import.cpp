#include "convert/Import.h"

#include <memory>
#include <string>

#include "exchange/FieldSplitter.h"
#include "exchange/LineFormat.h"
#include "exchange/LineReader.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "store/StoreStream.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

constexpr char16_t separator = u'\t';
constexpr std::size_t destinationFields = 10;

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

std::u16string tooLongText(std::size_t lineNumber)
{
    return u"Line " + decimal(static_cast<long long>(lineNumber)) +
           u": a text is longer than 255 characters; nothing was written.";
}

}  // namespace

bool importExchangeLines(BufferedReader& text, DecimalStyle style, RecordList& records)
{
    records.clear();
    ClearOnExit clear(records);
    std::u16string line;
    FieldList fields;
    std::size_t lineNumber = 0;
    while (readExchangeLine(text, line)) {
        ++lineNumber;
        fields.clear();
        splitFields(line, separator, fields);
        if (fields.empty())
            continue;

        DestinationRecord::Texts texts{};
        bool isDestination = fields.size() >= destinationFields && !fields[1].empty();
        if (isDestination) {
            for (std::size_t i = 0; i < texts.size(); ++i)
                texts[i] = fields[textColumns[i]];
        } else {
            texts[DestinationRecord::name] = fields[0];
        }
        for (auto field : texts) {
            if (field.size() > maxStoreStringLength) {
                showMessage(tooLongText(lineNumber));
                return false;
            }
        }

        DestinationRecord& record = records.append();
        record.setTexts(texts);
        if (isDestination) {
            record.coordinate1 = parseCoordinate(fields[coordinate1Column], style);
            record.coordinate2 = parseCoordinate(fields[coordinate2Column], style);
        } else {
            record.flags = DestinationRecord::isTourHeaderFlag;
        }
    }
    clear.keep();
    return true;
}

bool importExchangeFile(std::u16string_view exchangePath, DecimalStyle style, RecordList& records)
{
    records.clear();
    File file;
    FileFailure failure;
    if (!file.open(exchangePath, modeRead, &failure)) {
        showMessage(failure.messageText(255));
        return false;
    }
    ClearOnExit clear(records);
    FileSource source(file);
    BufferedReader reader(source);
    if (!importExchangeLines(reader, style, records))
        return false;
    file.close();
    clear.keep();
    return true;
}

bool importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                       StoreKind kind, DecimalStyle style, RecordList& records)
{
    ClearOnExit clear(records);
    if (!importExchangeFile(exchangePath, style, records))
        return false;
    if (kind == StoreKind::tourBookRecords)
        return writeTourBookFile(storePath, records);
    return writeAddressFile(storePath, records);
}

void importCommand(DataSet dataSet, DecimalStyle style, RecordList& records)
{
    const DataSetInfo& info = dataSetInfo(dataSet);
    importToStoreFile(info.exchangePath, info.storePath, info.kind, style, records);
}

}  // namespace qz
