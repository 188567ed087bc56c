#include "cli/Qzconv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "cli/MergeCommand.h"
#include "convert/Conversion.h"
#include "convert/DataSet.h"
#include "convert/Diff.h"
#include "convert/Export.h"
#include "convert/Formats.h"
#include "convert/Import.h"
#include "convert/GpxConvert.h"
#include "convert/Merge.h"
#include "convert/Wording.h"
#include "exchange/DecimalStyle.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/FileFailure.h"
#include "platform/Folder.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "platform/Text.h"

#ifndef QZ_VERSION
#define QZ_VERSION "unknown"
#endif
#ifndef QZ_MANUAL
#define QZ_MANUAL "qzconv(1)"
#endif

namespace qz::cli {

namespace {

constexpr std::string_view creator = "qzconv " QZ_VERSION;

// The operand "-": the text file is standard input (import, check, diff) or
// standard output (export). A file of that name is "./-".
constexpr std::u16string_view standardStream = u"-";
constexpr std::u16string_view standardInputName = u"standard input";

// What the options and operands of a command line say.
struct Options {
    std::optional<DecimalStyle> style;
    std::optional<DataSet> dataSet;
    std::optional<ExportEncoding> encoding;     // export
    std::optional<TextEncoding> readEncoding;  // import, check, diff: told from the text when empty
    std::optional<std::string> encodingValue;  // --encoding as given, read once the command is known
    bool force = false;       // import: replace a file that is not a store file
    bool allowEmpty = false;  // no records is no mistake
    bool quiet = false;       // diff: only the summary
    bool diff = false;        // import: the changes first
    const Format* format = nullptr;
    std::optional<CoordinateOrder> order;
    std::vector<std::u16string> paths;  // host paths, as given
    bool merge = false;                 // import, diff: add to the store (convert/Merge.h)
    std::optional<double> within;       // with --merge: metres

    DecimalStyle decimalStyle() const { return style.value_or(DecimalStyle::comma); }  // as in the dialog
};

// Raises the failure of a standard stream as the file layer raises its own.
[[noreturn]] void raiseStreamFailure(int error, std::u16string_view name)
{
    FileFailure failure;
    failure.cause = error == ENOSPC ? causeDiskFull : error == EIO ? causeHardIO : causeGeneric;
    failure.systemError = error;
    failure.fileName = name;
    throw FileError(failure);
}

// Standard input, read in the binary mode that main() sets, once: what is
// read again comes from the RewindableSource above it.
class StandardInput final : public ByteSource {
public:
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        std::size_t got = std::fread(buffer, 1, count, stdin);
        if (got < count && std::ferror(stdin))
            raiseStreamFailure(errno, standardInputName);
        return static_cast<std::uint32_t>(got);
    }
};

// Standard output: every piece is passed on at once, so that a failure
// (a full disk behind a redirection, a closed pipe) is seen where it happens.
class StandardOutput final : public ByteSink {
public:
    void write(const void* buffer, std::uint32_t count) override
    {
        if (std::fwrite(buffer, 1, count, stdout) != count || std::fflush(stdout) != 0)
            raiseStreamFailure(errno, u"standard output");
    }
};

// Writes the text on the stream at once; false when it did not arrive.
bool print(std::FILE* stream, std::string_view text)
{
    return printText(stream, text);
}

// Prints on standard output; raises its failure (a full disk, a closed
// stream) as the file layer raises its own.
void printOut(std::string_view text)
{
    if (!print(stdout, text))
        raiseStreamFailure(errno, u"standard output");
}

// A text of a message as the terminal gets it: in UTF-8, except for the
// bytes of file names that are not UTF-8, which stay as they are; a control
// character is shown as \xHH (escapeControls), so that neither a line end
// nor an escape sequence in a text or a name reaches the terminal.
std::string shown(std::u16string_view text)
{
    std::u16string safe;
    escapeControls(safe, text);
    return toHostBytes(safe);
}

// The exit statuses of diff, as diff(1) has them.
enum DiffStatus : int {
    diffSame = 0,     // the import would change nothing
    diffChanges = 1,  // it would change something; the changes were printed
    diffTrouble = 2,  // a file could not be read or is refused; the reason was printed
};

int usageError(std::string_view reason);

// A fault of the command line that only running it finds (exit status 2):
// with `withUsage`, shown as a wrong command line with the usage.
Outcome usage(std::u16string reason, bool withUsage = false)
{
    Fault fault(FaultKind::usage);
    fault.code = withUsage ? 1 : 0;
    fault.detail = std::move(reason);
    return Outcome::failed(std::move(fault));
}

// Shows the outcome's fault on standard error: 0 when done, otherwise 1, or
// 2 for a fault of the command line.
int statusOf(const Outcome& outcome)
{
    if (outcome)
        return exitSuccess;
    const Fault& fault = *outcome.fault();
    if (fault.kind == FaultKind::usage && fault.code == 1)
        return usageError(toHostBytes(fault.detail));
    show(outcome);
    return fault.kind == FaultKind::usage ? exitUsage : exitMessage;
}

// Prints each line of a report as it comes; remembers whether a write failed.
class PrintedLines final : public DiffLines {
public:
    explicit PrintedLines(std::FILE* stream) : stream_(stream) {}
    void line(std::u16string_view text) override
    {
        std::string bytes = toUtf8(text);
        bytes += '\n';
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size())
            failed_ = true;
    }
    void storeNotCompared(const Outcome& why) override
    {
        line(u"The store file is not compared: " + describe(why));
    }
    // Flushes the stream; true when everything arrived.
    bool finish() { return std::fflush(stream_) == 0 && !failed_ && !std::ferror(stream_); }

private:
    std::FILE* stream_;
    bool failed_ = false;
};

