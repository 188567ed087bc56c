// qzconv's commands on GPX files, and in the same way on KML, KMZ and
// GeoJSON files (convert/MapConvert.h):
//
//   qzconv export --format gpx --order lat-lon|lon-lat STORE_FILE GPX_FILE
//   qzconv import --set SET --format gpx --order lat-lon|lon-lat GPX_FILE STORE_FILE
//   qzconv check --set SET --format gpx --order lat-lon|lon-lat GPX_FILE
//
// A GPX_FILE whose name ends in ".gpx", or (import and check) whose first
// characters are "<?xml" or "<gpx", is GPX without --format. --order says
// which of the store's coordinates is the latitude; without it the command
// stops with exit status 2 and shows what each choice would mean, unless
// the store's data allows only one order. A file whose name ends in .kml,
// .kmz, .geojson or .json, or (import and check) that begins with "<kml",
// the zip signature or "{", is KML, KMZ or GeoJSON likewise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/DataSet.h"
#include "exchange/Gpx.h"
#include "platform/Stream.h"

namespace qz::cli {

enum class ExchangeFormat { text, gpx, kml, kmz, geojson };

// The GPX forms of the commands for the usage, a line each after "qzconv ",
// and what --help says about them.
inline constexpr std::string_view gpxSynopsis[] = {
    "export --format gpx --order lat-lon|lon-lat STORE_FILE GPX_FILE",
    "import --set addressbook|lastdestinations|tourbook --format gpx --order lat-lon|lon-lat "
    "GPX_FILE STORE_FILE",
    "check --set addressbook|lastdestinations|tourbook --format gpx --order lat-lon|lon-lat "
    "GPX_FILE",
    "export --format kml|kmz|geojson --order lat-lon|lon-lat STORE_FILE MAP_FILE",
    "import --set addressbook|lastdestinations|tourbook --format kml|kmz|geojson "
    "--order lat-lon|lon-lat MAP_FILE STORE_FILE",
    "check --set addressbook|lastdestinations|tourbook --format kml|kmz|geojson "
    "--order lat-lon|lon-lat MAP_FILE",
};
inline constexpr std::string_view gpxHelpText =
    "\n"
    "GPX, KML, KMZ and GeoJSON:\n"
    "  --format text|gpx|kml|kmz|geojson\n"
    "           The other file is a tab-separated text file (text, the default),\n"
    "           GPX 1.1 (gpx), KML 2.2 (kml), zipped KML (kmz) or a GeoJSON\n"
    "           FeatureCollection (geojson). A file name ending in .gpx, .kml,\n"
    "           .kmz, .geojson or .json chooses its format, and so does, for\n"
    "           import and check, a file that begins with <?xml or <gpx (gpx),\n"
    "           <kml (kml), the zip signature PK (kmz) or { (geojson).\n"
    "  --order lat-lon|lon-lat\n"
    "           Which of the store's coordinates is the latitude: the first\n"
    "           (lat-lon) or the second (lon-lat). These commands need it, unless a\n"
    "           coordinate beyond 90 degrees in the store decides it; without it\n"
    "           they show what each choice would mean for the first destination.\n"
    "           Destinations become <wpt>s, tours <rte>s with a <rtept> per stop;\n"
    "           every text goes into this program's own extension, so that the\n"
    "           GPX imports back to the same texts. GPX of other programs (1.1 or\n"
    "           1.0) gives destinations with their names; tracks are skipped.\n"
    "           KML: a Placemark per destination (name, address, every text in\n"
    "           ExtendedData), a Folder per tour; of other programs' KML every\n"
    "           Placemark with a Point, its address in component1, each Folder\n"
    "           with points a tour. KMZ: the zip around doc.kml. GeoJSON: a Point\n"
    "           feature per destination, every text in its properties, a tour\n"
    "           book's stops with \"tour\" and \"stop\"; of other programs' files\n"
    "           every Point feature, named by name, title or location.name; a\n"
    "           point at [0, 0] with an address is left out with a warning.\n"
    "           Lines, polygons and tracks are skipped (check counts them).\n";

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

// The format of the other file than the store file: `format` when given,
// otherwise what that file's name or (import, check) its first characters
// show; text when nothing does.
ExchangeFormat exchangeFormat(const GpxRequest& request, std::optional<ExchangeFormat> format);

// Runs the command on a file of `format` (not text), shows its messages
// and gives qzconv's exit status.
int runGpxCommand(const GpxRequest& request, ExchangeFormat format);

}  // namespace qz::cli
