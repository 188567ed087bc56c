// The export: a store file becomes a text file, one line per record.
#pragma once

#include <string_view>

#include "app/DataSet.h"
#include "app/DecimalStyle.h"
#include "platform/Stream.h"

namespace qz {

// Converts the store file into the text file. Every problem is reported
// through showMessage; failures of the file system itself (FileError) and a
// lack of memory are raised to the caller, with both files closed.
void exportStoreFile(std::u16string_view storePath, std::u16string_view exchangePath,
                     DecimalStyle style);

// Decodes one record from `store` and writes its line to `exchange`. False
// at the end of the data or when the record does not decode.
bool exportRecord(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style);

// How the head of store data reads: no bytes at all (an empty data set), the
// version "V001.000" and its count (whose value is not used), or anything
// else, which the caller reports as "Unerwartetes DatenFormat".
enum class StoreHead { empty, good, bad };
StoreHead readStoreHead(BufferedReader& store);

// After a good head: writes a line for every record up to the end of the
// data or the first record that does not decode (reported through
// showMessage once the lines before it are flushed). The caller flushes
// `exchange` at the end.
void exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style);

// What a "-> csv" button does: exportStoreFile with the data set's paths.
void exportCommand(DataSet dataSet, DecimalStyle style);

}  // namespace qz