void printSummary(DiffLines& out, const DiffResult& result)
{
    out.line(result.summaryLine());
    if (std::u16string warning = result.warningLine(); !warning.empty())
        out.line(warning);
    for (const std::u16string& loss : result.lossLines())
        out.line(loss);
}

// ---- the input side: opened once, its format told, its options checked

// The input of import, check and diff: a file opened once, or standard input.
struct Input {
    ExchangeInput input;
    StandardInput standard;
    const Format* format = nullptr;

    Outcome open(const std::u16string& path)
    {
        if (path == standardStream) {
            input.take(standard, std::u16string(standardInputName));
            return {};
        }
        return input.open(path);
    }
};

// The input's format: --format; else the format its name's end names, when
// that is not text; else what its first bytes are (XML is GPX, never text).
const Format& inputFormat(const Options& options, const std::u16string& path, ExchangeInput& input)
{
    if (options.format)
        return *options.format;
    return formatOfInput(path, input.head());
}

// Options that do not apply to the format of `name`.
Outcome formatOptions(const Options& options, const Format& format, std::u16string_view name)
{
    if (options.order && !format.takesOrder)
        return usage(u"--order applies to GPX only; " + std::u16string(name) + u" is a " +
                         fromUtf8(format.name) + u" file",
                     true);
    if (!format.takesNumbers && (options.style || options.encoding || options.readEncoding))
        return usage(std::u16string(options.style ? u"--numbers" : u"--encoding") +
                         u" applies to text files only; " + std::u16string(name) + u" is a " +
                         fromUtf8(format.name) + u" file",
                     true);
    return {};
}

// Degrees with six decimals.
std::u16string sixDecimals(double degrees)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 6);
    return std::u16string(buffer, result.ptr);
}

std::u16string quoted(std::u16string_view text)
{
    std::u16string result = u"\"";
    result += text;
    result += u'"';
    return result;
}

// The command line lacks --order: says so, with what each order would mean
// when there is an example.
Outcome askForOrder(const std::u16string& example)
{
    return usage(u"Say which coordinate is the latitude: " +
                 (example.empty() ? std::u16string(u"--order lat-lon or --order lon-lat.") : example));
}

// Stops at the first point: what reading up to it takes.
class FirstPoint final : public RecordSink {
public:
    Outcome put(const DestinationRecordView& record) override
    {
        if (record.isTourHeader())
            return {};
        return Outcome::failed(Fault(FaultKind::internal));  // enough read
    }
};

// The read request of an input, its order given or asked for: an input
// whose format takes an order is read up to its first point without one,
// to show what each order would make of it.
Outcome readRequest(const Options& options, Input& in, StoreKind kind, ReadRequest& request,
                    const std::function<std::optional<CoordinateOrder>()>& dataOrder)
{
    request.kind = kind;
    request.fileName = in.input.name();
    request.encoding = options.readEncoding;
    if (!in.format->takesOrder)
        return {};
    if (options.order) {
        request.order = *options.order;
        return {};
    }
    if (std::optional<CoordinateOrder> order = dataOrder ? dataOrder() : std::nullopt) {
        request.order = *order;
        return {};
    }
    FirstPoint first;
    ReadInfo info;
    Outcome read = in.format->read(in.input.source(), request, first, &info);
    if (info.places.firstName) {  // KML, KMZ, GeoJSON
        info.gpx.firstName = info.places.firstName;
        info.gpx.firstLatitude = info.places.firstLatitude;
        info.gpx.firstLongitude = info.places.firstLongitude;
    }
    if (!read && !info.gpx.firstName)
        return read;
    if (!info.gpx.firstName)
        return {};  // no point: no order to choose (the input holds no records)
    std::u16string example;
    if (info.gpx.firstName) {
        std::u16string lat = sixDecimals(info.gpx.firstLatitude);
        std::u16string lon = sixDecimals(info.gpx.firstLongitude);
        example = u"--order lat-lon stores " + quoted(*info.gpx.firstName) + u" as coordinate1 " +
                  lat + u", coordinate2 " + lon + u"; --order lon-lat as coordinate1 " + lon +
                  u", coordinate2 " + lat + u".";
    }
    return askForOrder(example);
}

// Opens the input, tells its format and checks the options against it.
// Without --order, `dataOrder` may tell the order of a format that takes one.
Outcome prepareInput(const Options& options, const std::u16string& path, StoreKind kind, Input& in,
                     ReadRequest& request,
                     const std::function<std::optional<CoordinateOrder>()>& dataOrder = {})
{
    if (Outcome opened = in.open(path); !opened)
        return opened;
    if (in.input.isStoreFile()) {
        Fault fault(FaultKind::storeAsInput);
        fault.file = in.input.name();
        return Outcome::failed(std::move(fault));
    }
    in.format = &inputFormat(options, path, in.input);
    if (Outcome fits = formatOptions(options, *in.format, in.input.name()); !fits)
        return fits;
    return readRequest(options, in, kind, request, dataOrder);
}

// What the lines of a text gave besides their records (unnamed tours, empty
// coordinates), one line each on standard error.
void printNotes(const LineNotes& notes)
{
    for (const std::u16string& line : noteLines(notes))
        print(stderr, shown(line) + "\n");
}

Refusals refusalsOf(const Options& options)
{
    Refusals refusals;
    refusals.notAStore = !options.force;
    refusals.noRecords = !options.allowEmpty;
    return refusals;
}

// ---- the commands

// ---- the merge (convert/Merge.h)

MergeRules mergeRules(const Options& options)
{
    MergeRules rules;
    if (options.within)
        rules.withinMetres = *options.within;
    rules.order = options.order;
    return rules;
}

std::optional<CoordinateOrder> orderOfStoreFile(const std::u16string& path)
{
    RecordList store;
    bool tourBook = false;
    if (!readStoreFile(path, store, tourBook))
        return std::nullopt;  // the merge tells what it meets
    return onlyOrderOf(store);
}

