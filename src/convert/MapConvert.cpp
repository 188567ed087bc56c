#include "convert/MapConvert.h"

#include <memory>
#include <optional>

#include "convert/GpxConvert.h"
#include "exchange/GeoJson.h"
#include "exchange/Kml.h"
#include "exchange/Kmz.h"
#include "platform/File.h"
#include "store/StoreReader.h"
#include "store/StoreWriter.h"

namespace qz {

namespace {

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Whether `path` ends in `end`, A to Z taken as a to z.
bool endsWith(std::u16string_view path, std::u16string_view end)
{
    if (path.size() < end.size())
        return false;
    std::u16string_view tail = path.substr(path.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (lower(tail[i]) != lower(end[i]))
            return false;
    return true;
}

std::unique_ptr<RecordSink> makeWriter(MapFormat format, BufferedWriter& out, bool tourBook,
                                       CoordinateOrder order, std::u16string_view title)
{
    switch (format) {
    case MapFormat::kml: return std::make_unique<KmlWriter>(out, tourBook, order, title);
    case MapFormat::kmz: return std::make_unique<KmzWriter>(out, tourBook, order, title);
    case MapFormat::geojson: break;
    }
    return std::make_unique<GeoJsonWriter>(out, tourBook, order, title);
}

}  // namespace

std::string_view mapFormatTitle(MapFormat format)
{
    switch (format) {
    case MapFormat::kml: return "KML 2.2";
    case MapFormat::kmz: return "KMZ";
    case MapFormat::geojson: break;
    }
    return "GeoJSON";
}

std::optional<MapFormat> mapFormatOfName(std::u16string_view path)
{
    if (endsWith(path, u".kml"))
        return MapFormat::kml;
    if (endsWith(path, u".kmz"))
        return MapFormat::kmz;
    if (endsWith(path, u".geojson") || endsWith(path, u".json"))
        return MapFormat::geojson;
    return std::nullopt;
}

std::optional<MapFormat> mapFormatOfBytes(std::string_view start)
{
    if (looksLikeZip(start))
        return MapFormat::kmz;
    if (looksLikeKml(start))
        return MapFormat::kml;
    if (looksLikeGeoJson(start))
        return MapFormat::geojson;
    return std::nullopt;
}

std::u16string mapTitle(std::u16string_view storePath)
{
    std::u16string title = fileTitle(storePath);
    for (const DataSetInfo& info : dataSets)
        if (endsWith(info.storePath, u"\\" + title + u".dat") && endsWith(storePath, u".dat"))
            return std::u16string(info.label);
    return title;
}

Outcome exportStoreToMap(MapFormat format, std::u16string_view storePath,
                         std::u16string_view mapPath, ByteSink* sink, StoreKind kind,
                         CoordinateOrder order)
{
    File file;
    FileSource source(file);
    BufferedReader reader(source);
    StoreRecordSource records(reader);
    FileFailure failure;
    if (!file.open(storePath, modeRead, &failure))
        return Outcome::failed(fileFault(FaultKind::cantRead, failure));
    if (Outcome head = records.readHead(); !head) {
        file.close();
        return head;
    }
    File mapFile;
    std::optional<FileSink> fileSink;
    if (!sink) {
        if (!mapFile.open(mapPath, modeWrite | modeCreate, &failure)) {
            file.close();
            return Outcome::failed(fileFault(FaultKind::cantCreate, failure));
        }
        sink = &fileSink.emplace(mapFile);
    }
    BufferedWriter out(*sink);
    std::unique_ptr<RecordSink> writer =
        makeWriter(format, out, kind == StoreKind::tourBookRecords, order, mapTitle(storePath));
    Outcome outcome = copyRecords(records, *writer);
    if (!outcome)
        out.flush();  // what was written stays, as in the text export
    writer.reset();
    file.close();
    if (mapFile.isOpen())
        mapFile.close();
    return outcome;
}

namespace {

// Reads `memory`, or else `file`, which is open.
Outcome readOpened(MapFormat format, std::u16string_view mapPath, const std::string* memory,
                   File& file, StoreKind kind, CoordinateOrder order, RecordSink& sink,
                   PlaceSummary* summary)
{
    const bool tourBook = kind == StoreKind::tourBookRecords;
    const std::u16string title = fileTitle(mapPath);
    Outcome read;
    if (format == MapFormat::kmz) {
        if (memory) {
            MemoryZipBytes bytes(*memory);
            read = readKmz(bytes, mapPath, tourBook, order, title, sink, summary);
        } else {
            FileZipBytes bytes(file);
            read = readKmz(bytes, mapPath, tourBook, order, title, sink, summary);
        }
    } else {
        std::optional<MemorySource> memorySource;
        std::optional<FileSource> fileSource;
        ByteSource& in = memory ? static_cast<ByteSource&>(memorySource.emplace(*memory))
                                : fileSource.emplace(file);
        read = format == MapFormat::kml
                   ? readKml(in, mapPath, tourBook, order, title, sink, summary)
                   : readGeoJson(in, mapPath, tourBook, order, title, sink, summary);
    }
    return read;
}

// Opens the map file unless its bytes are in memory.
Outcome openMap(std::u16string_view mapPath, const std::string* memory, File& file)
{
    FileFailure failure;
    if (!memory && !file.open(mapPath, modeRead, &failure))
        return Outcome::failed(fileFault(FaultKind::cantRead, failure));
    return {};
}

}  // namespace

Outcome readMapRecords(MapFormat format, std::u16string_view mapPath, const std::string* memory,
                       StoreKind kind, CoordinateOrder order, RecordSink& sink,
                       PlaceSummary* summary)
{
    File file;
    Outcome read = openMap(mapPath, memory, file);
    if (read)
        read = readOpened(format, mapPath, memory, file, kind, order, sink, summary);
    if (file.isOpen())
        file.close();
    return read;
}

Outcome importMapToStore(MapFormat format, std::u16string_view mapPath, const std::string* memory,
                         std::u16string_view storePath, StoreKind kind, CoordinateOrder order,
                         PlaceSummary* summary)
{
    // The points go into the new store file as they are read; a refusal
    // anywhere leaves the new file unfinished, and the store writer then
    // removes it, the old store file as it was.
    File file;
    Outcome done = openMap(mapPath, memory, file);
    if (!done)
        return done;
    StoreFileWriter writer(kind);
    done = writer.open(storePath);
    if (done)
        done = readOpened(format, mapPath, memory, file, kind, order, writer, summary);
    if (done)
        done = writer.finish();
    if (file.isOpen())
        file.close();
    return done;
}

}  // namespace qz
