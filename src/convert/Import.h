// The import: a text file becomes a new store file.
#pragma once

#include <string_view>

#include "app/DataSet.h"
#include "app/DecimalStyle.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

// Clears `records` and appends one record for every line of the text file
// that has a field, in file order, and gives true. A line with ten or more
// fields and a non-empty field 1 is a destination (fields 0 to 9; fields from
// 10 on are ignored); any other line with a field is a tour header named
// after field 0.
//
// Gives false, after showing why, with `records` empty:
//   - the file cannot be opened: the file-failure text for the cause;
//   - a line holds a text that a store string cannot hold (more than 255
//     code units): "Line N: a text is longer than 255 characters; nothing
//     was written." with N the 1-based number of the line, every line of
//     the file counted, empty ones too. The check runs while reading, so a
//     file is refused at its first such line.
// Failures of the file system while reading and a lack of memory are raised
// to the caller; `records` is emptied on the way out then as well.
bool importExchangeFile(std::u16string_view exchangePath, DecimalStyle style, RecordList& records);

// The reading part of importExchangeFile, for text that is already open:
// clears `records` and appends a record for every line of `text` that has a
// field. False, after the message above, for a text too long for the store,
// with `records` empty; failures raised by `text` pass through, with
// `records` empty as well.
bool importExchangeLines(BufferedReader& text, DecimalStyle style, RecordList& records);

// The reading part of importExchangeFile on text that is already open:
// clears `records` and appends a record for every line of `text` that has a
// field. False after the message about a text that is too long, with
// `records` empty; raised failures also leave `records` empty.
bool importExchangeLines(BufferedReader& text, DecimalStyle style, RecordList& records);

// importExchangeFile, then, when that gave true, the store writer for `kind`
// replaces the store file (see store/StoreWriter.h; it shows its own
// failures). `records` is empty afterwards whatever happened, also when a
// failure is raised. True when the store file was replaced.
bool importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                       StoreKind kind, DecimalStyle style, RecordList& records);

// What a "csv ->" button does: importToStoreFile with the data set's text
// file, store file and kind of store records.
void importCommand(DataSet dataSet, DecimalStyle style, RecordList& records);

}  // namespace qz