// The report of a merge, or with `summaryOnly` its summary alone; false
// when it did not arrive.
bool printMerge(std::FILE* stream, const MergePlan& plan, const RecordList& source, bool summaryOnly)
{
    PrintedLines out(stream);
    if (summaryOnly)
        out.line(plan.summaryLine());
    else
        reportMerge(plan, source, out);
    return out.finish();
}

// import --merge: the report on standard output once the store file is
// replaced, or with --diff on standard error before.
Outcome runImportMerge(const Options& options)
{
    const StoreKind kind = dataSetInfo(*options.dataSet).kind;
    Input in;
    ReadRequest request;
    if (Outcome ready = prepareInput(options, options.paths[0], kind, in, request,
                                     [&] { return orderOfStoreFile(options.paths[1]); });
        !ready)
        return ready;
    RecordList source;
    MergePlan plan;
    PrintedLines first(stderr);
    Outcome merged = importInputWithMerge(in.input, *in.format, request, options.paths[1],
                                          mergeRules(options), source, plan,
                                          options.diff ? &first : nullptr);
    first.finish();
    in.input.close();
    if (merged && !options.diff && !printMerge(stdout, plan, source, false))
        raiseStreamFailure(errno, u"standard output");
    return merged;
}

// diff --merge: what import --merge would add; 0 nothing, 1 something, 2 trouble.
int runDiffMerge(const Options& options)
{
    RecordList store;
    bool tourBook = false;
    bool missing = false;
    if (Outcome read = readStoreFile(options.paths[0], store, tourBook, &missing); !read && !missing) {
        show(read);
        return diffTrouble;
    }
    StoreKind kind = tourBook ? StoreKind::tourBookRecords : StoreKind::destinationBodies;
    Input in;
    ReadRequest request;
    RecordList source;
    Outcome read = prepareInput(options, options.paths[1], kind, in, request,
                                [&] { return onlyOrderOf(store); });
    if (read)
        read = readInputRecords(in.input, *in.format, request, !store.empty(), kind, source,
                                Refusals{});
    in.input.close();
    if (!read) {
        statusOf(read);  // a wrong command line or trouble: 2 either way
        return diffTrouble;
    }
    const MergePlan plan = planMerge(store, source, kind, mergeRules(options));
    if (!printMerge(stdout, plan, source, options.quiet)) {
        showMessage(u"The report could not be written to standard output.");
        return diffTrouble;
    }
    return plan.addsSomething() ? diffChanges : diffSame;
}

std::string counted(std::size_t count, std::string_view one, std::string_view many);

// The warning about GeoJSON points at [0, 0] that were left out.
void warnUnplaced(const PlaceSummary& places)
{
    if (places.unplaced == 0)
        return;
    std::u16string names;
    for (const std::u16string& name : places.unplacedNames)
        names += (names.empty() ? u"" : u", ") + quoted(name);
    if (places.unplaced > places.unplacedNames.size())
        names += u", ...";
    const char16_t* them = places.unplaced == 1 ? u"it" : u"them";
    showMessage(u"Warning: " + fromUtf8(counted(places.unplaced, "place", "places")) +
                u" at [0, 0] with an address left out, as the service that exported " + them +
                u" did not place " + them + u": " + names + u".");
}

Outcome runImport(const Options& options)
{
    if (options.merge)
        return runImportMerge(options);
    const StoreKind kind = dataSetInfo(*options.dataSet).kind;
    Input in;
    ReadRequest request;
    if (Outcome ready = prepareInput(options, options.paths[0], kind, in, request); !ready)
        return ready;
    LineNotes notes;
    request.notes = &notes;
    Outcome imported;
    if (options.diff) {
        PrintedLines out(stderr);
        imported = importInputWithDiff(in.input, *in.format, request, options.paths[1],
                                       refusalsOf(options), out);
        out.finish();
    } else {
        ReadInfo info;
        imported = importInput(in.input, *in.format, request, options.paths[1], refusalsOf(options),
                               nullptr, &info);
        if (imported)
            warnUnplaced(info.places);
    }
    in.input.close();
    if (imported)
        printNotes(notes);
    return imported;
}

std::string counted(std::size_t count, std::string_view one, std::string_view many)
{
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string_view encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::latin1:
        return "ISO 8859-1";
    case TextEncoding::utf8:
        return "UTF-8";
    case TextEncoding::utf8WithMark:
        return "UTF-8 with byte-order mark";
    case TextEncoding::utf16le:
        return "UTF-16 little-endian";
    case TextEncoding::utf16be:
        return "UTF-16 big-endian";
    case TextEncoding::utf16leUnmarked:
        return "UTF-16 little-endian without byte-order mark";
    case TextEncoding::utf16beUnmarked:
        return "UTF-16 big-endian without byte-order mark";
    case TextEncoding::macRoman:
        return "Mac Roman";
    }
    return "?";
}

// How a text was read: "read as UTF-8, separated by semicolons".
std::string textReading(const TextLayout& layout)
{
    std::string line = "read as ";
    line += encodingName(layout.encoding);
    line += ", separated by ";
    switch (layout.separator) {
    case u'\t':
        line += layout.cellLines ? "tabs, each line in one spreadsheet cell" : "tabs";
        break;
    case u';':
        line += "semicolons";
        break;
    case u',':
        line += "commas";
        break;
    default:
        line += '"' + toUtf8(std::u16string(1, layout.separator)) + '"';
    }
    return line;
}

// How a GPX file was read: "read as GPX 1.1, coordinate1 the latitude".
std::string gpxReading(const GpxSummary& summary, CoordinateOrder order)
{
    std::string line = summary.version == 11 ? "read as GPX 1.1" : "read as GPX 1.0";
    line += order == CoordinateOrder::latLon ? ", coordinate1 the latitude"
                                             : ", coordinate1 the longitude";
    if (summary.tracks)
        line += "; " + counted(summary.tracks, "track", "tracks") + " skipped";
    return line;
}

