// The store writer: records become a new store file.
//
// The store file is never written in place. The new bytes go to a temporary
// file in the store file's own folder (the folder of the file that a symbolic
// link names), record by record as they come, which is forced to stable
// storage and only then put in the store file's place in one step. The old
// store file is held for exclusive use from before the first byte is written
// until the new one is in place, and the new one keeps its permissions and,
// where allowed, its owner. A failure at any point removes the temporary
// file and leaves the old store file exactly as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CacheLine.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"
#include "store/RecordFlow.h"
#include "store/StoreKind.h"
#include "store/StoreStream.h"

namespace qz {

// The record's destination body, as StoreStream.h lays it out.
void writeDestinationBody(const DestinationRecordView& record, BufferedWriter& stream);
inline void writeDestinationBody(const DestinationRecord& record, BufferedWriter& stream)
{
    writeDestinationBody(record.view(), stream);
}

// A tour-book record: a tour header for a record flagged as one (with the
// record's stopCount), otherwise a tour stop.
void writeTourRecord(const DestinationRecordView& record, BufferedWriter& stream);
inline void writeTourRecord(const DestinationRecord& record, BufferedWriter& stream)
{
    writeTourRecord(record.view(), stream);
}

// A new store file, written record by record as the records come: the
// records go into the temporary file at once, and the counts that are known
// only later (the head's, a tour header's stopCount) are written into their
// places when they are known. The bytes are those that the tests' list
// encoders (tests/support/StoreLists.h) give for the same records. finish() puts the new file in
// place; a problem, or the writer's end without finish(), removes the
// temporary file and leaves the old store file as it was.
//
// Problems, as Outcomes: the sharing violation naming the store file from
// open() when it is in use by another run or program; "Can't open File"
// when it may not be written, is a folder (also an
// empty path or one that ends in a separator), or the temporary file cannot
// be made (a missing or read-only folder); the fault writeFailed ("Error
// Writing File"; its code, systemError and file the system's cause, see
// failure()) from put() or finish() when anything fails after that (a
// write, the flush, the close, the replacement, a lack of memory). After a problem the writer
// takes nothing more. The records' texts are expected to be within the
// store's limit of 255 code units (the import refuses longer ones); a
// longer text would be cut.
class alignas(cacheLine) StoreFileWriter final : public RecordSink {
public:
    explicit StoreFileWriter(StoreKind kind);
    ~StoreFileWriter() noexcept override;
    StoreFileWriter(const StoreFileWriter&) = delete;
    StoreFileWriter& operator=(const StoreFileWriter&) = delete;

    // Takes the store file at `storePath`, makes the temporary file and
    // writes the head. With `refuseNotAStore`, a store file that exists, is
    // not empty and does not begin with the store head is left as it is,
    // and the outcome is the fault notAStore for `storePath` (read through
    // the handle that holds the store file, so it cannot change in between).
    Outcome open(std::u16string_view storePath, bool refuseNotAStore = false);
    Outcome put(const DestinationRecordView& record) override;
    Outcome finish() override;

    // The records taken since open().
    std::uint64_t records() const { return records_; }
    // What the system gave as the cause of the last problem, for the store
    // file's path as given: a full disk, a quota, an I/O error, a file in
    // use. causeNone when there was none, or the problem was not the
    // system's (a lack of memory, a file that is no store file).
    const FileFailure& failure() const { return failure_; }
    // After open(): the handle that holds the store file being replaced
    // (noHandle when there is none yet), to read the old records through
    // while the new ones are written.
    FileSystem::Handle heldStore() const { return held_; }

private:
    Outcome failed(std::u16string_view text);
    // "Error Writing File", keeping the cause: the system's error, or what
    // is being raised (call only inside a catch block).
    Outcome writeFailed(const SystemError& error);
    Outcome writeFailed();
    Outcome writeFailedOutcome();
    void writeHead();
    void patch(std::uint64_t offset, std::int32_t value);
    void closeTour();
    void abandon() noexcept;

    StoreKind kind_;
    bool open_ = false;
    std::u16string store_;      // the store file's path, as given
    std::u16string target_;     // the file that is replaced
    std::u16string temporary_;  // the new file
    FileSystem::Handle held_ = FileSystem::noHandle;
    File file_;
    FileSink sink_{file_};
    BufferedWriter stream_{sink_};
    std::uint64_t records_ = 0;
    std::int32_t headers_ = 0;
    FileFailure failure_;
    std::int32_t stops_ = 0;         // of the current tour
    std::uint64_t stopCountAt_ = 0;  // where its stopCount stands; 0: no tour yet
    // The disk is asked to take what was written every writebackEvery bytes.
    static constexpr std::uint64_t writebackEvery = 16u << 20;
    std::uint64_t writebackAt_ = writebackEvery;
};

// The beginning of the temporary files that the store writer makes for
// `storePath`, in the same folder: a short hidden name of fixed length made
// from the store file's name (".qz" and eight hex digits). Each run adds a
// part of its own (FileSystem::createTemporary: ".qz81387dba.0f3c9a27.tmp"),
// so that it fits wherever the store file's name does, no two runs share
// a file, and the next run of a store file tells what a killed run left.
std::u16string temporaryStorePrefix(std::u16string_view storePath);

}  // namespace qz
