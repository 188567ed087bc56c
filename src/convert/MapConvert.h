// The conversions between store files and the map formats KML, KMZ and
// GeoJSON (exchange/Kml.h, Kmz.h, GeoJson.h lay them out), as GpxConvert.h
// has them for GPX: the export writes a store file's records through the
// format's writer, the import reads the format into a new store file. Which
// coordinate is the latitude is the caller's to decide (surveyStore tells
// what the store allows). Nothing here shows a message.
#pragma once

#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "exchange/Gpx.h"
#include "exchange/Places.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/RecordFlow.h"

namespace qz {

enum class MapFormat { kml, kmz, geojson };

// "KML 2.2", "KMZ", "GeoJSON": how check names what it read.
std::string_view mapFormatTitle(MapFormat format);

// The format that a file name's extension names (.kml, .kmz, .geojson,
// .json), or nothing.
std::optional<MapFormat> mapFormatOfName(std::u16string_view path);

// The format that bytes at the start of a file show (the zip signature,
// "<kml", "{"), or nothing.
std::optional<MapFormat> mapFormatOfBytes(std::string_view start);

// What a map file's Document or collection is named after a store file:
// the data set's label when the file has the name of a data set's store
// file (Favorites.dat: "AddressBook"), otherwise the file's own name.
std::u16string mapTitle(std::u16string_view storePath);

// Writes the store file's records in `format` at `mapPath` (created anew),
// or into `sink` when that is given; as exportStoreToGpx.
Outcome exportStoreToMap(MapFormat format, std::u16string_view storePath,
                         std::u16string_view mapPath, ByteSink* sink, StoreKind kind,
                         CoordinateOrder order);

// Reads the map file at `mapPath`, or the bytes `memory` when given
// (`mapPath` then names them), into records for a store of `kind`. The
// tour of points outside folders (outside a named collection) is named
// after the file: `mapPath` without its folder and its extension.
Outcome readMapRecords(MapFormat format, std::u16string_view mapPath, const std::string* memory,
                       StoreKind kind, CoordinateOrder order, RecordSink& sink,
                       PlaceSummary* summary = nullptr);

// readMapRecords, then the store file at `storePath` replaced with the
// records; nothing is written when the map file is refused. `summary` gets
// what the read found (the GeoJSON points left out).
Outcome importMapToStore(MapFormat format, std::u16string_view mapPath, const std::string* memory,
                         std::u16string_view storePath, StoreKind kind, CoordinateOrder order,
                         PlaceSummary* summary = nullptr);

}  // namespace qz