// How a KML, KMZ or GeoJSON file was read: "read as KML 2.2, coordinate1
// the latitude; 1 placemark without a point skipped".
std::string placesReading(const Format& format, const PlaceSummary& places, CoordinateOrder order)
{
    const bool geojson = format.name == "geojson";
    std::string line = "read as ";
    line += geojson ? "GeoJSON" : format.name == "kmz" ? "KMZ" : "KML 2.2";
    line += order == CoordinateOrder::latLon ? ", coordinate1 the latitude"
                                             : ", coordinate1 the longitude";
    if (places.skipped)
        line += "; " + counted(places.skipped, geojson ? "feature" : "placemark",
                               geojson ? "features" : "placemarks") + " without a point skipped";
    if (places.unplaced)
        line += "; " + counted(places.unplaced, "place", "places") +
                " at [0, 0] with an address skipped";
    return line;
}

// Reads the input as the import would and says what it holds.
Outcome runCheck(const Options& options)
{
    const StoreKind kind = dataSetInfo(*options.dataSet).kind;
    Input in;
    ReadRequest request;
    if (Outcome ready = prepareInput(options, options.paths[0], kind, in, request); !ready)
        return ready;
    RecordCounter counter;
    RecordCount count;
    ReadInfo info;
    LineNotes notes;
    request.notes = &notes;
    Outcome read = readInput(in.input, *in.format, request, counter, refusalsOf(options), &count, &info);
    in.input.close();
    if (!read)
        return read;
    printNotes(notes);
    std::string line = kind == StoreKind::tourBookRecords
                           ? counted(count.tourHeaders, "tour", "tours") + ", " +
                                 counted(count.stops(), "stop", "stops")
                           : counted(count.records, "record", "records");
    line += "; ";
    if (in.format == &gpxFormat())
        line += gpxReading(info.gpx, request.order);
    else if (in.format->takesOrder)
        line += placesReading(*in.format, info.places, request.order);
    else
        line += textReading(info.layout);
    line += '\n';
    printOut(line);
    warnUnplaced(info.places);
    return read;
}

// The store file and the input, compared: 0 no change, 1 changes, 2 trouble.
int runDiff(const Options& options)
{
    if (options.merge)
        return runDiffMerge(options);
    RecordList store;
    bool tourBook = false;
    if (Outcome read = readStoreFile(options.paths[0], store, tourBook); !read) {
        show(read);
        return diffTrouble;
    }
    StoreKind kind = tourBook ? StoreKind::tourBookRecords : StoreKind::destinationBodies;
    Input in;
    ReadRequest request;
    RecordList text;
    Outcome read = prepareInput(options, options.paths[1], kind, in, request);
    if (read)
        read = readInputRecords(in.input, *in.format, request, !store.empty(), kind, text,
                                refusalsOf(options));
    in.input.close();
    if (!read) {
        statusOf(read);  // a wrong command line or trouble: 2 either way
        return diffTrouble;
    }
    PrintedLines out(stdout);
    DiffResult result = compareRecords(store, text, kind, options.quiet ? nullptr : &out);
    printSummary(out, result);
    if (!out.finish()) {
        showMessage(u"The report could not be written to standard output.");
        return diffTrouble;
    }
    return result.hasChanges() ? diffChanges : diffSame;
}

// A store without records is not exported onto a target that holds some,
// unless --allow-empty: the loss the import refuses likewise. The target
// holds records unless it reads (as `format`) as holding none; one that
// cannot be looked into (new, a pipe, a device) holds none.
Outcome checkNothingLost(const Options& options, const Format& format, ExchangeInput* target,
                         bool storeHasRecords)
{
    if (storeHasRecords || options.allowEmpty || !target || target->head().empty())
        return {};
    RecordCounter counter;
    RecordCount count;
    ReadRequest request;
    request.fileName = target->name();
    Outcome read = readInput(*target, format, request, counter, Refusals{}, &count);
    if (read && count.records == 0)
        return {};
    Fault fault(FaultKind::emptyExport);
    fault.file = options.paths[0];
    fault.detail = target->name();
    return Outcome::failed(std::move(fault));
}

std::u16string_view orderName(CoordinateOrder order)
{
    return order == CoordinateOrder::latLon ? u"lat-lon" : u"lon-lat";
}

// Degrees with six decimals and the hemisphere: "48.137154 N".
std::u16string hemisphere(double degrees, char16_t positive, char16_t negative)
{
    std::u16string text = sixDecimals(std::fabs(degrees)) + u' ';
    text += degrees < 0 && text.find_first_not_of(u"0. ") != std::u16string::npos ? negative
                                                                                   : positive;
    return text;
}

std::u16string place(double latitude, double longitude)
{
    return hemisphere(latitude, u'N', u'S') + u", " + hemisphere(longitude, u'E', u'W');
}

std::u16string recordLabel(const SurveyedRecord& record)
{
    return u"record " + decimal(static_cast<long long>(record.number)) + u" (" +
           quoted(record.name) + u") at " + fromUtf8(gpx::formatShowingWhy(record.coordinate1)) +
           u", " + fromUtf8(gpx::formatShowingWhy(record.coordinate2));
}

