// GeoJSON (RFC 7946), the place files of web maps and their editors, both
// ways: GeoJsonWriter.cpp writes records as a FeatureCollection,
// GeoJsonReader.cpp reads one (from any program) into records. The layout
// that the writer gives and the reader takes back exactly, a feature a line:
//
//   {"type": "FeatureCollection", "name": "TourBook", "features": [
//   {"type": "Feature", "geometry": {"type": "Point", "coordinates": [11.576124000, 48.137154000]},
//    "properties": {"name": "Zuhause", "component1": "Marienplatz 1", "component2": "München",
//                   "component3": "", "component5": "", "component4": "", "text0": "",
//                   "text1": "", "tour": "Urlaub", "stop": 1}},
//   {"type": "Feature", "geometry": null, "properties": {"tour": "Leer", "stops": 0}}
//   ]}
//
// One Point feature per destination, in order, every text by field name in
// its properties; in a tour book each stop also names its "tour" and its
// "stop" number from 1 (a stop before the first tour neither), and a tour
// without stops is a feature without geometry that has the tour's name and
// "stops": 0. Coordinates are [longitude, latitude], true degrees with nine
// decimals (Places.h).
//
// Reading a FeatureCollection of any program: every feature whose geometry
// is a Point is a destination, named from properties.name, else
// properties.title or properties.Title, else properties.location.name; its
// texts from this program's own properties when it has them, otherwise
// properties.location.address (or properties.address) whole in component1.
// Coordinates are [longitude, latitude] as the RFC has them; a third value
// is ignored. Features with another geometry or none are counted and
// skipped, and so is a Point at exactly [0, 0] that has an address: a place
// that the exporting service did not place. In a tour book the features
// with a "tour" property make their tours (a new one at "stop" 1 or a new
// name), the others one tour named after the collection's "name" (when it
// comes before its "features"), else after the file.
//
// Hostile input: the parser reads as a stream in flat memory (RapidJSON's
// iterative reader: no recursion, its stack on the heap within a budget);
// nesting deeper than 64, a string or number beyond 1 MiB, a number beyond
// what a double holds (1e999), UTF-8 that is not well-formed or a \u escape
// of half a character, and a member that this program reads given twice in
// one object (other programs take the first or the last; which one is
// meant can't be known) stop it.
#pragma once

#include <string>
#include <string_view>

#include "exchange/Places.h"
#include "platform/Stream.h"

namespace qz {

// Writes records as a GeoJSON FeatureCollection, one after another: a
// RecordSink. finish() writes the end and flushes `out`.
class GeoJsonWriter final : public RecordSink {
public:
    GeoJsonWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order,
                  std::u16string_view collectionName);
    Outcome put(const DestinationRecordView& record) override;
    Outcome finish() override;

private:
    void start();
    void write(const std::string& text);

    BufferedWriter& out_;
    bool tourBook_;
    CoordinateOrder order_;
    std::u16string collectionName_;
    bool started_ = false;
    bool first_ = true;
    bool inTour_ = false;
    std::u16string tour_;
    long long stop_ = 0;
    std::string text_;
};

// Reads a GeoJSON FeatureCollection from `in` and puts a record for every
// point into `sink`, in file order (see the top of this file);
// `collectionTour` names the tour when the collection has no name. The
// sink's finish() is not called.
//
// Stops, with the outcome telling why in a typed fault (exchange/MapFault.h),
// which convert/Wording.cpp words (FILE stands for `fileName`):
//   "FILE is not valid JSON (offset O: WHY); nothing was written."
//   "FILE is not valid UTF-8 (offset O); nothing was written."
//   "FILE nests its values deeper than 64 (offset O); nothing was written."
//   "FILE holds a string or number longer than 1048576 bytes; nothing was written."
//   "FILE is larger than 1073741824 bytes; nothing was written."
//   "FILE holds a number beyond the range of a double (offset O); nothing was written."
//   "FILE holds the member \"KEY\" twice in one object (offset O); nothing was written."
//   "FILE is not a GeoJSON FeatureCollection; nothing was written."
//   "FILE holds no Point feature; nothing was written."
//   "Feature N (\"NAME\"): a text is longer than 255 characters; nothing was written."
//   "Feature N (\"NAME\"): its coordinates are no [longitude, latitude]; nothing was written."
// O is the byte offset in the file, N counts features from 1.
Outcome readGeoJson(ByteSource& in, std::u16string_view fileName, bool tourBook,
                    CoordinateOrder order, std::u16string_view collectionTour, RecordSink& sink,
                    PlaceSummary* summary = nullptr, const PlaceLimits& limits = {});

// True when bytes that begin a file look like JSON: "{" is their first
// character after blanks (and a UTF-8 byte-order mark).
bool looksLikeGeoJson(std::string_view start);

}  // namespace qz
