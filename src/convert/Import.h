// The import: a text file becomes a new store file. It is one loop from a
// record source to a record sink (store/RecordFlow.h): the source tells the
// file's layout (exchange/TextLayout.h) and reads its lines
// (exchange/LineReader.h), and makes each
// line a record or a refusal (exchange/LineParser.h); the sink is the store
// writer (store/StoreWriter.h), which writes each record into the new store
// file as it comes, or a list, or a counter. Nothing here shows a message:
// every function gives its Outcome (platform/Message.h) for the caller to
// show.
//
// Every text is opened once and read through that one handle: a first
// pass over the whole text tells its layout, then the text is rewound for
// its lines. A text that cannot be rewound (a pipe, standard input, a
// FIFO) is kept in memory as it is read, and read again from there.
// Memory does not grow with the number of lines: it is about the buffers
// and the longest line, plus, for a text that cannot be rewound, its size.
#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/DataSet.h"
#include "convert/RecordCount.h"
#include "exchange/DecimalStyle.h"
#include "exchange/LineParser.h"
#include "exchange/LineReader.h"
#include "exchange/TextLayout.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"
#include "store/RecordFlow.h"

namespace qz {

// What the import is told about a text beyond its bytes, and where it
// leaves what it noticed.
struct TextReading {
    // The character set of the text, when the user named it; otherwise it
    // is told from the text (see detectTextLayout).
    std::optional<TextEncoding> encoding;
    // When not null: what the lines gave without being refused (empty
    // coordinates, unnamed tours), set when the text was read whole.
    LineNotes* notes = nullptr;
};

// The lines that tell the notes, one each, for standard error:
//   "Line N: an empty row starts an unnamed tour" for each of the first 20,
//   "K more empty rows start unnamed tours." for the rest, and
//   "Warning: " + emptyCoordinatesText(notes) + "." when there is one.
std::vector<std::u16string> noteLines(const LineNotes& notes);
// "1 record has an empty coordinate, which reads as 0 (line N)", or "K
// records have an empty coordinate, which reads as 0 (the first on line
// N)"; empty when there is none.
std::u16string emptyCoordinatesText(const LineNotes& notes);

// The import's loop: every record of the text that `text` gives (at its
// start; see above for how it is read) into `sink`, then sink.finish().
// The layout that was told is given in `layout` when that is not null.
// Stops at the first problem, with the outcome telling it: a refused line
// (lineFaultText), or the sink's problem; finish()
// is not called then. Failures of the file system and a lack of memory are
// raised.
// `beforeLines`, when given, is called once the layout is told, before the
// first line is read (the import takes the store file there); a fault it
// gives stops the loop.
Outcome importExchangeSource(ByteSource& text, StoreKind kind, RecordSink& sink,
                             TextLayout* layout = nullptr,
                             std::uint32_t capacity = BufferedReader::defaultCapacity,
                             const TextReading& reading = {},
                             const std::function<Outcome()>& beforeLines = {});

// importExchangeSource on the text file at `exchangePath`, opened once for
// exclusive use and held until the end; the file-failure text for its
// cause when it cannot be opened.
Outcome importExchangeFileTo(std::u16string_view exchangePath, StoreKind kind, RecordSink& sink,
                             TextLayout* layout = nullptr,
                             const TextReading& reading = {});

// Clears `records` and appends one record for every line of the text file
// that holds one, in file order; the outcome is done then. How the file is
// read, its character set and its separator, is told from the whole file
// first (see detectTextLayout in exchange/TextLayout.h) and given in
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
// book's. Nothing is written. The list holds every record: a conversion
// calls importExchangeFileTo with a sink of its own instead.
Outcome importExchangeFile(std::u16string_view exchangePath, DecimalStyle style,
                           RecordList& records, StoreKind kind = StoreKind::tourBookRecords,
                           TextEncoding* encoding = nullptr, TextLayout* layout = nullptr,
                           const TextReading& reading = {});

// importExchangeFile on bytes in memory: the layout is told from them and
// given in `encoding` and `layout` when they are not null; they are read
// through buffers of `capacity` bytes.
Outcome importExchangeBytes(std::string_view bytes, StoreKind kind, RecordList& records,
                            TextEncoding* encoding = nullptr,
                            std::uint32_t capacity = BufferedReader::defaultCapacity,
                            TextLayout* layout = nullptr, const TextReading& reading = {});

// The lines that a data set of `kind` holds.
LineSet lineSetOf(StoreKind kind);

// The typed fault of a refused line (FaultKind::line).
Fault lineFaultOf(const LineFault& fault);

// The message that refuses an import at `fault`, naming its line (the
// words are convert/Wording.h's):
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
//   "Line N: the line holds the column numbers 0, 1, 2, ... of a header
//     row; save the file without it; nothing was written." (after an index
//     column: "... of a header row and an index column; save the file
//     without them; ...");
//   "Line N: \"FIELD\" is not a coordinate but a column name: the file
//     begins with a header row; remove it; nothing was written."
//   "Line N: K fields, and the coordinates not in their columns: the
//     columns look shifted by an index column or by a text that holds the
//     separator without quotes; nothing was written."
//   "Line N: the coordinates \"48\" and \"5\" are whole numbers followed by
//     \"11\": a decimal comma without quotes seems to have split them; save
//     the file with semicolons or tabs, or with the coordinates quoted;
//     nothing was written."
//   "Line N: \"FIELD\" is not a coordinate; nothing was written." with
//     FIELD cut to its first 40 code units and "..." when longer (39 when
//     the 40th would split a surrogate pair).
// After the fields' count and a field that is not a coordinate, when the
// separator was chosen by the lines' shapes, one more sentence says so:
//   " The lines were taken as separated by commas: more lines have the
//   fields of a record that way than with semicolons." (or the other way
//   round), on a tie " The lines were taken as separated by semicolons: as
//   many lines have the fields of a record that way as with commas."
std::u16string lineFaultText(const LineFault& fault);

// The import of a text into a new store file, streamed: each record goes
// into the new store file as its line is read. The store file is taken
// once the text's layout is known; a refused line, a refusal or any
// failure removes the new file and leaves the old store file as it was.
// Done when the store file was replaced; `count`, when given, then gets the
// records it holds (and is empty otherwise). The `records` of
// importToStoreFile is not used (it is left empty): the records are not held.
Outcome importSourceToStoreFile(ByteSource& text, std::u16string_view storePath, StoreKind kind,
                                RecordCount* count = nullptr, const TextReading& reading = {});
Outcome importToStoreFile(std::u16string_view exchangePath, std::u16string_view storePath,
                          StoreKind kind, DecimalStyle style, RecordList& records,
                          RecordCount* count = nullptr,
                          const TextReading& reading = {});

// What a "csv ->" button does: importToStoreFile with the data set's text
// file, store file and kind of store records, through a record list of its
// own.
Outcome importCommand(DataSet dataSet, DecimalStyle style);

}  // namespace qz