// The order of a GPX export, from --order and what the store's data allows.
Outcome chooseOrder(const Options& options, const StoreSurvey& survey, CoordinateOrder& order)
{
    const bool latLon = survey.fits(CoordinateOrder::latLon);
    const bool lonLat = survey.fits(CoordinateOrder::lonLat);
    if (!latLon && !lonLat) {
        const SurveyedRecord& a = *survey.firstUnfit[0];
        const SurveyedRecord& b = *survey.firstUnfit[1];
        std::u16string text =
            a.number == b.number
                ? u"The coordinates of " + recordLabel(a) +
                      u" are no latitude and longitude in either order"
                : u"The data fits neither order: --order lat-lon does not fit " + recordLabel(a) +
                      u", --order lon-lat not " + recordLabel(b);
        return Outcome::stopped(text + u"; nothing was written.");
    }
    if (latLon && lonLat) {
        if (!options.order) {
            std::u16string example;
            if (const auto& first = survey.firstPoint) {
                double c1 = gpx::gpxDegrees(first->coordinate1);
                double c2 = gpx::gpxDegrees(first->coordinate2);
                example = u"--order lat-lon puts " + quoted(first->name) + u" at " +
                          place(c1, c2) + u"; --order lon-lat puts it at " + place(c2, c1) + u".";
            }
            return askForOrder(example);
        }
        order = *options.order;
        return {};
    }
    order = latLon ? CoordinateOrder::latLon : CoordinateOrder::lonLat;
    if (options.order && *options.order != order)
        return usage(u"--order " + std::u16string(orderName(*options.order)) +
                     u" does not fit the data: " +
                     recordLabel(*survey.firstUnfit[static_cast<int>(*options.order)]) +
                     u" is no place then; the data fits --order " + std::u16string(orderName(order)) +
                     u" only.");
    return {};
}

// A line on standard error for the texts that the export wrote otherwise
// than they are.
void tellChanges(const TextChanges::Kind& kind, std::u16string_view what)
{
    if (kind.texts == 0)
        return;
    showMessage(decimal(static_cast<long long>(kind.texts)) +
                (kind.texts == 1 ? u" text had " : u" texts had ") + std::u16string(what) +
                u"; the first in record " + decimal(static_cast<long long>(kind.firstRecord)) +
                u" (\"" + kind.firstName + u"\").");
}

Outcome runExport(const Options& options)
{
    const std::u16string& target = options.paths[1];
    const Format* format = options.format ? options.format : formatOfPath(target);
    if (!format)
        format = &textFormat();
    if (Outcome fits = formatOptions(options, *format, target); !fits)
        return fits;
    const bool toStandardOutput = target == standardStream;
    StandardOutput standardOutput;
    // The target is opened once, by the export: a store file there is
    // refused before the store file is opened, and the loss of its records
    // once the store is known.
    auto nothingLost = [&](ExchangeInput* held, bool storeHasRecords) {
        return checkNothingLost(options, *format, held, storeHasRecords);
    };
    if (format->takesOrder) {
        // Export has no --set: the store reader knows tour headers wherever
        // they stand, so a tour book gives routes and an address book,
        // which has no tours, waypoints.
        auto choose = [&](const StoreSurvey& survey, CoordinateOrder& order) {
            return chooseOrder(options, survey, order);
        };
        return exportStoreToGpx(options.paths[0], target, toStandardOutput ? &standardOutput : nullptr,
                                StoreKind::tourBookRecords, choose, creator,
                                format == &gpxFormat() ? nullptr : format, nothingLost);
    }
    const ExportEncoding encoding = options.encoding.value_or(ExportEncoding::automatic);
    TextChanges changes;
    Outcome done =
        toStandardOutput
            ? exportStoreToSink(options.paths[0], standardOutput, options.decimalStyle(), encoding,
                                &changes)
            : exportStoreFile(options.paths[0], target, options.decimalStyle(), encoding, nullptr,
                              nothingLost, &changes);
    tellChanges(changes.blanked, u"a tab, a line end or U+0000, written as a blank");
    tellChanges(changes.replaced, encoding == ExportEncoding::latin1
                                      ? u"characters beyond ISO 8859-1, written as ?"
                                      : u"a lone surrogate, written as U+FFFD");
    return done;
}

// ---- the command line

enum CommandBit : unsigned { exportBit = 1, importBit = 2, checkBit = 4, diffBit = 8 };

struct Command {
    std::string_view name;
    unsigned bit;
    std::string_view synopsis;  // after "qzconv "
    std::string_view gpxSynopsis;  // its GPX form; empty for none
    bool takesDataSet;          // --set is required (and allowed only then)
    std::size_t operands;       // how many files it takes
    int storeOperand;           // the store file's index among them; -1: none
    int (*run)(const Options&);
};

template <Outcome (*command)(const Options&)>
int withStatus(const Options& options)
{
    return statusOf(command(options));
}

// To add a command: its line here, its text in helpText and the manual page
// (doc/qzconv.1), and its bit at the options in `optionTable` it takes.
constexpr Command commands[] = {
    {"export", exportBit,
     "export [--numbers point|comma] [--encoding auto|latin1|utf-8] STORE_FILE TEXT_FILE",
     "export --format gpx|kml|kmz|geojson --order lat-lon|lon-lat STORE_FILE MAP_FILE", false, 2, 0,
     withStatus<runExport>},
    {"import", importBit,
     "import --set addressbook|lastdestinations|tourbook [--numbers point|comma] [--encoding SET] "
     "[--force] [--allow-empty] TEXT_FILE STORE_FILE",
     "import --set addressbook|lastdestinations|tourbook --format gpx|kml|kmz|geojson "
     "--order lat-lon|lon-lat MAP_FILE STORE_FILE",
     true, 2, 1, withStatus<runImport>},
    {"check", checkBit,
     "check --set addressbook|lastdestinations|tourbook [--numbers point|comma] [--encoding SET] "
     "[--allow-empty] TEXT_FILE",
     "check --set addressbook|lastdestinations|tourbook --format gpx|kml|kmz|geojson "
     "--order lat-lon|lon-lat MAP_FILE",
     true, 1, -1, withStatus<runCheck>},
    {"diff", diffBit, "diff [--numbers point|comma] [--encoding SET] [--quiet] STORE_FILE TEXT_FILE",
     "diff --format gpx --order lat-lon|lon-lat [--quiet] STORE_FILE GPX_FILE", false, 2, 0,
     runDiff},
};

