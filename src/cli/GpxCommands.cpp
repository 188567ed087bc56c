/*
 * Carries out qzconv's export, import and check on GPX files. usesGpx decides from --format, the
 * file name or the first bytes whether a request is GPX, and runGpxCommand dispatches by command
 * name. Export surveys the store first and picks or checks the coordinate order from which orders
 * its records fit. Import and check need --order; without it they read only up to the first GPX
 * point to show what each order would store. Standard input comes from request.standardInput as
 * bytes already held in memory, so it can be read once for that example and again for the data.
 */
#include "cli/GpxCommands.h"

#include <charconv>
#include <cmath>

#include "cli/Qzconv.h"
#include "convert/GpxConvert.h"
#include "convert/RecordCount.h"
#include "exchange/LineFormat.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/Message.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"

#ifndef QZ_VERSION
#define QZ_VERSION "unknown"
#endif

namespace qz::cli {

namespace {

constexpr std::u16string_view standardStream = u"-";
// String literal concatenation: the GPX creator is "qzconv " followed by QZ_VERSION, or by
// "unknown" when the build defines none.
constexpr std::string_view creator = "qzconv " QZ_VERSION;

std::u16string_view orderName(CoordinateOrder order)
{
    return order == CoordinateOrder::latLon ? u"lat-lon" : u"lon-lat";
}

// Degrees with six decimals.
std::u16string sixDecimals(double degrees)
{
    // Fixed notation of the largest double takes about 317 characters with sign and six decimals,
    // so 400 always holds the result.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 6);
    return std::u16string(buffer, result.ptr);
}

// Degrees with six decimals and the hemisphere: "48.137154 N".
std::u16string hemisphere(double degrees, char16_t positive, char16_t negative)
{
    std::u16string text = sixDecimals(std::fabs(degrees)) + u' ';
    // The sign picks the letter, except when the value rounds to all zeros. For example,
    // -0.0000004 gives "0.000000 ", which holds only characters from "0. ", so it ends in the
    // positive letter rather than S or W.
    text += degrees < 0 && text.find_first_not_of(u"0. ") != std::u16string::npos ? negative
                                                                                   : positive;
    return text;
}

std::u16string place(double latitude, double longitude)
{
    return hemisphere(latitude, u'N', u'S') + u", " + hemisphere(longitude, u'E', u'W');
}

std::u16string quoted(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size() + 2);
    result += u'"';
    result += text;
    result += u'"';
    return result;
}

std::u16string recordLabel(const SurveyedRecord& record)
{
    return u"record " + decimal(static_cast<long long>(record.number)) + u" (" +
           quoted(record.name) + u") at " + formatCoordinate(record.coordinate1) + u", " +
           formatCoordinate(record.coordinate2);
}

// The command line lacks --order: says so, with what each order would mean
// when there is an example.
int askForOrder(std::u16string example)
{
    showMessage(u"Say which coordinate is the latitude: " +
                (example.empty() ? u"--order lat-lon or --order lon-lat." : example));
    return exitUsage;
}

const std::u16string& displayName(const std::u16string& path)
{
    // The name is a function-local static so the returned reference stays valid. For any other
    // path the reference is to the caller's string.
    static const std::u16string standardInputName = u"standard input";
    return path == standardStream ? standardInputName : path;
}

int exportGpx(const GpxRequest& request)
{
    const std::u16string& storePath = request.paths[0];
    const std::u16string& gpxPath = request.paths[1];
    // The store is read once before anything is written: a record that does
    // not decode or fits no order leaves the GPX file as it was.
    StoreSurvey survey = surveyStore(storePath);
    if (!show(survey.outcome))
        return exitMessage;
    const bool latLon = survey.fits(CoordinateOrder::latLon);
    const bool lonLat = survey.fits(CoordinateOrder::lonLat);
    if (!latLon && !lonLat) {
        // firstUnfit holds, per order, the first record that order does not fit: index 0 for
        // lat-lon and 1 for lon-lat, as the message below pairs them.
        const SurveyedRecord& a = *survey.firstUnfit[0];
        const SurveyedRecord& b = *survey.firstUnfit[1];
        // When the same record fails both orders, the message names that one record instead of
        // two.
        std::u16string text =
            a.number == b.number
                ? u"The coordinates of " + recordLabel(a) +
                      u" are no latitude and longitude in either order"
                : u"The data fits neither order: --order lat-lon does not fit " + recordLabel(a) +
                      u", --order lon-lat not " + recordLabel(b);
        showMessage(text + u"; nothing was written.");
        return exitMessage;
    }
    CoordinateOrder order;
    // Both orders fit, so only --order can decide. Without it, the first point is shown both ways,
    // or the plain question is asked when the store has no point.
    if (latLon && lonLat) {
        if (!request.order) {
            std::u16string example;
            if (const auto& first = survey.firstPoint) {
                double c1 = gpx::gpxDegrees(first->coordinate1);
                double c2 = gpx::gpxDegrees(first->coordinate2);
                example = u"--order lat-lon puts " + quoted(first->name) + u" at " +
                          place(c1, c2) + u"; --order lon-lat puts it at " + place(c2, c1) + u".";
            }
            return askForOrder(example);
        }
        order = *request.order;
    } else {
        order = latLon ? CoordinateOrder::latLon : CoordinateOrder::lonLat;
        // Exactly one order fits, so a given --order that disagrees is a usage error. The record
        // it names is the first one that the requested order cannot place, looked up by the
        // order's enum value.
        if (request.order && *request.order != order) {
            showMessage(u"--order " + std::u16string(orderName(*request.order)) +
                        u" does not fit the data: " +
                        recordLabel(*survey.firstUnfit[static_cast<int>(*request.order)]) +
                        u" is no place then; the data fits --order " +
                        std::u16string(orderName(order)) + u" only.");
            return exitUsage;
        }
    }
    // Export has no --set: the store reader knows tour headers wherever they
    // stand, so a tour book gives routes and an address book, which has no
    // tours, waypoints.
    StoreKind kind = StoreKind::tourBookRecords;
    // A GPX path of "-" sends the export to the request's standard output sink, passing an empty
    // file path.
    Outcome written = gpxPath == standardStream
                          ? exportStoreToGpx(storePath, {}, &request.standardOutput, kind, order,
                                             creator)
                          : exportStoreToGpx(storePath, gpxPath, nullptr, kind, order, creator);
    return show(written) ? exitSuccess : exitMessage;
}

// Stops at the first point: what reading up to it takes.
class FirstPoint final : public RecordSink {
public:
    // Tour headers are passed over; the first other record returns a stop with an empty message,
    // which ends the read there.
    Outcome put(const DestinationRecordView& record) override
    {
        if (record.isTourHeader())
            return {};
        return Outcome::stopped(std::u16string());
    }
};

// Reads the GPX side of an import or a check into `sink`.
Outcome readGpxInto(const GpxRequest& request, StoreKind kind, CoordinateOrder order,
                    RecordSink& sink, GpxSummary* summary)
{
    const std::u16string& path = request.paths[0];
    if (path == standardStream) {
        MemorySource source(request.standardInput());
        return readGpxRecords(source, displayName(path), kind, order, sink, summary);
    }
    File file;
    FileFailure failure;
    // A file that cannot be opened gives a stopped outcome carrying the open failure's text.
    if (!file.open(path, modeRead, &failure))
        return Outcome::stopped(failure.messageText(messageCapacity));
    FileSource source(file);
    Outcome read = readGpxRecords(source, path, kind, order, sink, summary);
    file.close();
    return read;
}

// The order of an import or check: --order, or the message that asks for it.
std::optional<CoordinateOrder> importOrder(const GpxRequest& request, StoreKind kind, int& status)
{
    if (request.order)
        return request.order;
    FirstPoint first;
    GpxSummary summary;
    // This read serves only the example, so the order given here does not matter: the summary's
    // first latitude and longitude are printed in both arrangements. Because FirstPoint stops the
    // read, a failed outcome that has firstName set is the normal case.
    Outcome read = readGpxInto(request, kind, CoordinateOrder::latLon, first, &summary);
    // Only when no point was reached does the read's outcome stand; it is shown and decides the
    // status.
    if (!read && !summary.firstName) {
        status = show(read) ? exitSuccess : exitMessage;
        return std::nullopt;
    }
    std::u16string example;
    if (summary.firstName) {
        std::u16string lat = sixDecimals(summary.firstLatitude);
        std::u16string lon = sixDecimals(summary.firstLongitude);
        example = u"--order lat-lon stores " + quoted(*summary.firstName) + u" as coordinate1 " +
                  lat + u", coordinate2 " + lon + u"; --order lon-lat as coordinate1 " + lon +
                  u", coordinate2 " + lat + u".";
    }
    // Even with an example the command stops here, because importOrder never picks an order by
    // itself.
    status = askForOrder(example);
    return std::nullopt;
}

int importGpx(const GpxRequest& request)
{
    StoreKind kind = dataSetInfo(*request.dataSet).kind;
    int status = exitUsage;
    std::optional<CoordinateOrder> order = importOrder(request, kind, status);
    if (!order)
        return status;
    const std::u16string& path = request.paths[0];
    Outcome imported;
    if (path == standardStream) {
        MemorySource source(request.standardInput());
        // Standard input goes to the import as a MemorySource over the held bytes; for a file only
        // its path is passed.
        imported = importGpxToStore(displayName(path), &source, request.paths[1], kind, *order);
    } else {
        imported = importGpxToStore(path, nullptr, request.paths[1], kind, *order);
    }
    return show(imported) ? exitSuccess : exitMessage;
}

std::string counted(std::size_t count, std::string_view one, std::string_view many)
{
    // A count of 1 takes the singular and every other count, 0 included, the plural: "0 records",
    // "3 stops".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

int checkGpx(const GpxRequest& request)
{
    StoreKind kind = dataSetInfo(*request.dataSet).kind;
    int status = exitUsage;
    std::optional<CoordinateOrder> order = importOrder(request, kind, status);
    if (!order)
        return status;
    RecordCounter counter;
    GpxSummary summary;
    if (!show(readGpxInto(request, kind, *order, counter, &summary)))
        return exitMessage;
    // Example: a tour book with 2 tours and 5 stops, read as GPX 1.1 with lat-lon and one track,
    // gives "2 tours, 5 stops; read as GPX 1.1, coordinate1 the latitude; 1 track skipped".
    std::string line = kind == StoreKind::tourBookRecords
                           ? counted(counter.count.tourHeaders, "tour", "tours") + ", " +
                                 counted(counter.count.stops(), "stop", "stops")
                           : counted(counter.count.records, "record", "records");
    line += summary.version == 11 ? "; read as GPX 1.1" : "; read as GPX 1.0";
    line += *order == CoordinateOrder::latLon ? ", coordinate1 the latitude"
                                              : ", coordinate1 the longitude";
    if (summary.tracks)
        line += "; " + counted(summary.tracks, "track", "tracks") + " skipped";
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return exitSuccess;
}

bool endsWithGpx(std::u16string_view path)
{
    if (path.size() < 4)
        return false;
    std::u16string_view end = path.substr(path.size() - 4);
    // OR-ing 0x20 maps only the capital letter onto the small one for each of these three letters,
    // so "Route.GPX" matches as "route.gpx" does. The dot is compared exactly.
    return end[0] == u'.' && (end[1] | 0x20) == u'g' && (end[2] | 0x20) == u'p' &&
           (end[3] | 0x20) == u'x';
}

// The first bytes of a file, or nothing when it can't be read. Only a
// plain file is looked into: the bytes of a pipe would be gone for the
// command that reads it next.
std::string firstBytes(const std::u16string& path)
{
    // Any path that is not a regular file, such as a pipe or a device, is never opened here.
    if (!isRegularFile(path))
        return {};
    File file;
    if (!file.open(path, modeRead))
        return {};
    std::string bytes(256, '\0');
    try {
        // read may return fewer than 256 bytes; the string shrinks to what arrived, so a short
        // file gives just its own bytes.
        bytes.resize(file.read(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        file.close();
    } catch (...) {
        // A read that throws aborts the file, and the path is treated as unreadable, giving an
        // empty result.
        file.abort();
        return {};
    }
    return bytes;
}

}  // namespace

std::optional<ExchangeFormat> formatNamed(std::string_view name)
{
    // Only "text" and "gpx" are recognised here; any other name gives no format.
    if (name == "text")
        return ExchangeFormat::text;
    if (name == "gpx")
        return ExchangeFormat::gpx;
    return std::nullopt;
}

std::optional<CoordinateOrder> orderNamed(std::string_view name)
{
    if (name == "lat-lon")
        return CoordinateOrder::latLon;
    if (name == "lon-lat")
        return CoordinateOrder::lonLat;
    return std::nullopt;
}

bool usesGpx(const GpxRequest& request, std::optional<ExchangeFormat> format)
{
    // An explicit format wins over the file's name and contents.
    if (format)
        return *format == ExchangeFormat::gpx;
    const bool exporting = request.command == "export";
    // Export writes the GPX file, which is the second path; import and check read it from the
    // first path.
    const std::u16string& path = request.paths[exporting ? 1 : 0];
    if (endsWithGpx(path))
        return true;
    // For export only the name counts; the output file's contents are never examined.
    if (exporting)
        return false;
    if (path == standardStream)
        return looksLikeGpx(request.standardInput());
    return looksLikeGpx(firstBytes(path));
}

int runGpxCommand(const GpxRequest& request)
{
    if (request.command == "export")
        return exportGpx(request);
    if (request.command == "import")
        return importGpx(request);
    // Any command other than export and import runs as check.
    return checkGpx(request);
}

}  // namespace qz::cli
