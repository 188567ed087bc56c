// The store writer: a record list becomes a new store file.
//
// The store file is never written in place. The new bytes go to a temporary
// file in the store file's own folder (the folder of the file that a symbolic
// link names), which is forced to stable storage and only then put in the
// store file's place in one step. The old store file is held for exclusive
// use from before the first byte is written until the new one is in place,
// and the new one keeps its permissions and, where allowed, its owner. A
// failure at any point leaves the old store file exactly as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"
#include "store/StoreStream.h"

namespace qz {

// The record's destination body, as StoreStream.h lays it out.
void writeDestinationBody(const DestinationRecord& record, BufferedWriter& stream);

// A tour-book record: a tour header for a record flagged as one, otherwise a
// tour stop.
void writeTourRecord(const DestinationRecord& record, BufferedWriter& stream);

// The grouping pass of a tour book: sets the stopCount of every tour header
// to the number of records up to the next header or the end of the list, and
// gives the number of headers. Records before the first header belong to no
// tour.
std::int32_t countTourStops(RecordList& records);

// The whole content of a store file: the head with the number of records and
// every record as a destination body (tour headers too).
void writeAddressStore(const RecordList& records, BufferedWriter& stream);
// The head with the number of tour headers, then every record as a tour-book
// record; runs the grouping pass first.
void writeTourBookStore(RecordList& records, BufferedWriter& stream);

// Replace the store file at `storePath` with the records of the list; the
// outcome is done then. Every failure stops it with a warning for the caller
// to show, the store file as it was: "Can't open File" when the store file
// is in use by another program, may not be written, is a folder (also an
// empty path or one that ends in a separator), or the temporary file cannot
// be made (a missing or read-only folder); "Error Writing File" when anything
// fails after that (a write, the flush, the close, the replacement, a lack
// of memory). The records' texts are expected to be within the store's limit
// of 255 code units (the import refuses longer ones); a longer text would be
// cut.
Outcome writeAddressFile(std::u16string_view storePath, const RecordList& records);
Outcome writeTourBookFile(std::u16string_view storePath, RecordList& records);

// The temporary file that the store writer uses for `storePath`, in the same
// folder: a short hidden name of fixed length made from the store file's name
// (".qz" and eight hex digits, ".tmp"), so that it fits wherever the store
// file's name does, and a run that was killed leaves at most this one file,
// which the next run removes before it makes its own.
std::u16string temporaryStorePath(std::u16string_view storePath);

}  // namespace qz