// An option's value read into the options; the reason when it is wrong.
using OptionSetter = std::optional<std::string> (*)(Options&, std::string_view value);

struct OptionSpec {
    std::string_view name;
    unsigned commands;  // the bits of the commands that take it
    bool flag;          // takes no value
    OptionSetter set;
};

template <typename T, std::size_t N>
std::optional<T> named(const std::pair<std::string_view, T> (&names)[N], std::string_view value)
{
    for (const auto& [name, what] : names)
        if (name == value)
            return what;
    return std::nullopt;
}

constexpr std::pair<std::string_view, DecimalStyle> styleNames[] = {
    {"point", DecimalStyle::point}, {"comma", DecimalStyle::comma}};
constexpr std::pair<std::string_view, ExportEncoding> encodingNames[] = {
    {"auto", ExportEncoding::automatic}, {"latin1", ExportEncoding::latin1}, {"utf-8", ExportEncoding::utf8}};
// What import, check and diff read: latin1 and windows-1252 are the same
// reading (ISO 8859-1 with 80 to 9F as Windows-1252 has them).
constexpr std::pair<std::string_view, TextEncoding> readEncodingNames[] = {
    {"utf-8", TextEncoding::utf8},     {"utf-16le", TextEncoding::utf16le},
    {"utf-16be", TextEncoding::utf16be}, {"latin1", TextEncoding::latin1},
    {"windows-1252", TextEncoding::latin1}, {"macroman", TextEncoding::macRoman}};
constexpr std::pair<std::string_view, DataSet> dataSetNames[] = {
    {"addressbook", DataSet::AddressBook},
    {"lastdestinations", DataSet::LastDestinations},
    {"tourbook", DataSet::TourBook}};
constexpr std::pair<std::string_view, CoordinateOrder> orderNames[] = {
    {"lat-lon", CoordinateOrder::latLon}, {"lon-lat", CoordinateOrder::lonLat}};

// "--NAME takes A, B or C, not 'VALUE'".
template <typename T, std::size_t N>
std::optional<std::string> choose(std::optional<T>& member, std::string_view option,
                                  const std::pair<std::string_view, T> (&names)[N],
                                  std::string_view value)
{
    member = named(names, value);
    if (member)
        return std::nullopt;
    std::string reason = std::string(option) + " takes ";
    for (std::size_t i = 0; i < N; ++i)
        reason += std::string(names[i].first) + (i + 2 < N ? ", " : i + 2 == N ? " or " : "");
    return reason + ", not '" + std::string(value) + "'";
}

std::string formatChoices()
{
    std::string names;
    for (std::size_t i = 0; i < formats().size(); ++i)
        names += std::string(formats()[i].name) +
                 (i + 2 < formats().size() ? ", " : i + 2 == formats().size() ? " or " : "");
    return names;
}

constexpr unsigned allCommands = exportBit | importBit | checkBit | diffBit;

const OptionSpec optionTable[] = {
    {"--numbers", allCommands, false,
     [](Options& o, std::string_view v) { return choose(o.style, "--numbers", styleNames, v); }},
    {"--encoding", allCommands, false,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.encodingValue = std::string(v);  // see readEncodingOption
         return std::nullopt;
     }},
    {"--set", importBit | checkBit, false,
     [](Options& o, std::string_view v) { return choose(o.dataSet, "--set", dataSetNames, v); }},
    {"--order", allCommands, false,
     [](Options& o, std::string_view v) { return choose(o.order, "--order", orderNames, v); }},
    {"--format", allCommands, false,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.format = formatNamed(v);
         if (o.format)
             return std::nullopt;
         return "--format takes " + formatChoices() + ", not '" + std::string(v) + "'";
     }},
    {"--force", importBit, true,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.force = true;
         return std::nullopt;
     }},
    {"--allow-empty", allCommands, true,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.allowEmpty = true;
         return std::nullopt;
     }},
    {"--quiet", diffBit, true,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.quiet = true;
         return std::nullopt;
     }},
    {"--diff", importBit, true,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.diff = true;
         return std::nullopt;
     }},
    {"--merge", importBit | diffBit, true,
     [](Options& o, std::string_view) -> std::optional<std::string> {
         o.merge = true;
         return std::nullopt;
     }},
    {"--within", importBit | diffBit, false,
     [](Options& o, std::string_view v) -> std::optional<std::string> {
         o.within = metresNamed(v);
         if (o.within)
             return std::nullopt;
         return "--within takes a distance in metres, not '" + std::string(v) + "'";
     }},
};

