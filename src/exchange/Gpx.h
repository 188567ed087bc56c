// GPX 1.1, the exchange format of map apps, route planners and GPS devices,
// both ways: GpxWriter.cpp writes records as GPX, GpxReader.cpp reads GPX
// (1.1 and 1.0, from any program) into records. The layout that the writer
// gives and the reader takes back exactly:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <gpx xmlns="http://www.topografix.com/GPX/1/1" xmlns:qz="urn:qz7100convert:gpx:1"
//        xmlns:xsi=... version="1.1" creator="qzconv 1.0.0" xsi:schemaLocation=...>
//     <wpt lat="48.137154000" lon="11.576124000">      one per destination of an
//       <name>Zuhause</name>                           address book or the last
//       <desc>Marienplatz 1, München</desc>            destinations, in order
//       <extensions>
//         <qz:component1>Marienplatz 1</qz:component1> every non-empty text but
//         <qz:component2>München</qz:component2>       the name, by field name:
//                                                      component1 … component5,
//                                                      text0, text1
//         <qz:radians lat="0.84015..." lon="0.2020..."/> the store's own values
//       </extensions>
//     </wpt>
//     <rte>                                            one per tour of a tour book
//       <name>Urlaub</name>
//       <rtept lat=... lon=...> … as wpt … </rtept>    one per stop, in order
//     </rte>
//   </gpx>
//
// Coordinates are true degrees with nine decimals, never an exponent or a
// comma; a longitude of 180 is written as -180 (GPX takes -180 <= lon < 180).
// <qz:radians> holds the radians that the store holds (storeRadians), in the
// fewest digits that read back to them: the reader takes them back while
// they round to lat and lon, so that store -> GPX -> store is exact and a
// place moved in another program is not moved back.
// A character that XML cannot hold is a blank in <name> and <desc>, and
// <qz:unit hex="0001"/> in this program's texts; <qz:name> holds a name that
// <name> would not give back as it is (see asOthersRead). Which
// of a record's two coordinates is the latitude is the caller's to say
// (CoordinateOrder). <desc> joins the non-empty texts after the name with
// ", " in the order of the text file's columns, for people and for other
// programs; the reader ignores it and takes the texts from the extension.
// A tour book's stops before its first tour are written as <wpt>.
//
// Degrees: the store reader gives a record's coordinates as radians times
// 180/pi and the store writer takes degrees times pi/180 (store/StoreStream.h),
// the same degrees the text file shows. GPX holds them as they are; the
// writer takes records as the store reader gives them, and the reader gives
// records as the store writer takes them, so that other programs put every
// place exactly where the device has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"
#include "store/RecordFlow.h"

namespace qz {

// Which of a record's coordinates is the latitude.
enum class CoordinateOrder {
    latLon,  // coordinate1 is the latitude, coordinate2 the longitude
    lonLat,  // coordinate1 is the longitude, coordinate2 the latitude
};

namespace gpx {
inline constexpr std::string_view gpx11Namespace = "http://www.topografix.com/GPX/1/1";
inline constexpr std::string_view gpx10Namespace = "http://www.topografix.com/GPX/1/0";
// The namespace of this program's own elements, in <extensions>.
inline constexpr std::string_view ownNamespace = "urn:qz7100convert:gpx:1";

// A text longer than this is no store text.
inline constexpr std::size_t maxTextLength = 255;

// Degrees as GPX holds them from a record's coordinate as the store reader
// gives it (see the top of this file).
double gpxDegrees(double recordDegrees);

// True degrees of a coordinate that the store holds as `radians`.
double radiansDegrees(double radians);

// A longitude as GPX holds it: 180 (to nine decimals) is -180.
double gpxLongitude(double degrees);

// A coordinate as the writer writes it: fixed, nine decimals, no exponent,
// no negative zero, whatever the locale.
std::string formatDegrees(double degrees);

// A coordinate for a message: six decimals, or as many more as it takes to
// see that it lies beyond 90 or 180 degrees (90.0000000006, not 90.000000).
std::string formatShowingWhy(double degrees);

// A double in the fewest digits that read back to it (-0 for -0.0), with
// an exponent when that is shorter, whatever the locale.
std::string formatExactly(double value);

// Whether XML 1.0 can hold the character.
bool holdable(char32_t c);

// The text with every character that XML cannot hold made a blank.
std::u16string blanked(std::u16string_view text);

// A name as GPX readers take it from <name>: XML's blanks (space, tab, line
// feed, carriage return) trimmed at both ends, and inside every run of them
// that holds a line break (a line break with its indentation) one blank.
std::u16string asOthersRead(std::u16string_view text);
}  // namespace gpx

// Writes records as a GPX 1.1 file, one after another: a RecordSink. The
// caller has made sure that every point's coordinates fit (see fitsGpx);
// finish() writes the end and flushes `out`.
class GpxWriter final : public RecordSink {
public:
    // `tourBook`: records are tour headers and stops (routes); otherwise
    // every record is a destination (a waypoint), tour headers too.
    GpxWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order, std::string_view creator);
    Outcome put(const DestinationRecordView& record) override;
    Outcome finish() override;

