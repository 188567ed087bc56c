#include "store/StoreWriter.h"

#include <functional>

#include "platform/File.h"
#include "platform/Message.h"
#include "store/StoreStream.h"

namespace qz {

namespace {

// What a replacement holds until the new store file is in place: the old
// store file, or whatever stands in for it while there is none.
class HeldStore {
public:
    HeldStore() = default;
    ~HeldStore() { release(); }
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;

    FileSystem::Handle handle = FileSystem::noHandle;

    void release() noexcept
    {
        if (handle != FileSystem::noHandle) {
            SystemError ignored;
            FileSystem::current().close(handle, ignored);
            handle = FileSystem::noHandle;
        }
    }
};

// A store path that can only name a folder.
bool namesAFolder(std::u16string_view path)
{
    return path.empty() || path.back() == u'/' || path.back() == u'\\';
}

// Writes the new store file through `write` and puts it in place of the old.
// The old store file is held from before anything is written until the new
// one has taken its place, and the new one from its creation until then:
// nobody can take either in between.
Outcome replaceStoreFile(std::u16string_view storePath,
                      const std::function<void(BufferedWriter&)>& write)
{
    FileSystem& system = FileSystem::current();
    const std::u16string store(storePath);
    std::u16string target;
    HeldStore held;
    SystemError error;
    if (namesAFolder(store) || !system.lockStore(store, target, held.handle, error)) {
        return Outcome::stopped(messages::cantOpenFile);
    }
    const std::u16string temporary = temporaryStorePath(target);
    File file;
    file.adopt(system.createTemporary(temporary, held.handle, error), temporary);
    if (!file.isOpen()) {
        held.release();
        return Outcome::stopped(messages::cantOpenFile);
    }
    bool replaced = false;
    try {
        FileSink sink(file);
        BufferedWriter stream(sink);
        write(stream);
        stream.flush();
        file.flush();
        SystemError ignored;
        system.beforeReplace(held.handle);
        replaced = system.replace(temporary, target, ignored);
    } catch (...) {
        // Whatever failed, the old store file is untouched; only the
        // temporary file has to go.
    }
    // The new file is on the disk and in place: closing it can no longer
    // lose anything, so a failure to close is not reported.
    file.abort();
    if (!replaced) {
        SystemError ignored;
        system.remove(temporary, ignored);
    }
    held.release();
    if (!replaced)
        return Outcome::stopped(messages::errorWritingFile);
    return {};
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

Outcome writeAddressFile(std::u16string_view storePath, const RecordList& records)
{
    return replaceStoreFile(storePath,
                            [&](BufferedWriter& stream) { writeAddressStore(records, stream); });
}

Outcome writeTourBookFile(std::u16string_view storePath, RecordList& records)
{
    return replaceStoreFile(storePath,
                            [&](BufferedWriter& stream) { writeTourBookStore(records, stream); });
}

std::u16string temporaryStorePath(std::u16string_view storePath)
{
    const auto slash = storePath.find_last_of(u"/\\");
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    // FNV-1a over the name's code units: the same short name for the same
    // store file, different ones for the store files of one folder.
    std::uint32_t hash = 2166136261u;
    for (char16_t unit : storePath.substr(nameStart)) {
        hash = (hash ^ (unit & 0xFFu)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    std::u16string name(storePath.substr(0, nameStart));
    name += u".qz";
    for (int shift = 28; shift >= 0; shift -= 4)
        name += u"0123456789abcdef"[(hash >> shift) & 0xFu];
    name += u".tmp";
    return name;
}

}  // namespace qz