constexpr std::string_view helpText =
    "Copies a data set of the QZ7100 navigation device between its store file and a\n"
    "tab-separated text file, in either direction, as the device's converter does.\n"
    "\n"
    "Commands:\n"
    "  export   Reads the store file and writes the text file anew: one line per\n"
    "           record. A text file that exists already is only replaced once the\n"
    "           store file has been opened and its head read.\n"
    "  import   Reads the text file and writes the store file anew from its lines.\n"
    "           The store file is replaced only once the whole text has been read.\n"
    "           It refuses a text file that is a store file, a STORE_FILE that is\n"
    "           not one (and not empty), and a text without records.\n"
    "           It reads UTF-8, UTF-16 (with a byte-order mark, or told by its NUL\n"
    "           bytes), or else ISO 8859-1, unless --encoding names the set, and\n"
    "           coordinates with a point or a comma, whatever --numbers says.\n"
    "  check    Reads the text file as import would and writes nothing; prints how\n"
    "           many records it holds (a tour book: tours and stops) and the\n"
    "           character set it was read in, or the message import would show.\n"
    "  diff     Reads the store file as export would and the text file as import\n"
    "           would, and prints what an import of the text would change: one\n"
    "           line per change, a summary, and a warning when texts look changed\n"
    "           by a spreadsheet. Exit status 0: no change, 1: changes, 2: trouble.\n"
    "\n"
    "Options:\n"
    "  --numbers point|comma\n"
    "           The decimal separator of the coordinates in the text file: point\n"
    "           (\"0.0\") or comma (\"0,0\"). The default is comma.\n"
    "  --set addressbook|lastdestinations|tourbook\n"
    "           The data set that the store file holds (import and check).\n"
    "  --quiet  diff prints only the summary (and the warning).\n"
    "  --diff   import prints what it changes, as diff does, on standard error\n"
    "           before it replaces the store file.\n"
    "  --encoding auto|latin1|utf-8\n"
    "           The character set that export writes. auto (the default): ISO\n"
    "           8859-1, or UTF-8 with a byte-order mark when a text has a character\n"
    "           beyond it; latin1: always one byte per character, a ? for each\n"
    "           character that does not fit; utf-8: always UTF-8 with a byte-order\n"
    "           mark. A line on standard error tells how many texts were written\n"
    "           otherwise (a ?, or a blank for a tab, line end or U+0000).\n"
    "  --encoding SET\n"
    "           The character set that import, check and diff read the text file\n"
    "           in, for a file whose set cannot be told from its bytes: utf-8,\n"
    "           utf-16le, utf-16be, latin1 or windows-1252 (the same: ISO 8859-1\n"
    "           with 80 to 9F as Windows-1252 has them), or macroman (Mac Roman,\n"
    "           what Excel for Mac saves as \"Comma Separated Values\").\n"
    "  --force  Import: replace a STORE_FILE that is not a store file.\n"
    "  --allow-empty\n"
    "           Import: a text without records empties the store file.\n"
#ifdef _WIN32
    "  --help, /?\n"
    "           Shows this text.\n"
#else
    "  --help   Shows this text.\n"
#endif
    "  --version\n"
    "           Shows the program's name and version.\n"
    "\n"
    "Each option may be given once, as \"--name VALUE\" or \"--name=VALUE\"; after\n"
    "\"--\" every argument is a file.\n"
    "\n"
#ifdef _WIN32
    "Files: the paths are used as given, relative to the current folder or whole\n"
    "(\"D:\\Navi backup\\Favorites.dat\", in quotes when they hold a blank). A\n"
    "TEXT_FILE of \"-\" is standard input (import) or standard output (export);\n"
    "write \".\\-\" for a file of that name. Every file is read once: a pipe or\n"
    "\"-\" is kept in memory while it is read.\n"
#else
    "Files: the paths are used as given, byte for byte, also names that are not\n"
    "UTF-8. A TEXT_FILE of \"-\" is standard input (import) or standard output\n"
    "(export); write \"./-\" for a file of that name. Every file is read once:\n"
    "a pipe, \"-\" or a FIFO is kept in memory while it is read.\n"
#endif
    "\n"
    "Every problem is printed on standard error, one line each. Exit status: 0 when\n"
    "no problem was reported, 1 when one was, 2 when the command line was wrong.\n"
    "See " QZ_MANUAL " for the text file format and every message.\n";

// "/?", the help of Windows' own commands, on Windows.
bool isWindowsHelp(std::string_view argument)
{
#ifdef _WIN32
    return argument == "/?";
#else
    (void)argument;
    return false;
#endif
}

constexpr std::string_view gpxHelpText =
    "\n"
    "GPX, KML, KMZ and GeoJSON:\n"
    "  --format text|gpx|kml|kmz|geojson\n"
    "           The other file is a tab-separated text file (text), GPX 1.1 (gpx),\n"
    "           KML 2.2 (kml), zipped KML (kmz) or a GeoJSON FeatureCollection\n"
    "           (geojson). Without it, a file name ending in .gpx, .kml, .kmz,\n"
    "           .geojson or .json chooses its format, and an input that begins\n"
    "           (after a byte-order mark and blanks) with <?xml, <!-- or <gpx is\n"
    "           read as GPX (KML when <kml follows), PK as KMZ, { as GeoJSON;\n"
    "           anything else is text.\n"
    "  --order lat-lon|lon-lat\n"
    "           Which of the store's coordinates is the latitude: the first\n"
    "           (lat-lon) or the second (lon-lat). These commands need it, unless\n"
    "           a coordinate beyond 90 degrees in the store decides it; without it\n"
    "           they show what each choice would mean for the first destination.\n"
    "           Destinations become <wpt>s, tours <rte>s with a <rtept> per stop;\n"
    "           every text goes into this program's own extension, so that the\n"
    "           GPX imports back to the same texts. GPX of other programs (1.1 or\n"
    "           1.0) gives destinations with their names; tracks are skipped.\n"
    "           KML: a Placemark per destination (name, address, every text in\n"
    "           ExtendedData), a Folder per tour; of other programs' KML every\n"
    "           Placemark with a Point, its address in component1, each Folder\n"
    "           with points a tour. KMZ: the zip around doc.kml. GeoJSON: a Point\n"
    "           feature per destination, every text in its properties, a tour\n"
    "           book's stops with \"tour\" and \"stop\"; of other programs' files\n"
    "           every Point feature, named by name, title or location.name; a\n"
    "           point at [0, 0] with an address is left out with a warning.\n"
    "           Lines, polygons and tracks are skipped (check counts them).\n"
    "           --order is a wrong command line with a text file, --numbers and\n"
    "           --encoding with the other formats.\n";

std::string synopsis()
{
    std::string text = "Usage:\n";
    for (const Command& command : commands)
        text += "  qzconv " + std::string(command.synopsis) + "\n";
    for (const Command& command : commands)
        if (!command.gpxSynopsis.empty())
            text += "  qzconv " + std::string(command.gpxSynopsis) + "\n";
    for (std::string_view line : mergeSynopsis)
        text += "  qzconv " + std::string(line) + "\n";
    text += "  qzconv --help\n";
    text += "  qzconv --version\n";
    return text;
}