    // True when the record's coordinates, taken in `order`, are a latitude
    // within ±90 and a longitude within ±180 degrees (as written).
    static bool fitsGpx(const DestinationRecordView& record, CoordinateOrder order);

private:
    void start();
    void point(const DestinationRecordView& record, std::string_view element);

    BufferedWriter& out_;
    bool tourBook_;
    CoordinateOrder order_;
    std::string creator_;
    bool started_ = false;
    bool inRoute_ = false;
    std::string text_;  // one point's output, reused
};

// What reading a GPX file found, besides its records.
struct GpxSummary {
    int version = 0;                    // 10 or 11 once the root was read
    std::size_t points = 0;             // <wpt> and <rtept>
    std::size_t routes = 0;             // <rte>
    std::size_t waypoints = 0;          // <wpt>
    std::size_t tracks = 0;             // <trk>, skipped
    bool ownTexts = false;              // a point carried this program's texts
    // The first point: its name and where it is.
    std::optional<std::u16string> firstName;
    double firstLatitude = 0.0;
    double firstLongitude = 0.0;
};

// The limits that keep a hostile file from taking time or memory.
struct GpxLimits {
    std::uint64_t maxBytes = std::uint64_t(1) << 30;  // the whole file: 1 GiB
    std::uint32_t maxRun = 1 << 20;  // bytes between two markup characters < >
    std::uint32_t maxDepth = 64;     // elements inside each other
    std::size_t maxParserMemory = std::size_t(32) << 20;  // Expat's own (XmlParser): 32 MiB
};

// Reads GPX from `in` (UTF-8, UTF-16, or a one-byte set of platform/Charset.h,
// as its XML declaration says) and puts a record for every point into `sink`, in file order:
//   - not a tour book: every <wpt> and <rtept> a destination;
//   - a tour book: every <rte> a tour header named after its <name>
//     (wherever it stands), its <rtept>s its stops; all the <wpt>s outside
//     routes one more tour after the routes, in file order, named after the
//     file's own name (<metadata><name>, or <name> in GPX 1.0), or else
//     `waypointTour`.
// A name is the first <name>, the text of the elements inside it too, as
// asOthersRead has it (or this program's <qz:name> that reads as it); the
// other texts come from this program's extension elements, and are empty
// without them. `order` says which
// coordinate the latitude goes to. Elements are told by their namespace,
// GPX 1.1 or 1.0; <trk>s are counted and skipped. The sink's finish() is
// not called.
//
// Stops, with the outcome telling why in a typed fault (exchange/MapFault.h),
// which convert/Wording.cpp words thus (FILE stands for `fileName`):
//   "FILE is not well-formed XML (line L, column C: WHY); nothing was written."
//   "FILE holds a DOCTYPE (line L, column C), which GPX does not use; nothing was written."
//   "FILE nests its elements deeper than 64 (line L, column C); nothing was written."
//   "FILE holds a tag or text longer than 1048576 bytes; nothing was written."
//   "FILE is larger than 1073741824 bytes; nothing was written."
//   "FILE is not a GPX 1.0 or 1.1 file; nothing was written."
//   "FILE holds tracks only; a route or waypoints are needed."
//   "FILE: the character set X is not supported; save the file as UTF-8; nothing was written."
//   "Line L, point N (\"NAME\"): a text is longer than 255 characters; nothing was written."
//   "Line L, point N (\"NAME\"): the attribute lat is missing; nothing was written."
//   "Line L, point N (\"NAME\"): \"VALUE\" is not a latitude; nothing was written."
//   "Line L, point N (\"NAME\"): \"VALUE\" is not a longitude; nothing was written."
//   "Line L, route N (\"NAME\"): a text is longer than 255 characters; nothing was written."
//   "Line L, the file's name (\"NAME\"): a text is longer than 255 characters; nothing was written."
// L is the line where the element begins; N counts points (routes) from 1
// in file order. A number too small for a double reads as 0. The sink's own outcome,
// when it stops, is given as it is. The parser never reads anything but
// `in`: there is no DTD, no entity and no external file.
Outcome readGpx(ByteSource& in, std::u16string_view fileName, bool tourBook,
                CoordinateOrder order, std::u16string_view waypointTour, RecordSink& sink,
                GpxSummary* summary = nullptr, const GpxLimits& limits = {});

}  // namespace qz
