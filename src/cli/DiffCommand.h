// qzconv diff, and the report of import --diff: what an import of a text
// file would change in a store file (convert/Diff.h), printed for people.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "convert/Import.h"
#include "platform/Message.h"

namespace qz::cli {

// The exit statuses of diff, as diff(1) has them.
enum DiffStatus : int {
    diffSame = 0,     // the import would change nothing
    diffChanges = 1,  // it would change something; the changes were printed
    diffTrouble = 2,  // a file could not be read or is refused; the reason was printed
};

// Compares the store file with the text file (its bytes given in
// `textBytes` when it is standard input) and prints a line for each change,
// then the summary and, when texts look damaged by a spreadsheet, a
// warning, on standard output; with `quiet`, only the summary and the
// warning. Problems go to standard error, one line each.
int diffCommand(std::u16string_view storePath, std::u16string_view textPath,
                const std::string* textBytes, bool quiet,
                std::optional<TextEncoding> encoding = std::nullopt);

// import --diff: reads the text as the import does, prints on standard error
// what it changes in the store file, then writes the store file from it.
// A store file that is missing is compared as an empty one; one that cannot
// be read is not compared (a line says why); the store file is then written
// as a plain import writes it, with the same `refusals`.
Outcome importWithDiff(std::u16string_view textPath, const std::string* textBytes,
                       std::u16string_view storePath, StoreKind kind,
                       const ImportRefusals& refusals = {}, const TextReading& reading = {});

}  // namespace qz::cli
