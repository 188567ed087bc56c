// Why a map file (GPX, KML, KMZ, GeoJSON) was refused, as a value: an
// Outcome's typed fault of kind FaultKind::mapFile with one of these as its
// code. convert/Wording.cpp alone words it (Gpx.h, Kml.h, Kmz.h and
// GeoJson.h show each text). The fault's fields each kind uses:
//   file      the file's name, as given (every kind)
//   line      the line where the parser was, or where the element began
//   column    the column where the parser was (from 1); for a point's
//             coordinate, which: 1 the latitude, 2 the longitude
//   values[0] a limit, a size, or the number of the point or route (from 1)
//   values[1] notDegrees: how many code units of detail are the name; a
//             GeoJSON fault: the byte offset in the file
//   detail    a name as the file has it (a member's, a zip member's), the
//             parser's words, a character set's name, or a point's name
//             followed by the value refused
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Message.h"

namespace qz {

enum class MapFault : int {
    tooLarge,          // values[0]: the limit in bytes
    runTooLong,        // a tag or text longer than values[0] bytes
    notWellFormed,     // line, column; detail: the parser's words
    doctype,           // line, column; detail: the format's name ("GPX", "KML")
    tooDeep,           // nested deeper than values[0]; line, column
    unknownCharset,    // detail: the character set's name
    notGpx,            // an XML file whose root is no GPX 1.0 or 1.1
    notKml,            // an XML file whose root is no KML
    noPlacemark,       // a KML file without a placemark that has a point
    tracksOnly,        // tracks, and neither routes nor waypoints
    fileNameTooLong,   // line; detail: the file's name
    routeTextTooLong,  // line; values[0]: the route; detail: its name
    pointTextTooLong,  // line; values[0]: the point; detail: its name
    missingAttribute,  // line; values[0]: the point; column: the one missing; detail: the name
    notDegrees,        // line; values[0]: the point; column: which; detail: the name, then the value
    // A KML or GeoJSON element (column: MapElement, values[0]: its number):
    elementTextTooLong,  // detail: its name
    notLonLat,           // a placemark's coordinates; detail: the name, then the
                         // coordinates, values[1] the name's length
    notLonLatArray,      // a feature's coordinates; detail: its name
    memoryBudget,        // an XML file that needs more than values[0] bytes of memory
    // GeoJSON (values[1]: the offset where the parser was, where one is shown):
    notJson,             // detail: the parser's words
    halfCharacter,       // a \u escape that stands for half a character
    notUtf8,             // UTF-8 that is not well-formed
    numberTooBig,        // a number beyond the range of a double
    memberTwice,         // detail: the member's name
    jsonTooDeep,         // nested deeper than values[0]
    jsonRunTooLong,      // a string or number longer than values[0] bytes (no offset)
    notCollection,       // no FeatureCollection (no offset)
    noPointFeature,      // no Point feature (no offset)
    // KMZ (detail: the member's name, as UTF-8 or a byte a character):
    notZip,              // not a zip archive that can be read
    tooManyMembers,      // more than values[0] members
    memberLeavesFolder,  // a member whose path leaves its folder
    memberEncrypted,     // an encrypted member
    memberTooLarge,      // values[0] bytes unpacked, more than values[1]
    zipBomb,             // a member that packs values[0] times
    membersOverlap,      // members whose packed bytes overlap
    noKmlAtRoot,         // no KML member at the archive's root
    packingMethod,       // packed by method values[0], which can't be unpacked
    memberDamaged,       // values[0]: ZipDamage; values[1]: the zip library's code
};

// Why a KMZ's member can't be unpacked (MapFault::memberDamaged).
enum class ZipDamage : int {
    header = 1,  // its local header can't be read
    crc,         // its CRC does not match
    notDeflate,  // its packed data is not deflate data
    unreadable,  // its bytes can't be read
    other,       // another error of the zip library (values[1])
};

// The elements of KML and GeoJSON that a message names.
enum class MapElement : int {
    document = 1,  // "Document"
    placemark,     // "Placemark N"
    folder,        // "Folder N"
    feature,       // "Feature N"
    collection,    // "The collection"
};

// An element's fault of kind `what`: the element, its number and its name.
inline Fault elementFault(MapFault what, MapElement element, std::uint64_t number,
                          std::u16string name)
{
    Fault fault(FaultKind::mapFile);
    fault.code = static_cast<int>(what);
    fault.column = static_cast<std::uint64_t>(element);
    fault.values[0] = static_cast<long long>(number);
    fault.detail = std::move(name);
    return fault;
}

// A map file's fault of kind `what` for `file`.
inline Fault mapFault(MapFault what, std::u16string_view file)
{
    Fault fault(FaultKind::mapFile);
    fault.code = static_cast<int>(what);
    fault.file = file;
    return fault;
}

}  // namespace qz
