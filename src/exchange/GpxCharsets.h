// The one-byte character sets that the GPX reader takes besides those that
// Expat knows: ISO 8859-1 under its other names (latin1), ISO 8859-2,
// ISO 8859-15, Windows-1250, Windows-1252 and ASCII under the name "ascii".
#pragma once

#include <string_view>

namespace qz::gpx {

// The characters of the bytes 80 to FF (128 of them; 0xFFFF where a byte has
// none) of the set that an XML declaration names, its name in any case; or
// nullptr for a set not known here. The bytes 00 to 7F are ASCII in all.
const char16_t* singleByteSetHigh(std::string_view declaredName);

}  // namespace qz::gpx
