// The export: a store file becomes a text file, one line per record. It
// reads as decode (store/StoreReader.h), format and write (the line writer of
// exchange/LineFormat.h). Nothing here shows a message: every function gives
// its Outcome (platform/Message.h) for the caller to show.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "convert/RecordCount.h"
#include "exchange/DecimalStyle.h"
#include "exchange/LineFormat.h"
#include "platform/Message.h"
#include "platform/Stream.h"

namespace qz {

// The texts that the lines could not hold as they are, each kind with how
// many texts and the first record (from 1, every record counted) that had
// one. Only the records whose lines were written count.
struct TextChanges {
    struct Kind {
        std::size_t texts = 0;
        std::size_t firstRecord = 0;
        std::u16string firstName;
    };
    Kind blanked;   // a tab, line feed, carriage return or U+0000: a blank
    Kind replaced;  // under latin1 a character beyond ISO 8859-1: "?"; in
                    // UTF-8 a surrogate without its partner: U+FFFD

    // Counts the texts of record `number` that its line changed.
    void note(const DestinationRecordView& record, std::size_t number,
              const ExchangeLineWriter::Changes& line);
};

// Converts the store file into the text file, in the character set that
// `encoding` gives (see ExportEncoding; the dialog and qzconv use automatic).
// The outcome, given once both files are closed, tells the problem that
// stopped it: the store file cannot be opened (its file-failure text), its
// head is wrong ("Unerwartetes DatenFormat"; the text file is left as it
// was), the text file cannot be opened (createFailureText: "Can't open
// File", on Windows a sharing violation naming it), or a record does
// not decode ("Unerwartetes DatenFormat", "Unerwarteter DatenTyp" or
// "Unerwarteter DatenTyp TAG,QUALIFIER"; the text file keeps the lines
// before it). Failures of the file system itself (FileError) and a lack of
// memory are raised to the caller, with both files closed.
//
// Memory does not grow with the data set. Under automatic, the export
// writes ISO 8859-1 until the first record whose line does not fit it; then
// it starts again from the beginning of both files, in UTF-8. The records
// after a problem that stops the export make no lines and do not count.
//
// `count`, when given, gets the records whose lines are in the text file.
// The text file is opened once (ExportTarget), before the store file. With
// `check` given (qzconv's refusals), a text file that is a store file is
// refused before the store file is opened, and `check` is called once the
// store file's head has been read, before the text file is written, with
// what the text file holds (null where there is nothing to look at) and
// whether the store holds records; a fault it gives stops the export there,
// the text file as it was.
// `changes`, when given, gets the texts written otherwise than they are.
class ExchangeInput;
using ExportCheck = std::function<Outcome(ExchangeInput* target, bool storeHasRecords)>;
Outcome exportStoreFile(std::u16string_view storePath, std::u16string_view exchangePath,
                        DecimalStyle style, ExportEncoding encoding = ExportEncoding::automatic,
                        RecordCount* count = nullptr, const ExportCheck& check = {},
                        TextChanges* changes = nullptr);

// exportStoreFile onto a sink that cannot start again (standard output):
// under automatic the character set is decided by a first pass over the
// store file that writes nothing and tells nothing. The sink is not opened,
// so it cannot fail to open.
Outcome exportStoreToSink(std::u16string_view storePath, ByteSink& exchange, DecimalStyle style,
                          ExportEncoding encoding = ExportEncoding::automatic,
                          TextChanges* changes = nullptr);

// How exportRecords ended.
struct ExportEnd {
    // Under automatic only: stopped at the first record whose line does not
    // fit ISO 8859-1, its line not written; the caller starts again from the
    // beginning in UTF-8.
    bool wideText = false;
    // The record that did not decode, when one stopped it.
    Outcome outcome;
};

// After a good head (readStoreHead, store/StoreReader.h): writes a line for
// every record up to the end of the data or the first record that does not
// decode. The caller writes the mark of a UTF-8 file and flushes `exchange`
// at the end. `count`, when given, is set to the records whose lines were
// written, and `changes` to their texts written otherwise than they are.
ExportEnd exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style,
                        ExportEncoding encoding, RecordCount* count = nullptr,
                        TextChanges* changes = nullptr);

// What a "-> csv" button does: exportStoreFile with the data set's paths.
Outcome exportCommand(DataSet dataSet, DecimalStyle style);

}  // namespace qz
