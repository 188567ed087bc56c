#include "convert/GpxConvert.h"

#include <optional>

#include "convert/Import.h"
#include "exchange/GpxCharsets.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "store/RecordFlow.h"
#include "store/StoreReader.h"
#include "store/StoreMessages.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

// A message that ends in a full stop, told that nothing was written.
std::u16string nothingWritten(std::u16string text)
{
    if (!text.empty() && text.back() == u'.')
        text.pop_back();
    return text + u"; nothing was written.";
}

// The records of a store file, read through the store reader. A record
// that does not decode stops it, the message naming the file and the
// record, after `what` (how much of the output stands).
class StoreRecords final : public RecordSource {
public:
    StoreRecords(BufferedReader& in, std::u16string_view path, std::u16string_view what)
        : reader_(in), path_(path), what_(what)
    {
    }
    bool next(DestinationRecordView& record) override
    {
        StoreRead read = reader_.next();
        if (read == StoreRead::record) {
            ++records_;
            record = reader_.record();
            return true;
        }
        std::u16string_view cause;
        std::u16string component;
        switch (read) {
        case StoreRead::record:
        case StoreRead::end:
            return false;
        case StoreRead::badFormat:
            cause = messages::unexpectedFormat;
            break;
        case StoreRead::badType:
            cause = messages::unexpectedType;
            break;
        case StoreRead::badComponent:
            component = messages::unexpectedComponent(reader_.badTag(), reader_.badQualifier());
            cause = component;
            break;
        }
        outcome_ = Outcome::stopped(path_ + u": record " +
                                    decimal(static_cast<long long>(records_ + 1)) +
                                    u" does not decode (" + std::u16string(cause) + u"); " +
                                    what_);
        return false;
    }
    Outcome outcome() const override { return outcome_; }

private:
    StoreReader reader_;
    std::u16string path_;
    std::u16string what_;
    std::size_t records_ = 0;
    Outcome outcome_;
};

// Opens the store file and reads its head: the reader stands at the first
// record then, or the data set is empty.
Outcome openStore(File& file, BufferedReader& reader, bool& empty, std::u16string_view path)
{
    FileFailure failure;
    if (!file.open(path, modeRead, &failure))
        return Outcome::stopped(nothingWritten(failure.messageText(messageCapacity)));
    StoreHead head = readStoreHead(reader);
    if (head == StoreHead::bad) {
        file.close();
        return Outcome::stopped(std::u16string(path) + u" is not a store file (" +
                                std::u16string(messages::unexpectedFormat) +
                                u"); nothing was written.");
    }
    empty = head == StoreHead::empty;
    return {};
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
    bool empty = false;
    if (Outcome opened = openStore(file, reader, empty, storePath); !opened) {
        survey.outcome = std::move(opened);
        return survey;
    }
    if (!empty) {
        StoreRecords records(reader, storePath, u"nothing was written.");
        SurveySink sink(survey);
        survey.outcome = copyRecords(records, sink);
    }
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
    bool empty = false;
    if (Outcome opened = openStore(file, reader, empty, storePath); !opened)
        return opened;
    File gpxFile;
    std::optional<FileSink> fileSink;
    if (!sink) {
        FileFailure failure;
        if (!gpxFile.open(gpxPath, modeWrite | modeCreate, &failure)) {
            file.close();
            std::u16string text = createFailureText(failure);
            if (text.empty())
                text = failure.messageText(messageCapacity);
            return Outcome::stopped(nothingWritten(std::move(text)));
        }
        sink = &fileSink.emplace(gpxFile);
    }
    BufferedWriter out(*sink);
    GpxWriter writer(out, kind == StoreKind::tourBookRecords, order, creator);
    Outcome outcome;
    if (empty) {
        outcome = writer.finish();
    } else {
        StoreRecords records(reader, storePath,
                             (gpxPath.empty() ? std::u16string(u"the GPX") : std::u16string(gpxPath)) +
                                 u" holds the records before it, without its end.");
        outcome = copyRecords(records, writer);
        if (!outcome)
            out.flush();  // what was written stays, as in the text export
    }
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
    // The bytes of a name that is not UTF-8 (U+DC80 to U+DCFF, see
    // platform/Text.h) read as Windows-1252, the character set such names
    // were written in.
    std::u16string title(path);
    for (char16_t& c : title)
        if (c >= 0xDC80 && c <= 0xDCFF)
            c = gpx::singleByteSetHigh("windows-1252")[c - 0xDC80];
    return title;
}

Outcome readGpxRecords(ByteSource& in, std::u16string_view fileName, StoreKind kind,
                       CoordinateOrder order, RecordSink& sink, GpxSummary* summary)
{
    std::u16string tour = fileName == standardInputName ? std::u16string(standardInputTour)
                                                        : fileTitle(fileName);
    return readGpx(in, fileName, kind == StoreKind::tourBookRecords, order, tour, sink, summary);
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
            return Outcome::stopped(failure.messageText(messageCapacity));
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
