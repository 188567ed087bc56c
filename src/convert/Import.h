// The import: a text file becomes a new store file. It reads as read the
// lines (exchange/LineReader.h), split and check them into a record list,
// then hand the list to the store writer (store/StoreWriter.h). Nothing here
// shows a message: every function gives its Outcome (platform/Message.h)
// for the caller to show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "exchange/DecimalStyle.h"
#include "exchange/LineReader.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

// What qzconv refuses and the dialog does not (its device paths are fixed,
// and a damaged store file must stay replaceable). Each text, when not
// empty, is the message of its refusal; nothing is written then.
struct ImportRefusals {
    std::u16string storeAsText;  // the text file begins with the store head
    std::u16string notAStore;    // the store file exists, is not empty and is no store file
    std::u16string noRecords;    // the text holds no record
};

// Clears `records` and appends one record for every line of the text file
// that has a field, in file order; the outcome is done then. The file's character set
// is told from its bytes (see detectTextEncoding in exchange/LineReader.h)
// and given in `encoding` when that is not null. What a line becomes, by its
// number of fields n:
//   - n >= 8 and a non-empty field 1, or n >= 8 in a data set of
//     destination bodies (address book, last destinations): a destination,
//     fields 0 to 9 as the export writes them; fields the line lacks (the
//     last texts that a spreadsheet leaves out) are empty, fields from 10 on
//     are ignored;
//   - any other line with a field: a tour header named after field 0.
// The coordinates accept a point or a comma whatever `style` says (it only
// chooses what the export writes).
//
// Stops, with `records` empty and the outcome telling why:
//   - the file cannot be opened: the file-failure text for the cause;
//   - at the first line, in file order, that holds one of these faults
//     (N is the 1-based number of the line, every line counted, empty ones
//     too; a line's faults are looked for in this order):
//       "Line N: the text is not valid UTF-8; nothing was written." for a
//         file that starts with the UTF-8 mark and holds a byte that is not
//         UTF-8;
//       "Line N: a text is longer than 255 characters; nothing was written."
//         for a text that a store string cannot hold (counted in UTF-16
//         code units, after decoding);
//       "Line N: \"FIELD\" is not a coordinate; nothing was written." for a
//         destination whose coordinate 1, then 2, is not a coordinate (see
//         parseCoordinate); FIELD is cut to its first 40 code units and
//         "..." when longer (39 when the 40th would split a surrogate pair).
// Failures of the file system while reading and a lack of memory are raised
// to the caller; `records` is emptied on the way out then as well.
//
// `kind` is the data set's kind of store records; the default, the tour
// book's, reads empty field 1 as a tour header as every data set once did.
// The file is read twice, to tell its character set and then for its lines;
// nothing of it is held in between. Nothing is written: a command that only
// checks a file can call this.
Outcome importExchangeFile(std::u16string_view exchangePath, DecimalStyle style,
                           RecordList& records, StoreKind kind = StoreKind::tourBookRecords,
                           TextEncoding* encoding = nullptr, const ImportRefusals& refusals = {});

// importExchangeFile on bytes in memory: the character set is told from
// them and given in `encoding` when that is not null; they are read through
// buffers of `capacity` bytes.
Outcome importExchangeBytes(std::string_view bytes, StoreKind kind, RecordList& records,
                            TextEncoding* encoding = nullptr,
                            std::uint32_t capacity = BufferedReader::defaultCapacity,
                            const ImportRefusals& refusals = {});

// The store writer for `kind` (see store/StoreWriter.h) replaces the store
// file with the records; `records` is empty afterwards whatever happened.
Outcome writeStoreFile(std::u16string_view storePath, StoreKind kind, RecordList& records,
                       const ImportRefusals& refusals = {});

// importExchangeFile, then, when that is done, writeStoreFile. `records` is
// empty afterwards whatever happened, also when a failure is raised. Done
// when the store file was replaced.
Outcome importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                          StoreKind kind, DecimalStyle style, RecordList& records,
                          const ImportRefusals& refusals = {});

// What a "csv ->" button does: importToStoreFile with the data set's text
// file, store file and kind of store records, through a record list of its
// own.
Outcome importCommand(DataSet dataSet, DecimalStyle style);

}  // namespace qz
