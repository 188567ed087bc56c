// The formats that a store file's records are exchanged through, side by
// side: each is a record source (its reader) and a record sink (its
// writer), found by its name (--format), by the end of a file's name, or by
// the first bytes of the one open handle of an input.
//
// Adding a format is one entry in `formatTable` (Formats.cpp):
//   name        what --format takes ("text", "gpx", "kml", "kmz", "geojson");
//   extensions  the ends of file names that choose it, lower case with
//               the dot (".gpx"); an input's name is looked at first;
//   sniff       true when the first bytes of an input (up to sniffBytes of
//               them, fewer for a shorter file) are this format's; the text
//               format has none: it takes what no other format claims;
//   read        the source: every record of the input, which stands at its
//               start and can be rewound (platform/Stream.h), into a
//               sink, for a store of ReadRequest::kind, giving what it found
//               in ReadInfo, calling ReadRequest::beforeRecords first;
//               a refusal is its Outcome, nothing is written;
//               it does not call the sink's finish();
//   makeSink    the sink: writes records, as a store file's records come
//               (store/StoreReader.h), onto a buffered writer; finish() ends
//               the file;
//   takesOrder  whether it needs --order (which coordinate is the
//               latitude), and takesNumbers whether --numbers and
//               --encoding apply to it.
// Nothing else needs to know a format: the commands (cli/Qzconv.cpp), the
// refusals, check, diff and import --diff go through this table.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "exchange/DecimalStyle.h"
#include "exchange/Gpx.h"
#include "exchange/Places.h"
#include "exchange/LineFormat.h"
#include "exchange/LineParser.h"
#include "exchange/LineReader.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"
#include "store/RecordFlow.h"

namespace qz {

// What a source is asked to read.
struct ReadRequest {
    StoreKind kind = StoreKind::tourBookRecords;
    CoordinateOrder order = CoordinateOrder::latLon;  // formats that take an order
    std::u16string_view fileName;                    // for messages and names
    // Text: the character set the user named (told from the text when
    // empty), and where the lines' notes go (unnamed tours, empty
    // coordinates) when not null.
    std::optional<TextEncoding> encoding;
    LineNotes* notes = nullptr;
    // Called by the source before its first record, once it has looked at
    // what it needs to (the text's layout pass): the import takes the store
    // file there. A fault it gives stops the reading.
    std::function<Outcome()> beforeRecords;
};

// What a source found besides its records.
struct ReadInfo {
    TextLayout layout;    // text
    GpxSummary gpx;       // GPX
    PlaceSummary places;  // KML, KMZ, GeoJSON
};

// How a sink writes.
struct WriteRequest {
    bool tourBook = true;  // tour headers and their stops (GPX: routes)
    DecimalStyle style = DecimalStyle::comma;
    ExportEncoding encoding = ExportEncoding::automatic;
    CoordinateOrder order = CoordinateOrder::latLon;
    std::string_view creator;
    std::u16string_view title;  // KML, KMZ, GeoJSON: the Document's (collection's) name
};

struct Format {
    std::string_view name;
    std::array<std::u16string_view, 4> extensions;
    bool (*sniff)(std::string_view head);
    Outcome (*read)(ByteSource& in, const ReadRequest& request, RecordSink& sink, ReadInfo* info);
    std::unique_ptr<RecordSink> (*makeSink)(BufferedWriter& out, const WriteRequest& request);
    bool takesOrder;
    bool takesNumbers;
};

// How many first bytes of an input are looked at.
inline constexpr std::size_t sniffBytes = 512;

// Every format, the text format first.
std::span<const Format> formats();
const Format& textFormat();
const Format& gpxFormat();

// The format that --format NAME names; null for none.
const Format* formatNamed(std::string_view name);
// The format whose extension ends `path` (letter case aside); null for none.
const Format* formatOfPath(std::u16string_view path);
// The format whose sniff claims the first bytes of an input; the text
// format when none does.
const Format& formatOfBytes(std::string_view head);
// The format of an input named `path` that begins with `head`, when nobody
// named one: its name's extension when that names a format other than
// text, otherwise its first bytes.
const Format& formatOfInput(std::u16string_view path, std::string_view head);

// True when, after an optional byte-order mark (UTF-8, UTF-16 either way)
// and blanks, the bytes begin "<?xml", "<!--" or "<gpx": XML, which is read
// as GPX (and refused when it is not GPX 1.0 or 1.1), never as text.
bool beginsAsXml(std::string_view head);

}  // namespace qz
