// Every command is one loop from a record source to a record sink: the
// input (a text or GPX file, through the format table of convert/Formats.h)
// into a store file (import), a counter (check) or a list for the report
// (diff, import --diff). What may not be done is refused here, where the
// loop is set up, the same for every format and every way the input
// arrives (a named file, standard input, a FIFO): an input that is a store
// file, a target that is not one, an input without records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "convert/Formats.h"
#include "convert/RecordCount.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

// The input of a command, opened once and read through that one handle: a
// file on a disk is rewound, the bytes of a pipe are kept as they are read
// (RewindableSource), so that its first bytes can be looked at, a first
// pass made, and the records read again.
class ExchangeInput {
public:
    ExchangeInput() = default;
    ExchangeInput(const ExchangeInput&) = delete;
    ExchangeInput& operator=(const ExchangeInput&) = delete;

    // Opens the file at `path`; the cantRead fault when it cannot be.
    Outcome open(std::u16string_view path);
    // Reads `stream` (standard input), named `name` in messages.
    void take(ByteSource& stream, std::u16string name);

    // The name that messages give it.
    const std::u16string& name() const { return name_; }
    // Its first bytes (up to sniffBytes); the input stays at its start.
    std::string_view head();
    // True when it begins with the store head.
    bool isStoreFile();
    // The bytes from the start: every read of the source begins here.
    ByteSource& source();
    // Done with it: the file is let go.
    void close();

private:
    File file_;
    FileSource fileSource_{file_, true};  // refused when it changes between its passes
    std::optional<RewindableSource> once_;
    std::u16string name_;
    std::optional<std::string> head_;
};

// The file that an export writes, opened once: for reading and writing
// when it is a file on a disk or missing, so that what it holds is looked at
// through that handle before it is cut off and written; for writing alone
// when it is a pipe or a device (reading one would wait for its writer or
// take its bytes). A file that the open made goes again when the export
// stops before writing it: a refused export leaves no file behind, and an
// existing one as it was.
class ExportTarget {
public:
    ExportTarget() = default;
    ~ExportTarget();
    ExportTarget(const ExportTarget&) = delete;
    ExportTarget& operator=(const ExportTarget&) = delete;

    // Opens the file at `path`; false, with `failure` filled, when it cannot be.
    bool open(std::u16string_view path, FileFailure& failure);
    // What the file holds, from its start; null where there is nothing to
    // look at: a file that the open made, a pipe, a device.
    ExchangeInput* contents();
    // The storeAsInput fault when what it holds begins as a store file.
    Outcome refuseStoreFile();
    // The file, cut off at its start and ready to be written.
    File& write();
    // Stops before writing: a file that the open made is removed, any
    // other let go as it was.
    void abandon() noexcept;
    // True when it was opened as `path` too (the store file given as the
    // target as well): the store file then cannot be opened while the
    // target is held, and the export lets the target go to tell what the
    // store file's own open says.
    bool opened(std::u16string_view path) const;

private:
    File file_;
    FileSource source_{file_};
    std::optional<ExchangeInput> contents_;
    std::u16string path_;
    bool lookable_ = false;
    bool writing_ = false;
};

// What may not be done, each a fault when set (see FaultKind): qzconv
// refuses a slip of its command line; the dialog, whose files are fixed,
// refuses nothing of this.
struct Refusals {
    bool notAStore = false;  // a target that exists, is not empty and is no store file
    bool noRecords = false;  // an input without records
};

// Every record of the input, from its start, read as `format` reads it,
// into `sink`; sink.finish() at the end. An input without records is
// refused when `refusals` say so, before finish(). `count` gets what was
// read.
Outcome readInput(ExchangeInput& input, const Format& format, const ReadRequest& request,
                  RecordSink& sink, const Refusals& refusals, RecordCount* count = nullptr,
                  ReadInfo* info = nullptr);

// The import: the input into a new store file at `storePath`, each record
// written as it is read; the store file is taken first (and a target that
// is no store file refused then). A refusal or a failure leaves the old
// store file as it was. `count` gets the records written.
Outcome importInput(ExchangeInput& input, const Format& format, const ReadRequest& request,
                    std::u16string_view storePath, const Refusals& refusals,
                    RecordCount* count = nullptr, ReadInfo* info = nullptr);

// Where the lines of a report go (convert/Diff.h).
class DiffLines;
struct DiffResult;

// import --diff: reads the whole input into a list, takes the store file,
// compares its records (read through the handle that holds it, so that the
// report and the replacement see the same file) with the list, gives the
// report to `lines`, then writes the new store file from the list: one
// lock of the store from the report to the replacement. A store file that
// does not exist is compared as an empty one; one that does not read as a
// store (its fault told in a line) is not compared.
Outcome importInputWithDiff(ExchangeInput& input, const Format& format, const ReadRequest& request,
                            std::u16string_view storePath, const Refusals& refusals,
                            DiffLines& lines);

struct MergeRules;
struct MergePlan;

// import --merge (convert/Merge.h): reads the whole input into `source`,
// takes the store file and reads its records through the handle that holds
// it (a store file that does not exist is an empty one; one that does not
// read as a store file is refused with the export's fault, and one of the
// other kind of data set with otherDataSet), plans the merge into `plan`,
// gives its report to `lines` when that is not null, then writes the new
// store file: the store's records and the added ones. One lock of the store
// from its reading to its replacement.
Outcome importInputWithMerge(ExchangeInput& input, const Format& format, const ReadRequest& request,
                             std::u16string_view storePath, const MergeRules& rules,
                             RecordList& source, MergePlan& plan, DiffLines* lines);

// The input's records for a comparison with `store`'s: read for the store's
// kind, or (a store without records tells none) as an address book, else
// as a tour book when only that reading is accepted; `kind` is set to the
// one used.
Outcome readInputRecords(ExchangeInput& input, const Format& format, ReadRequest request,
                         bool storeTellsKind, StoreKind& kind, RecordList& records,
                         const Refusals& refusals);

}  // namespace qz
