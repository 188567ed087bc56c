/*
 * Sets up each command's read loop and the files it touches. readInput refuses an input that
 * begins as a store file. It also puts a gate before the caller's sink that counts the records and
 * refuses an empty input before the sink finishes. importInput streams the records through a
 * RecordPipe into a StoreFileWriter, and the store is taken only when the reading calls
 * beforeRecords. The diff and merge imports first read the whole input into a RecordList, then
 * take the store, read its old records through the writer's held handle, and write the new store
 * from the list. ExportTarget opens an export's file once, lets what it holds be looked at, and
 * cuts it off only when write() is called.
 */
#include "convert/Conversion.h"

#include <algorithm>

#include "convert/Diff.h"
#include "convert/Merge.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "store/RecordPipe.h"
#include "store/StoreReader.h"
#include "store/StoreStream.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

// Every refusal here carries the name of the file it is about, so callers never fill it in
// themselves.
Fault fileNamed(FaultKind kind, std::u16string_view file)
{
    Fault fault(kind);
    fault.file = file;
    return fault;
}

// refusals.notAStore is passed on, so it is the writer's open that decides whether a target
// holding no store is refused.
Outcome openStore(StoreFileWriter& writer, std::u16string_view storePath, const Refusals& refusals)
{
    return writer.open(storePath, refusals.notAStore);
}

// Refuses an input without records at the end, before the sink finishes.
class NoRecordsGate final : public RecordSink {
public:
    NoRecordsGate(RecordSink& next, const ExchangeInput& input, const Refusals& refusals)
        : next_(next), input_(input), refusals_(refusals)
    {
    }
    Outcome put(const DestinationRecordView& record) override
    {
        // The record is counted before it is passed on, so a record that the next sink fails on is
        // counted as well.
        count.add(record);
        return next_.put(record);
    }
    Outcome finish() override
    {
        // The check comes before next_.finish(), so the sink of a refused input is never finished;
        // with noRecords unset, an empty input finishes as usual.
        if (refusals_.noRecords && count.records == 0)
            return Outcome::failed(fileNamed(FaultKind::noRecords, input_.name()));
        return next_.finish();
    }
    // Public so that readInput can copy it to its caller after the loop, whether the loop
    // succeeded or not.
    RecordCount count;

private:
    // These three are references, so the gate must not outlive the sink, the input or the refusals
    // given to it.
    RecordSink& next_;
    const ExchangeInput& input_;
    const Refusals& refusals_;
};

// The old store file, read through the handle that the store writer holds.
class HeldStore final : public ByteSource {
public:
    // The handle stays the writer's: nothing here closes it.
    explicit HeldStore(FileSystem::Handle handle) : handle_(handle) {}
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        std::uint32_t done = 0;
        SystemError error;
        // A failed read throws instead of returning 0, because readers such as ExchangeInput::head
        // take 0 as the end of the bytes.
        if (!FileSystem::current().read(handle_, buffer, count, done, error))
            throw FileError(FileFailure{error.cause, error.code, {}});
        return done;
    }
    // At the start: true; false when the handle is no file (a folder
    // held for a store file that does not exist yet).
    bool rewind() override
    {
        SystemError error;
        FileInfo info;
        FileSystem& system = FileSystem::current();
        // The checks run in order, so a noHandle is never passed to describeOpen, and a folder is
        // never seeked.
        return handle_ != FileSystem::noHandle && system.describeOpen(handle_, info, error) &&
               info.kind == FileInfo::Kind::file && system.seek(handle_, 0, error);
    }

private:
    FileSystem::Handle handle_;
};

}  // namespace

Outcome ExchangeInput::open(std::u16string_view path)
{
    FileFailure failure;
    if (!file_.open(path, modeRead, &failure))
        return Outcome::failed(fileFault(FaultKind::cantRead, failure));
    // name_ is set only once the open has succeeded, so a failed open keeps the earlier name.
    name_ = path;
    // emplace replaces any earlier source, and the new source reads the file through fileSource_.
    once_.emplace(fileSource_, name_);
    return {};
}

void ExchangeInput::take(ByteSource& stream, std::u16string name)
{
    name_ = std::move(name);
    once_.emplace(stream, name_);
}

