// What the readers and writers of the map formats (Kml.h, Kmz.h,
// GeoJson.h) share: the summary of a read, the limits against hostile
// files, and the one way a point's texts and degrees become a record.
//
// Degrees are true degrees in every map format, as in GPX (Gpx.h): a
// writer takes a record as the store reader gives it (gpx::gpxDegrees), a
// reader gives records as the store writer takes them. Coordinates are
// written with nine decimals (gpx::formatDegrees), which brings every
// store value back to the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/Gpx.h"
#include "exchange/MapFault.h"
#include "platform/Message.h"
#include "store/DestinationRecord.h"
#include "store/RecordFlow.h"

namespace qz {

// What reading a map file found, besides its records.
struct PlaceSummary {
    std::size_t points = 0;   // placemarks or features that became records
    std::size_t skipped = 0;  // placemarks or features without a point
    std::size_t folders = 0;  // KML folders that became tours
    bool ownTexts = false;    // a point carried this program's texts
    // GeoJSON: points at exactly [0, 0] with an address, skipped, and the
    // names of the first three.
    std::size_t unplaced = 0;
    std::vector<std::u16string> unplacedNames;
    // The first point: its name and where it is.
    std::optional<std::u16string> firstName;
    double firstLatitude = 0.0;
    double firstLongitude = 0.0;
};

// The limits that keep a hostile file from taking time or memory.
struct PlaceLimits {
    std::uint64_t maxBytes = std::uint64_t(1) << 30;  // the whole file (a KMZ member): 1 GiB
    std::uint32_t maxRun = 1 << 20;  // a tag, text, string or number: 1 MiB
    std::uint32_t maxDepth = 64;     // elements, objects and arrays inside each other
    std::size_t maxParserMemory = std::size_t(32) << 20;  // Expat's own (XmlParser): 32 MiB
};

namespace places {

// A text longer than this is no store text.
inline constexpr std::size_t maxTextLength = 255;

// A text as a message shows it: its first 40 code units, "..." when longer.
std::u16string shortened(std::u16string_view text);

// A decimal number (an exponent is taken too) and nothing else; false for
// anything else and for a number beyond what a double holds (1e999).
bool parseNumber(std::string_view text, double& value);

// A point of a map file on its way to becoming a record: its texts in
// UTF-8 as the file has them, and where it is.
struct Point {
    std::array<std::string, DestinationRecord::textFieldCount> texts;
    double latitude = 0.0;
    double longitude = 0.0;
    void clear()
    {
        for (std::string& text : texts)
            text.clear();
        latitude = longitude = 0.0;
    }
};

// Turns points into records for a sink, in the store's coordinate order,
// with tour headers, and keeps the summary's first point.
class PointPutter {
public:
    PointPutter(CoordinateOrder order, RecordSink& sink, PlaceSummary& summary)
        : order_(order), sink_(sink), summary_(summary)
    {
    }
    // The point as a record; `element` and `number` name it in a fault
    // (placemark 3). A text longer than 255 characters stops it.
    Outcome put(const Point& point, MapElement element, std::uint64_t number);
    // A tour header named `name` (UTF-8), from the element named so.
    Outcome putTour(std::string_view name, MapElement element, std::uint64_t number = 0);
    Outcome putTour(std::u16string_view name, MapElement element, std::uint64_t number = 0);

private:
    CoordinateOrder order_;
    RecordSink& sink_;
    PlaceSummary& summary_;
    std::array<std::u16string, DestinationRecord::textFieldCount> wide_;
};

// The field names of a record's texts in this program's own files, in the
// text file's column order; "name" first.
struct NamedField {
    DestinationRecord::TextField field;
    std::string_view name;
};
inline constexpr NamedField ownFields[] = {
    {DestinationRecord::name, "name"},           {DestinationRecord::component1, "component1"},
    {DestinationRecord::component2, "component2"}, {DestinationRecord::component3, "component3"},
    {DestinationRecord::component5, "component5"}, {DestinationRecord::component4, "component4"},
    {DestinationRecord::text0, "text0"},         {DestinationRecord::text1, "text1"},
};

// The field of an own field name, or nothing.
std::optional<DestinationRecord::TextField> ownField(std::string_view name);

// Latitude and longitude of a record as a writer writes them: true degrees,
// in `order`.
struct LatLon {
    double latitude;
    double longitude;
};
LatLon latLon(const DestinationRecordView& record, CoordinateOrder order);

// Appends `text` as UTF-8, the code units that are no characters (a lone
// surrogate) left out.
void appendText(std::string& out, std::u16string_view text);

// The components of a record joined by ", " in the text file's column
// order, the empty ones left out: the address that other programs show.
std::u16string joinedAddress(const DestinationRecordView& record);

}  // namespace places
}  // namespace qz
