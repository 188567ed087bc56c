#include "convert/GpxConvert.h"

#include <optional>

#include "convert/Formats.h"
#include "convert/Import.h"
#include "convert/MapConvert.h"
#include "platform/File.h"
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

}  // namespace

Outcome exportStoreToGpx(std::u16string_view storePath, std::u16string_view gpxPath,
                         ByteSink* sink, StoreKind kind, const OrderChoice& choose,
                         std::string_view creator, const Format* format)
{
    File file;
    FileFailure failure;
    if (!file.open(storePath, modeRead, &failure))
        return Outcome::failed(fileFault(FaultKind::cantRead, failure));
    FileSource fileSource(file);
    RewindableSource source(fileSource);
    BufferedReader reader(source);
    StoreSurvey survey;
    {
        StoreRecordSource records(reader);
        SurveySink surveying(survey);
        survey.outcome = copyRecords(records, surveying);
    }
    CoordinateOrder order = CoordinateOrder::latLon;
    Outcome chosen = survey.outcome;
    if (chosen)
        chosen = choose(survey, order);
    if (!chosen) {
        file.close();
        return chosen;
    }
    reader.rewind();  // a RewindableSource always can
    StoreRecordSource records(reader);
    File gpxFile;
    std::optional<FileSink> fileSink;
    if (!sink) {
        if (!gpxFile.open(gpxPath, modeWrite | modeCreate, &failure)) {
            file.close();
            return Outcome::failed(fileFault(FaultKind::cantCreate, failure));
        }
        sink = &fileSink.emplace(gpxFile);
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
    if (!outcome)
        out.flush();  // what was written stays, as in the text export
    file.close();
    if (gpxFile.isOpen())
        gpxFile.close();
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
    return std::u16string(path);
}

Outcome readGpxRecords(ByteSource& in, std::u16string_view fileName, StoreKind kind,
                       CoordinateOrder order, RecordSink& sink, GpxSummary* summary)
{
    return readGpx(in, fileName, kind == StoreKind::tourBookRecords, order, fileTitle(fileName),
                   sink, summary);
}

}  // namespace qz
