// The fuzz target body of the map formats: KML, KMZ or GeoJSON bytes read
// into records, written again in the same format and read back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzTargets.h"
#include "convert/Wording.h"
#include "exchange/GeoJson.h"
#include "exchange/Kml.h"
#include "exchange/Kmz.h"
#include "platform/Stream.h"
#include "store/RecordFlow.h"
#include "store/StoreStream.h"

namespace qz::fuzz {

namespace {

// The order follows the low two bits of the first byte: 0 is KML, 1 is KMZ, and both 2 and 3 give
// GeoJSON.
enum class Format { kml, kmz, geojson };

// Prints the failed check's wording and aborts, so the replay test's last stderr line before it
// names the input, and this text says what broke.
void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// KMZ bytes are handed over as an in-memory zip archive; KML and GeoJSON are read as a plain byte
// stream. All three fill the same record list and summary.
Outcome readInto(Format format, std::string_view bytes, bool tourBook, CoordinateOrder order,
                 RecordList& records, PlaceSummary& summary)
{
    RecordListSink sink(records);
    if (format == Format::kmz) {
        MemoryZipBytes zip(bytes);
        return readKmz(zip, u"f", tourBook, order, u"f", sink, &summary);
    }
    MemorySource source(bytes);
    return format == Format::kml ? readKml(source, u"f", tourBook, order, u"f", sink, &summary)
                                 : readGeoJson(source, u"f", tourBook, order, u"f", sink, &summary);
}

}  // namespace

void importMapBytes(const std::uint8_t* data, std::size_t size)
{
    // An empty input gives choice 0 and no bytes: KML, address book, latitude first, read from
    // nothing.
    unsigned choice = size > 0 ? data[0] : 0;
    std::string_view bytes = size > 0 ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)
                                      : std::string_view();
    // Worked example: first byte 0x0E gives 0x0E & 3 = 2 (GeoJSON), 0x0E & 4 set (tour book), 0x0E
    // & 8 set (longitude first).
    const Format format = (choice & 3) == 0 ? Format::kml : (choice & 3) == 1 ? Format::kmz : Format::geojson;
    const bool tourBook = (choice & 4) != 0;
    const CoordinateOrder order = (choice & 8) ? CoordinateOrder::lonLat : CoordinateOrder::latLon;

    RecordList records;
    PlaceSummary summary;
    Outcome read = readInto(format, bytes, tourBook, order, records, summary);
    // A refused file is judged only by the wording of its outcome.
    if (!read) {
        check(describe(read).ends_with(u"; nothing was written."),
              "a refused map file says that nothing was written");
        return;
    }
    // A file that reads without refusal must have met at least one point.
    check(summary.points > 0, "a map file that is read holds a point");
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t t = 0; t < DestinationRecord::textFieldCount; ++t)
            check(records[i].text(static_cast<DestinationRecord::TextField>(t)).size() <= 255,
                  "every text fits a store string");
        // In a tour book only the first record is checked: it must open a tour.
        if (!tourBook)
            check(!records[i].isTourHeader(), "an address book holds destinations only");
        else
            check(i > 0 || records[i].isTourHeader(), "a tour book begins with a tour");
    }

    // Written again in the same format (coordinates as the store reader
    // would give them) and read back: the same records.
    MemorySink sink;
    {
        // A 7-byte buffer makes most writes cross buffer ends.
        BufferedWriter out(sink, 7);
        // Each optional holds at most the one chosen writer, built in place and used through its
        // RecordSink base.
        std::optional<KmlWriter> kml;
        std::optional<KmzWriter> kmz;
        std::optional<GeoJsonWriter> json;
        RecordSink& writer =
            format == Format::kml   ? static_cast<RecordSink&>(kml.emplace(out, tourBook, order, u"f"))
            : format == Format::kmz ? static_cast<RecordSink&>(kmz.emplace(out, tourBook, order, u"f"))
                                    : static_cast<RecordSink&>(json.emplace(out, tourBook, order, u"f"));
        for (std::size_t i = 0; i < records.size(); ++i) {
            DestinationRecordView view = records[i].view();
            // Going to radians and back rounds the value as the store reader would; the two
            // factors are inverses, so the value moves by a few units in the last place at most.
            view.coordinate1 *= radiansToDegrees * degreesToRadians;
            view.coordinate2 *= radiansToDegrees * degreesToRadians;
            check(writer.put(view).ok(), "the writer takes every record");
        }
        // The block ends the writers' lifetimes before the sink's bytes are read back.
        check(writer.finish().ok(), "the writer finishes");
    }
    RecordList again;
    PlaceSummary summaryAgain;
    Outcome reread = readInto(format, sink.bytes(), tourBook, order, again, summaryAgain);
    check(reread.ok(), "what the writer wrote reads again");
    check(again.size() == records.size(), "every record comes back");
    for (std::size_t i = 0; i < records.size(); ++i) {
        check(again[i].isTourHeader() == records[i].isTourHeader(), "a record keeps its kind");
        for (std::size_t t = 0; t < DestinationRecord::textFieldCount; ++t) {
            auto field = static_cast<DestinationRecord::TextField>(t);
            check(again[i].text(field) == records[i].text(field), "a record keeps its texts");
        }
        // 1e-8 degrees leaves room for the rounding above and for the decimals the writer puts in
        // the text.
        check(std::fabs(again[i].coordinate1 - records[i].coordinate1) <= 1e-8, "coordinate1 comes back");
        check(std::fabs(again[i].coordinate2 - records[i].coordinate2) <= 1e-8, "coordinate2 comes back");
    }
}

}  // namespace qz::fuzz
