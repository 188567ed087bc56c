#include "store/StoreWriter.h"

#include <cstring>
#include <string_view>

#include "platform/File.h"
#include "platform/Message.h"
#include "store/StoreMessages.h"
#include "store/StoreStream.h"

namespace qz {

namespace {

// A store path that can only name a folder.
bool namesAFolder(std::u16string_view path)
{
    return path.empty() || path.back() == u'/' || path.back() == u'\\';
}

// Where the head's count stands: after the version string.
constexpr std::uint64_t headCountAt = 4 + 2 * StoreVersion.size();

// True when what lockStore holds is no file (it stands in for a store file
// that does not exist yet), an empty file, or one that begins with the
// store head's version string. Reads from its start; the handle is not used
// for anything else afterwards.
bool holdsAStoreOrNothing(FileSystem::Handle handle)
{
    FileSystem& system = FileSystem::current();
    SystemError error;
    if (!system.seek(handle, 0, error))
        return error.cause == causeBadSeek;  // not a file on the disk: no store file yet
    char bytes[storeVersionBytes.size()];
    std::uint32_t done = 0;
    if (!system.read(handle, bytes, sizeof bytes, done, error))
        return false;  // what cannot be read is not known to be a store file
    return done == 0 || beginsWithStoreHead(std::string_view(bytes, done));
}

}  // namespace

StoreFileWriter::StoreFileWriter(StoreKind kind) : kind_(kind) {}

StoreFileWriter::~StoreFileWriter() noexcept
{
    abandon();
}

void StoreFileWriter::abandon() noexcept
{
    stream_.discard();
    if (file_.isOpen()) {
        file_.abort();
        SystemError ignored;
        FileSystem::current().remove(temporary_, ignored);
    }
    if (held_ != FileSystem::noHandle) {
        SystemError ignored;
        FileSystem::current().close(held_, ignored);
        held_ = FileSystem::noHandle;
    }
    open_ = false;
}

Outcome StoreFileWriter::failed(std::u16string_view text)
{
    abandon();
    // The two texts of the store writer go as typed faults with the
    // system's cause, which convert/Wording.h words.
    const bool writing = text == messages::errorWritingFile;
    if (writing || text == messages::cantOpenFile) {
        Fault fault(writing ? FaultKind::writeFailed : FaultKind::cantCreate);
        fault.code = failure_.cause;
        fault.systemError = failure_.systemError;
        fault.file = failure_.fileName.empty() ? store_ : failure_.fileName;
        return Outcome::failed(std::move(fault));
    }
    return Outcome::stopped(text);
}

Outcome StoreFileWriter::writeFailed(const SystemError& error)
{
    failure_ = FileFailure{error.cause, error.code, store_};
    return writeFailedOutcome();
}

Outcome StoreFileWriter::writeFailedOutcome()
{
    abandon();
    Fault fault(FaultKind::writeFailed);
    fault.code = failure_.cause;
    fault.systemError = failure_.systemError;
    fault.file = store_;
    return Outcome::failed(std::move(fault));
}

Outcome StoreFileWriter::writeFailed()
{
    // What was raised: the system's cause of a failed write, flush or
    // seek, kept for the store file's name; anything else (a lack of
    // memory) has none.
    try {
        throw;
    } catch (const FileError& error) {
        failure_ = error.failure();
        failure_.fileName = store_;
    } catch (...) {
        failure_ = FileFailure{};
    }
    return writeFailedOutcome();
}

Outcome StoreFileWriter::open(std::u16string_view storePath, bool refuseNotAStore)
{
    abandon();
    failure_ = FileFailure{};
    FileSystem& system = FileSystem::current();
    const std::u16string store(storePath);
    store_ = store;
    SystemError error;
    if (namesAFolder(store))
        return failed(messages::cantOpenFile);
    if (!system.lockStore(store, target_, held_, error)) {
        failure_ = FileFailure{error.cause, error.code, store};
        // Held by another run or program: the message names the file.
        if (error.cause == causeSharingViolation)
            return failed(failure_.messageText(messageCapacity));
        return failed(messages::cantOpenFile);
    }
    if (refuseNotAStore && held_ != FileSystem::noHandle && !holdsAStoreOrNothing(held_)) {
        // A store file that does not exist yet holds its folder: that reads as nothing.
        abandon();
        Fault fault(FaultKind::notAStore);
        fault.file = store;
        return Outcome::failed(std::move(fault));
    }
    file_.adopt(system.createTemporary(temporaryStorePrefix(target_), held_, temporary_, error),
                temporary_);
    if (!file_.isOpen()) {
        failure_ = FileFailure{error.cause, error.code, store};
        return failed(messages::cantOpenFile);
    }
    open_ = true;
    try {
        writeHead();
    } catch (...) {
        return writeFailed();
    }
    return {};
}

void StoreFileWriter::writeHead()
{
    stream_.discard();
    records_ = 0;
    headers_ = 0;
    stops_ = 0;
    stopCountAt_ = 0;
    writeStoreHead(stream_, 0);  // the count is written at the end
    writebackAt_ = writebackEvery;
}

void StoreFileWriter::patch(std::uint64_t offset, std::int32_t value)
{
    // As writeInteger writes it: four bytes, little-endian.
    const auto bits = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF),
                           static_cast<char>((bits >> 24) & 0xFF)};
    if (stream_.overwrite(offset, bytes, sizeof bytes))
        return;
    stream_.flush();
    file_.seek(offset);
    file_.write(bytes, sizeof bytes);
    file_.seek(stream_.written());
}

