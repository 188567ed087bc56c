// The import: a text file becomes a new store file.
#pragma once

#include <string_view>

#include "app/DataSet.h"
#include "app/DecimalStyle.h"
#include "store/DestinationRecord.h"

namespace qz {

// Clears `records` and appends one record for every line of the text file
// that has a field. False (after showing why) when the file cannot be
// opened. Failures of the file system while reading are raised.
bool importExchangeFile(std::u16string_view exchangePath, DecimalStyle style, RecordList& records);

// What a "csv ->" button does: importExchangeFile with the data set's text
// file, then the data set's store writer with its store file; the list is
// cleared afterwards whatever happened.
void importCommand(DataSet dataSet, DecimalStyle style, RecordList& records);

}  // namespace qz