std::string_view ExchangeInput::head()
{
    // The head is read once and cached. An input shorter than sniffBytes gives a shorter head, and
    // an empty input gives an empty one.
    if (!head_) {
        std::string bytes(sniffBytes, '\0');
        // The rewind before the read gives the first bytes even when the source has already been
        // read. The rewind after it lets the next reader start at byte 0.
        once_->rewind();
        std::uint32_t got = 0;
        // A read may return fewer bytes than asked, as a pipe does, so the loop goes on until the
        // buffer is full or a read returns 0.
        while (got < bytes.size()) {
            std::uint32_t more =
                once_->read(bytes.data() + got, static_cast<std::uint32_t>(bytes.size() - got));
            if (more == 0)
                break;
            got += more;
        }
        bytes.resize(got);
        head_ = std::move(bytes);
        once_->rewind();
    }
    return *head_;
}

bool ExchangeInput::isStoreFile()
{
    // substr clamps to the head's size, so a head shorter than the store version bytes is passed
    // whole.
    return beginsWithStoreHead(head().substr(0, storeVersionBytes.size()));
}

ByteSource& ExchangeInput::source()
{
    once_->rewind();  // a RewindableSource always can
    return *once_;
}

void ExchangeInput::close()
{
    // Only read: nothing can be lost when closing it fails.
    if (file_.isOpen())
        file_.abort();
}

// Only a target that write() never handed out is abandoned here; a written one is left to its
// File.
ExportTarget::~ExportTarget()
{
    if (!writing_)
        abandon();
}

bool ExportTarget::open(std::u16string_view path, FileFailure& failure)
{
    // A pipe or a device is only written, as a file was before it could be
    // looked into; anything else (a file, a missing one, a folder, which
    // fails) is opened to be read first.
    const bool device = isPlainFile(path) && !isRegularFile(path);
    path_ = path;
    // Only a device is opened for writing alone, with modeCreate.
    if (!file_.open(path, device ? modeWrite | modeCreate : modeUpdate, &failure))
        return false;
    // A file that this open made holds nothing yet, so, like a device, it is not looked at.
    lookable_ = !device && !file_.created();
    return true;
}

ExchangeInput* ExportTarget::contents()
{
    if (!lookable_)
        return nullptr;
    // The view is built on the first call and kept. It reads through source_, the FileSource over
    // file_, and is named by the path the file was opened as.
    if (!contents_) {
        contents_.emplace();
        contents_->take(source_, file_.path());
    }
    return &*contents_;
}

bool ExportTarget::opened(std::u16string_view path) const
{
    // Both paths are compared as absolute paths, not as they were given.
    return file_.isOpen() && absolutePath(path) == absolutePath(path_);
}

Outcome ExportTarget::refuseStoreFile()
{
    // A target with nothing to look at (a new file, a pipe, a device) is never refused.
    ExchangeInput* held = contents();
    if (!held || !held->isStoreFile())
        return {};
    return Outcome::failed(fileNamed(FaultKind::storeAsInput, held->name()));
}

File& ExportTarget::write()
{
    // Set first, so the destructor no longer abandons a target whose file has been handed out.
    writing_ = true;
    // Looking at the contents moved the file's position; rewinding puts it back at 0, so that the
    // cut below leaves the file empty.
    if (contents_) {
        contents_.reset();
        file_.rewind();
    }
    // A device is never cut, and a file that the open made is already empty.
    if (lookable_)
        file_.truncate();  // at its start: what it held goes
    return file_;
}

void ExportTarget::abandon() noexcept
{
    contents_.reset();
    if (!file_.isOpen())
        return;
    // Whether the open made the file is read before abort() lets it go; the file is then removed
    // only after its handle is gone, and a failed removal is ignored.
    const bool made = file_.created();
    file_.abort();
    if (made) {
        SystemError ignored;
        FileSystem::current().remove(path_, ignored);
    }
}

Outcome readInput(ExchangeInput& input, const Format& format, const ReadRequest& request,
                  RecordSink& sink, const Refusals& refusals, RecordCount* count, ReadInfo* info)
{
    // This check runs before any reading, so the bytes of a store file never reach the format.
    if (input.isStoreFile())
        return Outcome::failed(fileNamed(FaultKind::storeAsInput, input.name()));
    NoRecordsGate gate(sink, input, refusals);
    Outcome read = format.read(input.source(), request, gate, info);
    // The sink is finished only when the whole read succeeded.
    if (read)
        read = gate.finish();
    if (count)
        *count = gate.count;
    return read;
}