// A wrong command line: the reason (the arguments in it shown as in
// messages), then the usage.
int usageError(std::string_view reason)
{
    print(stderr, "qzconv: " + shown(fromHostBytes(reason)) + "\n" + synopsis() +
                      "Try 'qzconv --help' for more information.\n");
    return exitUsage;
}

// Prints what --help or --version shows; status 1 when it did not arrive.
int printed(std::string_view text)
{
    if (print(stdout, text))
        return exitSuccess;
    try {
        raiseStreamFailure(errno, u"standard output");
    } catch (...) {
        reportFailure();
    }
    return exitMessage;
}

int version()
{
    return printed("qzconv (QZ7100Convert) " QZ_VERSION "\n");
}

int help()
{
    return printed(synopsis() + "\n" + std::string(helpText) + std::string(gpxHelpText) +
                   std::string(mergeHelpText));
}

// Prints every message as one line on standard error, for as long as it
// lives.
class ErrorStreamPresenter final : public MessagePresenter {
public:
    // A failure of the system while a store file is written is told with
    // its cause (the dialog keeps the device's words).
    ErrorStreamPresenter()
        : previous_(installMessagePresenter(this)), wording_(installFaultWording(&describeWithCause))
    {
    }
    ~ErrorStreamPresenter() override
    {
        installFaultWording(wording_);
        installMessagePresenter(previous_);
    }
    ErrorStreamPresenter(const ErrorStreamPresenter&) = delete;
    ErrorStreamPresenter& operator=(const ErrorStreamPresenter&) = delete;

    void present(std::u16string_view text, MessageKind) override
    {
        print(stderr, shown(text) + "\n");
    }
    bool oneLine() const override { return true; }

private:
    MessagePresenter* previous_;
    FaultWording wording_;
};

const Command* findCommand(std::string_view name)
{
    for (const Command& command : commands)
        if (command.name == name)
            return &command;
    return nullptr;
}

const OptionSpec* findOption(std::string_view name)
{
    for (const OptionSpec& option : optionTable)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Reads the options and operands after the command into `options`: the
// reason when the command line is wrong.
std::optional<std::string> parse(const Command& command, std::span<const std::string> rest,
                                 Options& options)
{
    bool onlyPaths = false;
    std::vector<const OptionSpec*> given;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string_view argument = rest[i];
        if (onlyPaths || argument.size() < 2 || argument[0] != '-') {
            options.paths.push_back(fromHostBytes(argument));
            continue;
        }
        if (argument == "--") {
            onlyPaths = true;
            continue;
        }
        // --name VALUE or --name=VALUE
        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        const OptionSpec* option = findOption(name);
        if (!option)
            return "unknown option '" + std::string(name) + "'";
        if (!(option->commands & command.bit))
            return std::string(name) + " is not an option of " + std::string(command.name);
        if (std::find(given.begin(), given.end(), option) != given.end())
            return "option '" + std::string(name) + "' is given more than once";
        given.push_back(option);
        if (option->flag && value)
            return std::string(name) + " takes no value";
        if (!option->flag && !value) {
            if (i + 1 == rest.size())
                return "option '" + std::string(name) + "' needs a value";
            value = rest[++i];
        }
        if (auto wrong = option->set(options, value.value_or("")))
            return wrong;
    }
    if (options.within && !options.merge)
        return "--within goes with --merge";
    if (options.encodingValue) {
        // export names what it writes, the others what they read.
        auto wrong = command.bit == exportBit
                         ? choose(options.encoding, "--encoding", encodingNames, *options.encodingValue)
                         : choose(options.readEncoding, "--encoding", readEncodingNames,
                                  *options.encodingValue);
        if (wrong)
            return wrong;
    }
    if (command.takesDataSet && !options.dataSet)
        return std::string(command.name) + " needs --set";
    if (options.paths.size() != command.operands)
        return std::string(command.name) + " takes " +
               (command.operands == 1 ? std::string("one file") : "two files") + ", not " +
               std::to_string(options.paths.size());
    if (command.storeOperand >= 0 && options.paths[command.storeOperand] == standardStream)
        return "'-' stands for the text file only; write './-' for a store file of that name";
    return std::nullopt;
}

}  // namespace

std::string doubleClickText(std::string_view programFolder)
{
    return "qzconv is a command-line program: it converts the files named after it\n"
           "in a command prompt, and does nothing on its own.\n"
           "\n"
           "To open a command prompt: press the Windows key, type cmd and press Enter.\n"
           "Then type these two lines:\n"
           "\n"
           "  cd /d \"" +
           std::string(programFolder) +
           "\"\n"
           "  qzconv /?\n"
           "\n"
           "The second shows every command. For the dialog, open QZ7100Convert.exe.\n"
           "\n"
           "Press any key to close this window.\n";
}

int run(const std::vector<std::string>& arguments)
{
    ErrorStreamPresenter presenter;
    if (arguments.empty())
        return usageError("no command given");
    // --help and --version stand alone, wherever they are: anything after
    // them is a mistake.
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--")
            break;
        const bool isHelp = argument == "--help" || argument == "-h" || isWindowsHelp(argument) ||
                            (at == 0 && argument == "help");
        if (isHelp || argument == "--version") {
            if (at + 1 < arguments.size())
                return usageError("'" + arguments[at + 1] + "' after " + argument);
            if (at > 0 && !findCommand(arguments[0]))
                break;
            return isHelp ? help() : version();
        }
    }
    const Command* command = findCommand(arguments[0]);
    if (!command)
        return usageError("unknown command '" + arguments[0] + "'");
    Options options;
    if (auto wrong = parse(*command, std::span(arguments).subspan(1), options))
        return usageError(*wrong);
    try {
        return command->run(options);
    } catch (...) {
        // The command's files are closed by now; what stays is to tell why
        // it ended.
        reportFailure();
        return exitMessage;
    }
}

}  // namespace qz::cli