void StoreFileWriter::closeTour()
{
    if (stopCountAt_ != 0)
        patch(stopCountAt_, stops_);
    stopCountAt_ = 0;
    stops_ = 0;
}

Outcome StoreFileWriter::put(const DestinationRecordView& record)
{
    if (!open_)
        return Outcome::stopped(messages::errorWritingFile);
    try {
        ++records_;
        if (kind_ == StoreKind::destinationBodies) {
            writeDestinationBody(record, stream_);
        } else if (record.isTourHeader()) {
            closeTour();
            ++headers_;
            writeInteger(stream_, RecordMarker);
            writeString(stream_, record.text(DestinationRecord::name));
            writeInteger(stream_, 1);
            stopCountAt_ = stream_.written();
            writeInteger(stream_, 0);  // the stopCount, once the tour ends
        } else {
            // Stops before the first tour header belong to no tour.
            if (stopCountAt_ != 0)
                ++stops_;
            writeInteger(stream_, RecordMarker);
            writeInteger(stream_, 0);
            writeDestinationBody(record, stream_);
        }
    } catch (...) {
        return writeFailed();
    }
    if (stream_.written() >= writebackAt_) {
        // The disk takes what is written while the records go on coming,
        // so that forcing the file to it at the end waits for little.
        file_.startWriteback();
        writebackAt_ = stream_.written() + writebackEvery;
    }
    return {};
}

Outcome StoreFileWriter::finish()
{
    if (!open_)
        return Outcome::stopped(messages::errorWritingFile);
    FileSystem& system = FileSystem::current();
    // Whatever fails, the old store file is untouched; only the temporary
    // file has to go.
    SystemError error;
    try {
        closeTour();
        patch(headCountAt, kind_ == StoreKind::tourBookRecords
                               ? headers_
                               : static_cast<std::int32_t>(records_));
        stream_.flush();
        file_.flush();
        system.beforeReplace(held_);
        if (!system.replace(temporary_, target_, error))
            return writeFailed(error);
    } catch (...) {
        return writeFailed();
    }
    // The new file is on the disk and in place: closing it can no longer
    // lose anything, so a failure to close is not reported.
    file_.abort();
    abandon();
    return {};
}

