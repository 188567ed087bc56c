// The import: a text file becomes a new store file. It reads as: tell the
// file's layout and read its lines (exchange/LineReader.h), make each line
// a record or a refusal (exchange/LineParser.h) into a record list, then
// hand the list to the store writer (store/StoreWriter.h). Nothing here
// shows a message: every function gives its Outcome (platform/Message.h)
// for the caller to show.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/DataSet.h"
#include "convert/RecordCount.h"
#include "exchange/DecimalStyle.h"
#include "exchange/LineParser.h"
#include "exchange/LineReader.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

// Clears `records` and appends one record for every line of the text file
// that holds one, in file order; the outcome is done then. How the file is
// read, its character set and its separator, is told from the whole file
// first (see detectTextLayout in exchange/LineReader.h) and given in
// `encoding` and `layout` when they are not null. What a line becomes, and
// which lines are refused, is ExchangeLineParser's (exchange/LineParser.h)
// to say, by the data set's kind of store records: the address book and the
// last destinations hold destination lines only, the tour book tour headers
// and stops. The coordinates accept a point or a comma whatever `style`
// says (it only chooses what the export writes).
//
// Stops, with `records` empty and the outcome telling why:
//   - the file cannot be opened: the file-failure text for the cause;
//   - at the first line, in file order, that is refused; its text is
//     lineFaultText's. A line's faults are looked for in this order: its
//     character set, its shape, a text too long, coordinate 1, then 2.
// Failures of the file system while reading and a lack of memory are raised
// to the caller; `records` is emptied on the way out then as well.
//
// `kind` is the data set's kind of store records; the default is the tour
// book's. The file is read twice, to tell its layout and then for its lines;
// nothing of it is held in between. Nothing is written: a command that only
// checks a file can call this.
Outcome importExchangeFile(std::u16string_view exchangePath, DecimalStyle style,
                           RecordList& records, StoreKind kind = StoreKind::tourBookRecords,
                           TextEncoding* encoding = nullptr, TextLayout* layout = nullptr);

// importExchangeFile on bytes in memory: the layout is told from them and
// given in `encoding` and `layout` when they are not null; they are read
// through buffers of `capacity` bytes.
Outcome importExchangeBytes(std::string_view bytes, StoreKind kind, RecordList& records,
                            TextEncoding* encoding = nullptr,
                            std::uint32_t capacity = BufferedReader::defaultCapacity,
                            TextLayout* layout = nullptr);

// The lines that a data set of `kind` holds.
LineSet lineSetOf(StoreKind kind);

// The message that refuses an import at `fault`, naming its line:
//   "Line N: the text is not valid UTF-8; nothing was written."
//   "Line N: the text is not valid UTF-16; nothing was written."
//   "Line N: the text holds a NUL character; it is not a text file of this
//     kind; nothing was written."
//   "Line N: a quote is not closed; nothing was written."
//   "Line N: the file holds each line in one spreadsheet cell, but this line
//     is spread over several; open the text file in the spreadsheet as
//     tab-separated text; nothing was written."
//   "Line N: K fields; a destination line has 8 to 10." (K field for one);
//     in the tour book "Line N: K fields; a tour stop line has 8 to 10
//     fields, a tour header line one."
//   "Line N: a text is longer than 255 characters; nothing was written."
//     (counted in UTF-16 code units, after decoding);
//   "Line N: \"FIELD\" is not a coordinate; nothing was written." with
//     FIELD cut to its first 40 code units and "..." when longer (39 when
//     the 40th would split a surrogate pair).
std::u16string lineFaultText(const LineFault& fault);

// The store writer for `kind` (see store/StoreWriter.h) replaces the store
// file with the records; `records` is empty afterwards whatever happened.
Outcome writeStoreFile(std::u16string_view storePath, StoreKind kind, RecordList& records);

// importExchangeFile, then, when that is done, writeStoreFile. `records` is
// empty afterwards whatever happened, also when a failure is raised. Done
// when the store file was replaced; `count`, when given, then gets the
// records it holds (and is empty otherwise).
Outcome importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                          StoreKind kind, DecimalStyle style, RecordList& records,
                          RecordCount* count = nullptr);

// What a "csv ->" button does: importToStoreFile with the data set's text
// file, store file and kind of store records, through a record list of its
// own.
Outcome importCommand(DataSet dataSet, DecimalStyle style);

}  // namespace qz
