// The export: a store file becomes a text file, one line per record.
#pragma once

#include <string_view>

#include "app/DataSet.h"
#include "app/DecimalStyle.h"
#include "exchange/LineFormat.h"
#include "platform/Stream.h"

namespace qz {

// Converts the store file into the text file, in the character set that
// `encoding` gives (see ExportEncoding; the dialog and qzconv use automatic).
// Every problem is reported through showMessage; failures of the file
// system itself (FileError) and a lack of memory are raised to the caller,
// with both files closed.
//
// Memory does not grow with the data set. Under automatic, the export
// writes ISO 8859-1 until the first record whose line does not fit it; then
// it starts again from the beginning of both files, in UTF-8. The records
// after a problem that stops the export make no lines and do not count.
void exportStoreFile(std::u16string_view storePath, std::u16string_view exchangePath,
                     DecimalStyle style, ExportEncoding encoding = ExportEncoding::automatic);

// How exportRecords ended: every line written that the data gives, or (only
// under automatic) stopped at the first record whose line does not fit ISO
// 8859-1, its line not written.
enum class ExportEnd { done, wideText };

// After a good head (readStoreHead, store/StoreReader.h): writes a line for
// every record up to the end of the data or the first record that does not
// decode (reported through showMessage once the lines before it are
// flushed). Automatic writes ISO 8859-1 and may stop with wideText; the
// caller then starts again from the beginning in UTF-8. The caller writes
// the mark of a UTF-8 file and flushes `exchange` at the end.
ExportEnd exportRecords(BufferedReader& store, BufferedWriter& exchange, DecimalStyle style,
                        ExportEncoding encoding);

// What a "-> csv" button does: exportStoreFile with the data set's paths.
void exportCommand(DataSet dataSet, DecimalStyle style);

}  // namespace qz
