// What qzconv says about its merge (import --merge, diff --merge; the
// merge itself is convert/Merge.h, its commands are in Qzconv.cpp):
//
//   qzconv import --merge --set SET [--order ...] [--within METRES] [--diff] SOURCE STORE_FILE
//   qzconv diff --merge [--order ...] [--within METRES] [--quiet] STORE_FILE SOURCE
#pragma once

#include <optional>
#include <string_view>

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

// A distance given to --within: a decimal number of metres, 0 or more.
std::optional<double> metresNamed(std::string_view text);

}  // namespace qz::cli