namespace {

// Where a destination body's values go: through the buffered writer, or
// straight into room made for the whole body (StoreStream.h gives the
// encodings).
class StreamOut {
public:
    explicit StreamOut(BufferedWriter& stream) : stream_(stream) {}
    void integer(std::int32_t value) { writeInteger(stream_, value); }
    void real(double value) { writeDouble(stream_, value); }
    void string(std::u16string_view text) { writeString(stream_, text); }

private:
    BufferedWriter& stream_;
};

class BytesOut {
public:
    explicit BytesOut(char* at) : at_(reinterpret_cast<unsigned char*>(at)) {}
    void integer(std::int32_t value)
    {
        storeLittle32(at_, static_cast<std::uint32_t>(value));
        at_ += 4;
    }
    void real(double value)
    {
        storeLittleDouble(at_, value);
        at_ += 8;
    }
    void string(std::u16string_view text)
    {
        const std::size_t length = storedLength(text);
        storeStringHead(at_, length);
        if (length > 0)  // an empty view may have no data pointer
            std::memcpy(at_ + 4, text.data(), hiddenSize(2 * length));  // as the host keeps them
        at_ += 4 + 2 * length;
    }

private:
    unsigned char* at_;
};

template <typename Out>
void writeBody(const DestinationRecordView& record, Out& out)
{
    if (auto name = record.text(DestinationRecord::name); !name.empty())
        out.string(name);
    out.integer(RecordMarker);
    out.integer(record.text(DestinationRecord::component5).empty() ? 3 : 5);
    std::int32_t count = 0;
    for (const auto& group : componentGroups)
        count += record.text(group.field).empty() ? 0 : 1;
    out.integer(count);
    for (const auto& group : componentGroups) {
        auto text = record.text(group.field);
        if (text.empty())
            continue;
        out.integer(group.tag);
        out.integer(group.qualifier);
        out.string(text);
    }
    out.real(storeRadians(record.coordinate1, record.radians1));
    out.real(storeRadians(record.coordinate2, record.radians2));
    out.integer(0);
    out.string(record.text(DestinationRecord::text0));
    out.integer(1);
    out.string(record.text(DestinationRecord::text1));
    out.integer(1);
}

// The bytes writeBody writes for the record.
std::uint32_t bodySize(const DestinationRecordView& record)
{
    auto string = [](std::u16string_view text) {
        return static_cast<std::uint32_t>(4 + 2 * storedLength(text));
    };
    std::uint32_t size = 4 + 4 + 4;  // marker, layout, count
    if (auto name = record.text(DestinationRecord::name); !name.empty())
        size += string(name);
    for (const auto& group : componentGroups) {
        if (auto text = record.text(group.field); !text.empty())
            size += 4 + 4 + string(text);
    }
    size += 8 + 8;  // the coordinates
    size += 4 + string(record.text(DestinationRecord::text0));
    size += 4 + string(record.text(DestinationRecord::text1));
    return size + 4;  // and the closing value
}

}  // namespace

void writeDestinationBody(const DestinationRecordView& record, BufferedWriter& stream)
{
    // Written in place, with no call per value, when the buffer can hold
    // the whole body (one of the usual size always can).
    const std::uint32_t size = bodySize(record);
    if (char* room = stream.room(size)) {
        BytesOut out(room);
        writeBody(record, out);
        stream.commit(size);
        return;
    }
    StreamOut out(stream);
    writeBody(record, out);
}

void writeTourRecord(const DestinationRecordView& record, BufferedWriter& stream)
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

std::u16string temporaryStorePrefix(std::u16string_view storePath)
{
    const std::u16string_view name = lastName(storePath);
    // FNV-1a over the name's code units: a short prefix of fixed length
    // that tells the temporary files of one store file.
    std::uint32_t hash = 2166136261u;
    for (char16_t unit : name) {
        hash = (hash ^ (unit & 0xFFu)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    std::u16string prefix(storePath.substr(0, storePath.size() - name.size()));
    prefix += u".qz";
    for (int shift = 28; shift >= 0; shift -= 4)
        prefix += u"0123456789abcdef"[(hash >> shift) & 0xFu];
    return prefix;
}

}  // namespace qz
