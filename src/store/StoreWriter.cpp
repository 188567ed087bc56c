#include "store/StoreWriter.h"

#include <functional>

#include "platform/File.h"
#include "platform/Message.h"
#include "store/StoreStream.h"

namespace qz {

namespace {

constexpr std::u16string_view cantOpenText = u"Can't open File";
constexpr std::u16string_view errorWritingText = u"Error Writing File";

// Writes the new store file through `write` and puts it in place of the old.
bool replaceStoreFile(std::u16string_view storePath,
                      const std::function<void(BufferedWriter&)>& write)
{
    FileSystem& system = FileSystem::current();
    const std::u16string store(storePath);
    const std::u16string temporary = temporaryStorePath(storePath);

    File file;
    if (system.isInUse(store) || !file.open(temporary, modeCreate | modeWrite | modeTypeBinary)) {
        showMessage(cantOpenText);
        return false;
    }
    bool replaced = false;
    try {
        FileSink sink(file);
        BufferedWriter stream(sink);
        write(stream);
        stream.flush();
        file.flush();
        file.close();
        SystemError ignored;
        replaced = system.replace(temporary, store, ignored);
    } catch (...) {
        // Whatever failed, the old store file is untouched; only the
        // temporary file has to go.
    }
    if (!replaced) {
        file.abort();
        SystemError ignored;
        system.remove(temporary, ignored);
        showMessage(errorWritingText);
    }
    return replaced;
}

}  // namespace

void writeDestinationBody(const DestinationRecord& record, BufferedWriter& stream)
{
    if (auto name = record.text(DestinationRecord::name); !name.empty())
        writeString(stream, name);
    writeInteger(stream, RecordMarker);
    writeInteger(stream, record.text(DestinationRecord::component5).empty() ? 3 : 5);
    std::int32_t count = 0;
    for (const auto& group : componentGroups)
        count += record.text(group.field).empty() ? 0 : 1;
    writeInteger(stream, count);
    for (const auto& group : componentGroups) {
        auto text = record.text(group.field);
        if (text.empty())
            continue;
        writeInteger(stream, group.tag);
        writeInteger(stream, group.qualifier);
        writeString(stream, text);
    }
    writeDouble(stream, record.coordinate1 * degreesToRadians);
    writeDouble(stream, record.coordinate2 * degreesToRadians);
    writeInteger(stream, 0);
    writeString(stream, record.text(DestinationRecord::text0));
    writeInteger(stream, 1);
    writeString(stream, record.text(DestinationRecord::text1));
    writeInteger(stream, 1);
}

void writeTourRecord(const DestinationRecord& record, BufferedWriter& stream)
{
    writeInteger(stream, RecordMarker);
    if (record.isTourHeader()) {
        writeString(stream, record.text(DestinationRecord::name));
        writeInteger(stream, 1);
        writeInteger(stream, record.stopCount);
    } else {
        writeInteger(stream, 0);
        writeDestinationBody(record, stream);
    }
}

std::int32_t countTourStops(RecordList& records)
{
    std::int32_t headers = 0;
    DestinationRecord* current = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        DestinationRecord& record = records[i];
        if (record.isTourHeader()) {
            ++headers;
            current = &record;
            current->stopCount = 0;
        } else if (current) {
            ++current->stopCount;
        }
    }
    return headers;
}

void writeAddressStore(const RecordList& records, BufferedWriter& stream)
{
    writeStoreHead(stream, static_cast<std::int32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
        writeDestinationBody(records[i], stream);
}

void writeTourBookStore(RecordList& records, BufferedWriter& stream)
{
    writeStoreHead(stream, countTourStops(records));
    for (std::size_t i = 0; i < records.size(); ++i)
        writeTourRecord(records[i], stream);
}

bool writeAddressFile(std::u16string_view storePath, const RecordList& records)
{
    return replaceStoreFile(storePath,
                            [&](BufferedWriter& stream) { writeAddressStore(records, stream); });
}

bool writeTourBookFile(std::u16string_view storePath, RecordList& records)
{
    return replaceStoreFile(storePath,
                            [&](BufferedWriter& stream) { writeTourBookStore(records, stream); });
}

std::u16string temporaryStorePath(std::u16string_view storePath)
{
    return std::u16string(storePath) + u".tmp";
}

}  // namespace qz
