#include "convert/GpxConvert.h"

#include <optional>

#include "convert/Conversion.h"
#include "convert/Formats.h"
#include "convert/Import.h"
#include "convert/MapConvert.h"
#include "platform/Charset.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
#include "store/StoreReader.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

SurveyedRecord surveyed(std::size_t number, const DestinationRecordView& record)
{
    return {number, std::u16string(record.text(DestinationRecord::name)), record.coordinate1,
            record.coordinate2};
}

// Looks at every record and keeps what a message may need.
class SurveySink final : public RecordSink {
public:
    explicit SurveySink(StoreSurvey& survey) : survey_(survey) {}
    Outcome put(const DestinationRecordView& record) override
    {
        ++survey_.records;
        if (record.isTourHeader())
            return {};
        if (!survey_.firstPoint)
            survey_.firstPoint = surveyed(survey_.records, record);
        for (CoordinateOrder order : {CoordinateOrder::latLon, CoordinateOrder::lonLat}) {
            auto& unfit = survey_.firstUnfit[static_cast<int>(order)];
            if (!unfit && !GpxWriter::fitsGpx(record, order))
                unfit = surveyed(survey_.records, record);
        }
        return {};
    }

private:
    StoreSurvey& survey_;
};

// A fault of the map export, typed as mapExport with what the message
// needs to name the files and say what was written (only qzconv exports a
// map file, and a PC's message has room for it). `records`: how many
// records decoded before a store fault, which stopped the survey (nothing
// written) unless `written`. A fault that came worded stays as it is.
Outcome exportFault(const Outcome& outcome, std::u16string_view storePath, bool headRead,
                    std::size_t records, std::u16string_view written = {})
{
    const Fault& inner = *outcome.fault();
    if (inner.kind == FaultKind::worded || inner.kind == FaultKind::mapExport)
        return outcome;
    Fault fault = inner;
    fault.kind = FaultKind::mapExport;
    fault.column = static_cast<std::uint64_t>(inner.kind);
    const bool store = inner.kind == FaultKind::storeFormat ||
                       inner.kind == FaultKind::storeType || inner.kind == FaultKind::storeComponent;
    if (store) {
        fault.file = storePath;
        fault.line = headRead ? records + 1 : 0;
    }
    fault.detail = written;
    return Outcome::failed(std::move(fault));
}

}  // namespace

Outcome exportStoreToGpx(std::u16string_view storePath, std::u16string_view gpxPath,
                         ByteSink* sink, StoreKind kind, const OrderChoice& choose,
                         std::string_view creator, const Format* format,
                         const ExportCheck& check)
{
    // The target is opened first, once, and only written once every
    // refusal is past; a failure to open it is told after those.
    ExportTarget target;
    FileFailure targetFailure;
    const bool opened = sink || target.open(gpxPath, targetFailure);
    if (check && opened && !sink) {
        if (Outcome allowed = target.refuseStoreFile(); !allowed)
            return allowed;
    }
    File file;
    FileFailure failure;
    if (!file.open(storePath, modeRead, &failure)) {
        // Given as the target too: what the store file's own read says.
        if (!sink && target.opened(storePath)) {
            target.abandon();
            FileFailure again;
            if (!file.open(storePath, modeRead, &again))
                return exportFault(Outcome::failed(fileFault(FaultKind::cantRead, again)),
                                   storePath, false, 0);
            FileSource alone(file);
            BufferedReader head(alone);
            Outcome read = StoreRecordSource(head).readHead();
            file.close();
            if (!read)
                return exportFault(read, storePath, false, 0);
        }
        return exportFault(Outcome::failed(fileFault(FaultKind::cantRead, failure)), storePath,
                           false, 0);
    }
    FileSource fileSource(file);
    RewindableSource source(fileSource, std::u16string(storePath));
    BufferedReader reader(source);
    StoreSurvey survey;
    {
        StoreRecordSource records(reader);
        if (Outcome head = records.readHead(); !head) {
            file.close();
            return exportFault(head, storePath, false, 0);
        }
        SurveySink surveying(survey);
        survey.outcome = copyRecords(records, surveying);
        if (!survey.outcome) {
            file.close();
            return exportFault(survey.outcome, storePath, true, survey.records);
        }
    }
    CoordinateOrder order = CoordinateOrder::latLon;
    Outcome chosen = choose(survey, order);
    if (!chosen) {
        file.close();
        return chosen;
    }
    if (check) {
        ExchangeInput* held = sink || !opened ? nullptr : target.contents();
        if (Outcome allowed = check(held, survey.records > 0); !allowed) {
            file.close();
            return allowed;
        }
    }
    reader.rewind();  // a RewindableSource always can
    StoreRecordSource records(reader);
    File* gpxFile = nullptr;
    std::optional<FileSink> fileSink;
    if (!sink) {
        if (!opened) {
            file.close();
            return exportFault(Outcome::failed(fileFault(FaultKind::cantCreate, targetFailure)),
                               storePath, true, 0);
        }
        gpxFile = &target.write();
        sink = &fileSink.emplace(*gpxFile);
    }
    BufferedWriter out(*sink);
    std::unique_ptr<RecordSink> writer;
    const std::u16string title = mapTitle(storePath);
    if (format) {
        WriteRequest request;
        request.tourBook = kind == StoreKind::tourBookRecords;
        request.order = order;
        request.creator = creator;
        request.title = title;
        writer = format->makeSink(out, request);
    } else {
        writer = std::make_unique<GpxWriter>(out, kind == StoreKind::tourBookRecords, order, creator);
    }
    Outcome outcome = copyRecords(records, *writer);
    if (!outcome) {
        out.flush();  // what was written stays, as in the text export
        outcome = exportFault(outcome, storePath, true, 0,
                              gpxPath.empty() ? std::u16string_view(u"the GPX") : gpxPath);
    }
    file.close();
    if (gpxFile)
        gpxFile->close();
    return outcome;
}

std::u16string fileTitle(std::u16string_view path)
{
    auto slash = path.find_last_of(u"/\\");
    if (slash != std::u16string_view::npos)
        path.remove_prefix(slash + 1);
    auto dot = path.rfind(u'.');
    if (dot != std::u16string_view::npos && dot > 0)
        path = path.substr(0, dot);
    // The bytes of a name that is not UTF-8 (U+DC80 to U+DCFF, see
    // platform/Text.h) read as Windows-1252, the character set such names
    // were written in.
    std::u16string title(path);
    for (char16_t& c : title)
        if (c >= 0xDC80 && c <= 0xDCFF)
            c = fromWindows1252(static_cast<unsigned char>(c - 0xDC00));
    return title;
}

Outcome readGpxRecords(ByteSource& in, std::u16string_view fileName, StoreKind kind,
                       CoordinateOrder order, RecordSink& sink, GpxSummary* summary)
{
    std::u16string tour = fileName == standardInputName ? std::u16string(standardInputTour)
                                                        : fileTitle(fileName);
    return readGpx(in, fileName, kind == StoreKind::tourBookRecords, order, tour, sink, summary);
}

}  // namespace qz
