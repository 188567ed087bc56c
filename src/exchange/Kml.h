// KML 2.2, the place files of globe viewers and map apps, both ways:
// KmlWriter.cpp writes records as KML, KmlReader.cpp reads KML (2.2 in the
// OGC namespace, and the older Google namespaces 2.0 to 2.2) into records.
// The layout that the writer gives and the reader takes back exactly:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <kml xmlns="http://www.opengis.net/kml/2.2">
//     <Document>
//       <name>AddressBook</name>                        the data set
//       <Placemark>                                     one per destination, in
//         <name>Zuhause</name>                          order (in a tour book the
//         <address>Marienplatz 1, München</address>     stops before its first tour)
//         <description>text0, text1</description>
//         <ExtendedData>                                every non-empty text but the
//           <Data name="component1"><value>Marienplatz 1</value></Data>    name, by
//           <Data name="component2"><value>München</value></Data>   field name
//         </ExtendedData>
//         <Point><coordinates>11.576124000,48.137154000</coordinates></Point>
//       </Placemark>
//       <Folder>                                        one per tour of a tour book
//         <name>Urlaub</name>
//         <ExtendedData><Data name="stops"><value>2</value></Data></ExtendedData>
//         <Placemark> … as above … </Placemark>         one per stop, in order
//       </Folder>
//     </Document>
//   </kml>
//
// <address> joins the non-empty components with ", " in the order of the
// text file's columns, <description> likewise text0 and text1; both are for
// people and other programs. Coordinates are "longitude,latitude", true
// degrees with nine decimals (Places.h).
//
// Reading a KML file of any program: every Placemark whose geometry is a
// Point is a destination: its <name>; its texts from ExtendedData when it
// has this program's Data (component1 … text1; or SimpleData of those
// names, as GDAL writes them), otherwise its <address>
// whole in component1; "lon,lat[,alt]" from <coordinates>. Placemarks with
// another geometry or none (lines, polygons, tracks) are counted and
// skipped. In a tour book each Folder that holds points is a tour named
// after the folder (nested folders by their own names, a folder's points
// after a nested folder as one more tour of its name), and so is a Folder
// with the "stops" Data above even when empty; the points outside folders
// form one more tour named after the Document (or the file): first when
// they come before any folder's point, otherwise at the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/Places.h"
#include "platform/Stream.h"

namespace qz {

namespace kml {
inline constexpr std::string_view ogcNamespace = "http://www.opengis.net/kml/2.2";
}  // namespace kml

// Writes records as a KML 2.2 file, one after another: a RecordSink. The
// caller has made sure that every point's coordinates fit (GpxWriter::fitsGpx);
// finish() writes the end and flushes `out`.
class KmlWriter final : public RecordSink {
public:
    // `tourBook`: records are tour headers and stops (folders); otherwise
    // every record is a destination (a placemark). `documentName` names
    // the Document.
    KmlWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order,
              std::u16string_view documentName);
    Outcome put(const DestinationRecordView& record) override;
    Outcome finish() override;

private:
    void start();
    void write(const std::string& text);

    BufferedWriter& out_;
    bool tourBook_;
    CoordinateOrder order_;
    std::u16string documentName_;
    bool started_ = false;
    bool inFolder_ = false;
    std::string text_;  // one placemark's output, reused
};

// Reads KML from `in` and puts a record for every point into `sink`, in
// file order (see the top of this file); `documentTour` names the tour of
// the points outside folders when the Document has no name. `label` counts
// placemarks and folders in messages. The sink's finish() is not called.
//
// Stops, with the outcome telling why in a typed fault (exchange/MapFault.h),
// which convert/Wording.cpp words thus (FILE stands for `fileName`):
//   "FILE is not well-formed XML (line L, column C: WHY); nothing was written."
//   "FILE holds a DOCTYPE (line L, column C), which KML does not use; nothing was written."
//   "FILE nests its elements deeper than 64 (line L, column C); nothing was written."
//   "FILE holds a tag or text longer than 1048576 bytes; nothing was written."
//   "FILE is larger than 1073741824 bytes; nothing was written."
//   "FILE is not a KML file; nothing was written."
//   "FILE holds no placemark with a point; nothing was written."
//   "Placemark N (\"NAME\"): a text is longer than 255 characters; nothing was written."
//   "Placemark N (\"NAME\"): \"TEXT\" is no longitude,latitude; nothing was written."
//   "Folder N (\"NAME\"): a text is longer than 255 characters; nothing was written."
// N counts placemarks (folders) from 1 in file order. There is no DTD, no
// entity and no external file: the parser reads nothing but `in`.
//
// With `links`, the <href>s of the file's NetworkLinks are kept there (at
// most 256; a KMZ follows those to its own members), and a file without a
// point is not refused: the caller decides.
Outcome readKml(ByteSource& in, std::u16string_view fileName, bool tourBook,
                CoordinateOrder order, std::u16string_view documentTour, RecordSink& sink,
                PlaceSummary* summary = nullptr, const PlaceLimits& limits = {},
                std::vector<std::string>* links = nullptr);

// True when bytes that begin a file look like KML: "<kml" before the first
// 1024 bytes end, after an XML declaration and comments.
bool looksLikeKml(std::string_view start);

}  // namespace qz
