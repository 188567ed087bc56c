#include "cli/MergeCommand.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/DiffCommand.h"
#include "cli/Qzconv.h"
#include "convert/Diff.h"
#include "convert/GpxConvert.h"
#include "convert/Import.h"
#include "convert/Merge.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/FileFailure.h"
#include "platform/Message.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
#include "store/StoreMessages.h"
#include "store/StoreWriter.h"

namespace qz::cli {

namespace {

constexpr std::u16string_view standardStream = u"-";

// The report's lines, printed a good many at a time; remembers whether
// some did not arrive.
class ReportLines final : public DiffLines {
public:
    explicit ReportLines(std::FILE* stream) : stream_(stream) {}
    void line(std::u16string_view text) override
    {
        pending_ += toUtf8(text);
        pending_ += '\n';
        if (pending_.size() >= 1 << 16)
            print();
    }
    // Prints what is left; true when everything arrived.
    bool arrived()
    {
        print();
        return !failed_;
    }

private:
    void print()
    {
        if (!pending_.empty() && !printText(stream_, pending_))
            failed_ = true;
        pending_.clear();
    }

    std::FILE* stream_;
    std::string pending_;
    bool failed_ = false;
};

// The report, or with `summaryOnly` its last line.
bool printReport(std::FILE* stream, const MergePlan& plan, const RecordList& source,
                 bool summaryOnly)
{
    ReportLines out(stream);
    if (summaryOnly)
        out.line(plan.summaryLine());
    else
        reportMerge(plan, source, out);
    return out.arrived();
}

std::u16string displayName(const std::u16string& path)
{
    return path == standardStream ? std::u16string(u"standard input") : path;
}

// The GPX request that the GPX side's own functions take for the source.
struct GpxSide {
    explicit GpxSide(const MergeRequest& request, ByteSink& out)
        : paths{request.sourcePath},
          gpx{"import", request.order, request.dataSet, paths, out, request.standardInput}
    {
    }
    std::vector<std::u16string> paths;
    GpxRequest gpx;
};

class NoOutput final : public ByteSink {
public:
    void write(const void*, std::uint32_t) override {}
};

// Reads the source as a text file into `sink`, as the import reads it, with
// its refusal of a store file given as the source.
Outcome readText(const MergeRequest& request, StoreKind kind, RecordSink& sink)
{
    ImportRefusals refusals;
    refusals.storeAsText = displayName(request.sourcePath) +
                           u" is a store file, not a text file; nothing was written.";
    if (request.sourcePath != standardStream)
        return importExchangeFileTo(request.sourcePath, kind, sink, refusals);
    MemorySource input(request.standardInput());
    return importExchangeSource(input, kind, sink, refusals);
}

Outcome readGpx(const MergeRequest& request, StoreKind kind, CoordinateOrder order,
                RecordSink& sink)
{
    const std::u16string name = displayName(request.sourcePath);
    if (request.sourcePath == standardStream) {
        MemorySource input(request.standardInput());
        return readGpxRecords(input, name, kind, order, sink);
    }
    File file;
    FileFailure failure;
    if (!file.open(request.sourcePath, modeRead, &failure))
        return Outcome::stopped(failure.messageText(255));
    FileSource input(file);
    Outcome read = readGpxRecords(input, name, kind, order, sink);
    file.close();
    return read;
}

// The store's kind must be the data set's: merging a tour book into an
// address book (or the other way) would write records the device reads
// as something else.
Outcome storeFits(const MergeRequest& request, const RecordList& store, bool tourBook,
                  StoreKind kind)
{
    if (store.empty() || tourBook == (kind == StoreKind::tourBookRecords))
        return {};
    return Outcome::stopped(request.storePath +
                            (tourBook ? u" holds a tour book; merge into it with --set tourbook; "
                                        u"nothing was written."
                                      : u" holds destinations, not a tour book; nothing was written."));
}

}  // namespace

std::optional<double> metresNamed(std::string_view text)
{
    double metres = 0.0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, metres, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(metres) || metres < 0.0)
        return std::nullopt;
    return metres;
}

int runMerge(const MergeRequest& request)
{
    const int trouble = request.writes ? int(exitMessage) : int(diffTrouble);
    // The store: a store file that is not there is an empty one; anything
    // that is not a whole store file is refused, as the export refuses it.
    RecordList store;
    bool tourBook = false;
    bool missing = false;
    if (Outcome read = readStoreFile(request.storePath, store, tourBook, &missing); !read && !missing) {
        show(read);
        return trouble;
    }
    StoreKind kind = request.dataSet ? dataSetInfo(*request.dataSet).kind
                     : tourBook      ? StoreKind::tourBookRecords
                                     : StoreKind::destinationBodies;
    if (!show(storeFits(request, store, tourBook, kind)))
        return trouble;

    // The source, whatever its format.
    RecordList source;
    NoOutput noOutput;
    GpxSide gpxSide(request, noOutput);
    std::optional<CoordinateOrder> order = request.order;
    Outcome read;
    if (usesGpx(gpxSide.gpx, request.format)) {
        if (!order) {
            // The store's coordinates may tell which is the latitude.
            OrderFit fit;
            for (std::size_t i = 0; i < store.size(); ++i)
                fit.take(store[i].view());
            const CoordinateReading reading = chooseReading(std::nullopt, fit);
            if (reading != CoordinateReading::eitherOrder)
                order = reading == CoordinateReading::latLon ? CoordinateOrder::latLon
                                                             : CoordinateOrder::lonLat;
        }
        if (!order) {
            int status = exitUsage;
            order = gpxImportOrder(gpxSide.gpx, kind, status);
            if (!order)
                return request.writes ? status : int(diffTrouble);
        }
        RecordListSink sink(source);
        read = readGpx(request, kind, *order, sink);
    } else {
        RecordListSink sink(source);
        read = readText(request, kind, sink);
        if (!read && !request.dataSet && store.empty()) {
            // Nothing tells the data set: a text that is no address book may
            // be a tour book.
            RecordList tours;
            RecordListSink tourSink(tours);
            if (readText(request, StoreKind::tourBookRecords, tourSink)) {
                kind = StoreKind::tourBookRecords;
                source.clear();
                RecordListSource all(tours);
                read = copyRecords(all, sink);
            }
        }
    }
    if (!show(read))
        return trouble;

    MergeRules rules;
    rules.withinMetres = request.withinMetres;
    rules.order = order;
    const MergePlan plan = planMerge(store, source, kind, rules);

    if (!request.writes) {
        if (!printReport(stdout, plan, source, request.quiet)) {
            showMessage(u"The report could not be written to standard output.");
            return diffTrouble;
        }
        return plan.addsSomething() ? diffChanges : diffSame;
    }
    if (request.diffFirst)
        printReport(stderr, plan, source, false);
    StoreFileWriter writer(kind);
    // The store file was read as a store file; should it have been replaced
    // by something else since, that is refused as it would have been then.
    Outcome written = writer.open(request.storePath, messages::unexpectedFormat);
    if (written) {
        MergedRecords merged(store, source, plan);
        written = copyRecords(merged, writer);
    }
    if (!show(written))
        return exitMessage;
    if (!request.diffFirst && !printReport(stdout, plan, source, false)) {
        showMessage(u"The report could not be written to standard output.");
        return exitMessage;
    }
    return exitSuccess;
}

}  // namespace qz::cli