Outcome importInput(ExchangeInput& input, const Format& format, const ReadRequest& request,
                    std::u16string_view storePath, const Refusals& refusals, RecordCount* count,
                    ReadInfo* info)
{
    // Cleared first, so a failure leaves a zero count.
    if (count)
        *count = {};
    if (input.isStoreFile())
        return Outcome::failed(fileNamed(FaultKind::storeAsInput, input.name()));
    // The records go into the new store file as they are read; a refusal
    // anywhere leaves the new file unfinished, and the store writer then
    // removes it, the old store file as it was.
    // The store file is taken once the source is ready for its records
    // (after the text's layout pass).
    StoreFileWriter writer(request.kind);
    ReadRequest taking = request;
    // The lambda holds the writer by reference. It is called during the read that runs inside
    // feed, while the writer still exists.
    taking.beforeRecords = [&] { return openStore(writer, storePath, refusals); };
    // The records are encoded and written on a second thread.
    RecordPipe writing(writer);
    RecordCount read;
    Outcome done = writing.feed(
        [&] { return readInput(input, format, taking, writing, refusals, &read, info); });
    if (done && count)
        *count = read;
    return done;
}

Outcome importInputWithDiff(ExchangeInput& input, const Format& format, const ReadRequest& request,
                            std::u16string_view storePath, const Refusals& refusals,
                            DiffLines& lines)
{
    // The whole input is read before the store is taken, so a refused input never locks the store.
    RecordList records;
    RecordListSink list(records);
    if (Outcome read = readInput(input, format, request, list, refusals); !read)
        return read;
    StoreFileWriter writer(request.kind);
    if (Outcome opened = openStore(writer, storePath, refusals); !opened)
        return opened;
    {
        HeldStore held(writer.heldStore());
        RecordList old;
        bool tourBook = false;
        // A default Outcome is a success, so a store whose handle cannot be rewound (one that does
        // not exist yet) is compared as an empty list.
        Outcome stored;
        if (held.rewind()) {
            BufferedReader reader(held);
            stored = readStoreRecords(reader, old, tourBook);
        }
        if (stored) {
            DiffResult result = compareRecords(old, records, request.kind, &lines);
            lines.line(result.summaryLine());
            if (std::u16string warning = result.warningLine(); !warning.empty())
                lines.line(warning);
        } else {
            // The comparison is skipped, but the import still goes on and writes the list.
            lines.storeNotCompared(stored);
        }
    }
    RecordListSource source(records);
    return copyRecords(source, writer);
}

Outcome importInputWithMerge(ExchangeInput& input, const Format& format, const ReadRequest& request,
                             std::u16string_view storePath, const MergeRules& rules,
                             RecordList& source, MergePlan& plan, DiffLines* lines)
{
    RecordListSink list(source);
    // Merge refuses neither an empty input nor a target that is no store.
    if (Outcome read = readInput(input, format, request, list, Refusals{}); !read)
        return read;
    StoreFileWriter writer(request.kind);
    if (Outcome opened = openStore(writer, storePath, Refusals{}); !opened)
        return opened;
    HeldStore held(writer.heldStore());
    RecordList old;
    if (held.rewind()) {
        BufferedReader reader(held);
        bool tourBook = false;
        if (Outcome stored = readStoreRecords(reader, old, tourBook); !stored)
            return stored;
        // A store without records fits either kind. The fault's code tells which kind the store
        // holds: 1 for a tour book, 0 otherwise.
        if (!old.empty() && tourBook != (request.kind == StoreKind::tourBookRecords)) {
            Fault fault = fileNamed(FaultKind::otherDataSet, storePath);
            fault.code = tourBook ? 1 : 0;
            return Outcome::failed(std::move(fault));
        }
    }
    plan = planMerge(old, source, request.kind, rules);
    if (lines)
        reportMerge(plan, source, *lines);
    // The writer gets the old and the added records through the plan in one pass.
    MergedRecords merged(old, source, plan);
    return copyRecords(merged, writer);
}

Outcome readInputRecords(ExchangeInput& input, const Format& format, ReadRequest request,
                         bool storeTellsKind, StoreKind& kind, RecordList& records,
                         const Refusals& refusals)
{
    // Each reading starts from an empty list and clears it again on failure, so a failed reading
    // never leaves part of its records behind.
    auto read = [&](StoreKind as) {
        records.clear();
        request.kind = as;
        RecordListSink list(records);
        Outcome outcome = readInput(input, format, request, list, refusals);
        if (!outcome)
            records.clear();
        return outcome;
    };
    if (storeTellsKind)
        return read(kind);
    // The address book reading is tried first. Only when it fails is the tour book reading tried.
    kind = StoreKind::destinationBodies;
    Outcome first = read(kind);
    if (first)
        return first;
    // When the tour book reading fails too, its fault is dropped and the first reading's fault is
    // returned.
    if (read(StoreKind::tourBookRecords)) {
        kind = StoreKind::tourBookRecords;
        return {};
    }
    records.clear();
    return first;
}

}  // namespace qz
