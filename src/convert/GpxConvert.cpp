#include "convert/GpxConvert.h"

#include <optional>

#include "convert/Import.h"
#include "platform/File.h"
#include "store/RecordFlow.h"
#include "store/StoreReader.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

// Opens the store file and reads its head: the reader stands at the first
// record then, or the data set is empty.
Outcome openStore(File& file, StoreRecordSource& records, std::u16string_view path)
{
    FileFailure failure;
    if (!file.open(path, modeRead, &failure))
        return Outcome::failed(fileFault(FaultKind::cantRead, failure));
    Outcome head = records.readHead();
    if (!head)
        file.close();
    return head;
}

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

StoreSurvey surveyStore(std::u16string_view storePath)
{
    StoreSurvey survey;
    File file;
    FileSource source(file);
    BufferedReader reader(source);
    StoreRecordSource records(reader);
    if (Outcome opened = openStore(file, records, storePath); !opened) {
        survey.outcome = std::move(opened);
        return survey;
    }
    SurveySink sink(survey);
    survey.outcome = copyRecords(records, sink);
    file.close();
    return survey;
}

Outcome exportStoreToGpx(std::u16string_view storePath, std::u16string_view gpxPath,
                         ByteSink* sink, StoreKind kind, CoordinateOrder order,
                         std::string_view creator)
{
    File file;
    FileSource source(file);
    BufferedReader reader(source);
    StoreRecordSource records(reader);
    if (Outcome opened = openStore(file, records, storePath); !opened)
        return opened;
    File gpxFile;
    std::optional<FileSink> fileSink;
    if (!sink) {
        FileFailure failure;
        if (!gpxFile.open(gpxPath, modeWrite | modeCreate, &failure)) {
            file.close();
            return Outcome::failed(fileFault(FaultKind::cantCreate, failure));
        }
        sink = &fileSink.emplace(gpxFile);
    }
    BufferedWriter out(*sink);
    GpxWriter writer(out, kind == StoreKind::tourBookRecords, order, creator);
    Outcome outcome = copyRecords(records, writer);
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

Outcome importGpxToStore(std::u16string_view gpxPath, ByteSource* in,
                         std::u16string_view storePath, StoreKind kind, CoordinateOrder order)
{
    // The points go into the new store file as they are read; a refusal
    // anywhere leaves the new file unfinished, and the store writer then
    // removes it, the old store file as it was.
    File file;
    std::optional<FileSource> fileSource;
    if (!in) {
        FileFailure failure;
        if (!file.open(gpxPath, modeRead, &failure))
            return Outcome::failed(fileFault(FaultKind::cantRead, failure));
        in = &fileSource.emplace(file);
    }
    StoreFileWriter writer(kind);
    Outcome done = writer.open(storePath);
    if (done)
        done = readGpxRecords(*in, gpxPath, kind, order, writer);
    if (done)
        done = writer.finish();
    if (file.isOpen())
        file.close();
    return done;
}

}  // namespace qz
