// What the map formats KML, KMZ and GeoJSON (exchange/Kml.h, Kmz.h,
// GeoJson.h) need of the conversions besides their entries in the format
// table (Formats.cpp).
#pragma once

#include <string>
#include <string_view>

namespace qz {

// What a map file's Document or collection is named after a store file:
// the data set's label when the file has the name of a data set's store
// file (Favorites.dat: "AddressBook"), otherwise the file's own name.
std::u16string mapTitle(std::u16string_view storePath);

}  // namespace qz
