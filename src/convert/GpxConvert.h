// The conversions between store files and GPX files (exchange/Gpx.h lays
// out the GPX): the export writes a store file's records through GpxWriter,
// the import reads GPX through readGpx into a new store file. Which
// coordinate is the latitude is the caller's to decide; surveyStore finds out
// what the store's data allows. Nothing here shows a message.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "convert/DataSet.h"
#include "convert/Export.h"
#include "exchange/Gpx.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

// A record of a store file, for a message: its place in the file (from 1,
// every record counted) and its values.
struct SurveyedRecord {
    std::size_t number = 0;
    std::u16string name;
    double coordinate1 = 0.0;  // as the store reader gives them
    double coordinate2 = 0.0;
};

// What a store file's records allow for GPX.
struct StoreSurvey {
    Outcome outcome;  // done when every record decoded; otherwise why not
    std::size_t records = 0;  // the records read (before one that did not decode)
    std::optional<SurveyedRecord> firstPoint;  // the first destination or stop
    // Per order (CoordinateOrder as index): the first point whose
    // coordinates are no latitude and longitude in that order.
    std::array<std::optional<SurveyedRecord>, 2> firstUnfit;

    bool fits(CoordinateOrder order) const { return !firstUnfit[static_cast<int>(order)]; }
};

// Chooses the order of an export from what the store's records allow (and
// may refuse it, with the fault that says why).
using OrderChoice = std::function<Outcome(const StoreSurvey& survey, CoordinateOrder& order)>;

// Writes the store file's records as a GPX file at `gpxPath` (created anew),
// or into `sink` when that is given. The store file is opened once: a first
// pass surveys its records (a record that does not decode stops it there,
// nothing written), `choose` picks the order, and a second pass writes,
// only then opening the GPX file. The outcome tells a store file or GPX
// file that cannot be opened (the file's failure text, "; nothing was
// written."), a store file that is none or a record that does not decode,
// naming the store file and the record ("STORE: record N does not decode
// (Unerwartetes DatenFormat); nothing was written."), or what `choose`
// refused.
// With `format`, the file is written by that format's sink (KML, KMZ,
// GeoJSON), named after the data set (mapTitle).
// The file is opened once (ExportTarget), before the store file; `check`
// refuses as exportStoreFile's does (convert/Export.h), after `choose`.
struct Format;
Outcome exportStoreToGpx(std::u16string_view storePath, std::u16string_view gpxPath,
                         ByteSink* sink, StoreKind kind, const OrderChoice& choose,
                         std::string_view creator, const Format* format = nullptr,
                         const ExportCheck& check = {});

// What messages call standard input, as the file name of GPX read from it.
inline constexpr std::u16string_view standardInputName = u"standard input";
// The waypoint tour of GPX from standard input that names none.
inline constexpr std::u16string_view standardInputTour = u"Waypoints";

// Reads GPX (readGpx) from `in` into records for a store of `kind`. The
// waypoint tour of a tour book is named after the file when the GPX names
// none: `fileName` without its folder and its extension (the bytes of a name
// that is not UTF-8 as Windows-1252), or "Waypoints" for standard input
// (`fileName` standardInputName).
Outcome readGpxRecords(ByteSource& in, std::u16string_view fileName, StoreKind kind,
                       CoordinateOrder order, RecordSink& sink, GpxSummary* summary = nullptr);

// The name of a file without its folder and its extension.
std::u16string fileTitle(std::u16string_view path);

}  // namespace qz
