// qzconv's merge, the records of a source file added to a store file
// without the ones it holds already (convert/Merge.h):
//
//   qzconv import --merge --set SET [--order ...] [--within METRES] [--diff] SOURCE STORE_FILE
//   qzconv diff --merge [--order ...] [--within METRES] [--quiet] STORE_FILE SOURCE
//
// The import writes the merged store file as any import does (a store file
// that is not there counts as empty; a damaged one is refused, as by
// export) and prints its report on standard output, or with --diff on
// standard error before the store file is replaced. diff --merge prints the
// report and writes nothing; its exit status is 0 when nothing would be
// added, 1 when something would, 2 on trouble.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/GpxCommands.h"
#include "convert/DataSet.h"
#include "exchange/Gpx.h"

namespace qz::cli {

inline constexpr std::string_view mergeSynopsis[] = {
    "import --merge --set addressbook|lastdestinations|tourbook [--order lat-lon|lon-lat] "
    "[--within METRES] [--diff] SOURCE STORE_FILE",
    "diff --merge [--order lat-lon|lon-lat] [--within METRES] [--quiet] STORE_FILE SOURCE",
};
inline constexpr std::string_view mergeHelpText =
    "\n"
    "Merging:\n"
    "  --merge  import adds the records of SOURCE (a text file or GPX) to those of\n"
    "           the store file instead of replacing them, and leaves out the ones\n"
    "           it holds already: a destination with the same name (blanks at the\n"
    "           ends and case aside) within 50 m, or one equal in every text and\n"
    "           coordinate; a tour of the same name with the same stops in the\n"
    "           same order. New records go after the store's, tours whole. It\n"
    "           prints a line per record (+ added, = left out with what it matched\n"
    "           and how far apart) and \"Added N, already there M.\". diff --merge\n"
    "           prints the same and writes nothing (exit status 0: nothing to add,\n"
    "           1: something to add, 2: trouble).\n"
    "  --within METRES\n"
    "           The distance within which two places are the same (default 50).\n"
    "           Without --order a place is near only when it is near whichever\n"
    "           coordinate is the latitude, unless a coordinate beyond 90 degrees\n"
    "           tells the order.\n";

// The default of --within.
inline constexpr double defaultWithinMetres = 50.0;

// A distance given to --within: a decimal number of metres, 0 or more.
std::optional<double> metresNamed(std::string_view text);

struct MergeRequest {
    bool writes = true;      // import --merge; false: diff --merge
    bool diffFirst = false;  // import --diff: the report on standard error before writing
    bool quiet = false;      // diff --quiet: only the summary
    std::optional<DataSet> dataSet;  // import: --set
    std::optional<CoordinateOrder> order;
    std::optional<ExchangeFormat> format;
    double withinMetres = defaultWithinMetres;
    std::u16string storePath;
    std::u16string sourcePath;  // "-": standard input
    const std::string& (*standardInput)();  // all of it, read once
};

// Runs the merge, shows its messages and gives qzconv's exit status.
int runMerge(const MergeRequest& request);

}  // namespace qz::cli
