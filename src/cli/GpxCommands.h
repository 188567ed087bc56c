// qzconv's commands on GPX files:
//
//   qzconv export --format gpx --order lat-lon|lon-lat STORE_FILE GPX_FILE
//   qzconv import --set SET --format gpx --order lat-lon|lon-lat GPX_FILE STORE_FILE
//   qzconv check --set SET --format gpx --order lat-lon|lon-lat GPX_FILE
//
// A GPX_FILE whose name ends in ".gpx", or (import and check) whose first
// characters are "<?xml" or "<gpx", is GPX without --format. --order says
// which of the store's coordinates is the latitude; without it the command
// stops with exit status 2 and shows what each choice would mean, unless
// the store's data allows only one order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/DataSet.h"
#include "exchange/Gpx.h"
#include "platform/Stream.h"

namespace qz::cli {

enum class ExchangeFormat { text, gpx };

// The GPX forms of the commands for the usage, a line each after "qzconv ",
// and what --help says about them.
inline constexpr std::string_view gpxSynopsis[] = {
    "export --format gpx --order lat-lon|lon-lat STORE_FILE GPX_FILE",
    "import --set addressbook|lastdestinations|tourbook --format gpx --order lat-lon|lon-lat "
    "GPX_FILE STORE_FILE",
    "check --set addressbook|lastdestinations|tourbook --format gpx --order lat-lon|lon-lat "
    "GPX_FILE",
};
inline constexpr std::string_view gpxHelpText =
    "\n"
    "GPX:\n"
    "  --format text|gpx\n"
    "           The other file is a tab-separated text file (text, the default) or\n"
    "           GPX 1.1 (gpx). A file name ending in .gpx chooses gpx, and so does,\n"
    "           for import and check, a file that begins with <?xml or <gpx.\n"
    "  --order lat-lon|lon-lat\n"
    "           Which of the store's coordinates is the latitude: the first\n"
    "           (lat-lon) or the second (lon-lat). GPX commands need it, unless a\n"
    "           coordinate beyond 90 degrees in the store decides it; without it\n"
    "           they show what each choice would mean for the first destination.\n"
    "           Destinations become <wpt>s, tours <rte>s with a <rtept> per stop;\n"
    "           every text goes into this program's own extension, so that the\n"
    "           GPX imports back to the same texts. GPX of other programs (1.1 or\n"
    "           1.0) gives destinations with their names; tracks are skipped.\n";

std::optional<ExchangeFormat> formatNamed(std::string_view name);
std::optional<CoordinateOrder> orderNamed(std::string_view name);

// What a GPX command works on.
struct GpxRequest {
    std::string_view command;  // "export", "import" or "check"
    std::optional<CoordinateOrder> order;
    std::optional<DataSet> dataSet;
    const std::vector<std::u16string>& paths;  // as given; "-" a standard stream
    ByteSink& standardOutput;
    const std::string& (*standardInput)();  // all of it, read once
};

// Whether the command works on GPX: `format` when given, otherwise the GPX
// side's file name or (import, check) its first characters.
bool usesGpx(const GpxRequest& request, std::optional<ExchangeFormat> format);

// Runs the command, shows its messages and gives qzconv's exit status.
int runGpxCommand(const GpxRequest& request);

// The order in which an import reads the GPX file paths[0]: --order, or
// nothing after the message that asks for it (with what each order would
// make of the first point), `status` then the exit status.
std::optional<CoordinateOrder> gpxImportOrder(const GpxRequest& request, StoreKind kind,
                                              int& status);

}  // namespace qz::cli
