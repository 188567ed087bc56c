/*
 * Holds the table of exchange formats and the lookups over it. Each entry pairs a reader, which
 * calls ReadRequest::beforeRecords before its first record and then hands records to a sink, with
 * a maker of a sink that writes records onto a buffered writer. An input's format comes from its
 * extension when that names something other than text, otherwise from the first format in table
 * order whose sniff claims the bytes, with the text format taking the rest. textFormat and
 * gpxFormat read fixed places in the table, so its order is part of their result.
 */
#include "convert/Formats.h"

#include "convert/GpxConvert.h"
#include "convert/Import.h"
#include "platform/Text.h"
#include "exchange/GeoJson.h"
#include "exchange/Kml.h"
#include "exchange/Kmz.h"

namespace qz {

namespace {

// Passes records on; the end is the caller's to finish.
class WithoutFinish final : public RecordSink {
public:
    explicit WithoutFinish(RecordSink& next) : next_(next) {}
    Outcome put(const DestinationRecordView& record) override { return next_.put(record); }

private:
    RecordSink& next_;
};

Outcome readText(ByteSource& in, const ReadRequest& request, RecordSink& sink, ReadInfo* info)
{
    // The text import reaches the caller's sink only through put, so ending the output stays with
    // the caller, as the table's rules ask of every reader.
    WithoutFinish records(sink);
    // A null info gives a null layout pointer; the text import then reports no layout.
    return importExchangeSource(in, request.kind, records, info ? &info->layout : nullptr,
                                BufferedReader::defaultCapacity,
                                TextReading{request.encoding, request.notes}, request.beforeRecords);
}

// What a format that reads its records straight away calls first: the
// import takes the store file there.
Outcome readyForRecords(const ReadRequest& request)
{
    // An empty std::function means no hook, which counts as a good Outcome.
    return request.beforeRecords ? request.beforeRecords() : Outcome();
}

Outcome readGpxFormat(ByteSource& in, const ReadRequest& request, RecordSink& sink, ReadInfo* info)
{
    if (Outcome ready = readyForRecords(request); !ready)
        return ready;
    return readGpxRecords(in, request.fileName, request.kind, request.order, sink,
                          info ? &info->gpx : nullptr);
}

// The line writer as a sink: a line per record; the mark first in UTF-8.
class TextSink final : public RecordSink {
public:
    TextSink(BufferedWriter& out, const WriteRequest& request)
        : out_(out), lines_(out, request.style, request.encoding)
    {
        // The mark goes out when the sink is made, so a UTF-8 file carries it even when no record
        // follows.
        if (request.encoding == ExportEncoding::utf8)
            out.write(utf8Mark.data(), static_cast<std::uint32_t>(utf8Mark.size()));
    }
    Outcome put(const DestinationRecordView& record) override
    {
        lines_.write(record);
        return {};
    }
    Outcome finish() override
    {
        out_.flush();
        return {};
    }

private:
    BufferedWriter& out_;
    ExchangeLineWriter lines_;
};

std::unique_ptr<RecordSink> textSink(BufferedWriter& out, const WriteRequest& request)
{
    // The sink writes one character set: automatic is decided before.
    WriteRequest fixed = request;
    // This sink cannot start again as the file export does, so automatic is settled as UTF-8
    // before the line writer is made.
    if (fixed.encoding == ExportEncoding::automatic)
        fixed.encoding = ExportEncoding::utf8;
    return std::make_unique<TextSink>(out, fixed);
}

std::unique_ptr<RecordSink> gpxSink(BufferedWriter& out, const WriteRequest& request)
{
    return std::make_unique<GpxWriter>(out, request.tourBook, request.order, request.creator);
}

// KML, KMZ, GeoJSON: the points outside folders (a named collection) make
// a tour named after the file.
Outcome readKmlFormat(ByteSource& in, const ReadRequest& request, RecordSink& sink, ReadInfo* info)
{
    if (Outcome ready = readyForRecords(request); !ready)
        return ready;
    return readKml(in, request.fileName, request.kind == StoreKind::tourBookRecords, request.order,
                   fileTitle(request.fileName), sink, info ? &info->places : nullptr);
}

// A KMZ is read at any place: its bytes are kept in memory while it is read
// (the archive's packed size, within the limit of a file).
Outcome readKmzFormat(ByteSource& in, const ReadRequest& request, RecordSink& sink, ReadInfo* info)
{
    if (Outcome ready = readyForRecords(request); !ready)
        return ready;
    const PlaceLimits limits;
    std::string bytes;
    char buffer[64 * 1024];
    // A read of zero bytes ends the loop.
    while (std::uint32_t got = in.read(buffer, sizeof buffer)) {
        // The limit is checked before each append. For example, 100 bytes held plus a 50-byte read
        // are compared as 150 against maxBytes, and nothing more is kept once it would be passed.
        if (bytes.size() + got > limits.maxBytes) {
            Fault fault = mapFault(MapFault::tooLarge, request.fileName);
            // The message gets the limit itself as its first value.
            fault.values[0] = static_cast<long long>(limits.maxBytes);
            return Outcome::failed(std::move(fault));
        }
        bytes.append(buffer, got);
    }
    // The archive reads from `bytes`, which lives to the end of this function and so outlasts it.
    MemoryZipBytes zip(bytes);
    return readKmz(zip, request.fileName, request.kind == StoreKind::tourBookRecords, request.order,
                   fileTitle(request.fileName), sink, info ? &info->places : nullptr, limits);
}

Outcome readGeoJsonFormat(ByteSource& in, const ReadRequest& request, RecordSink& sink,
                          ReadInfo* info)
{
    if (Outcome ready = readyForRecords(request); !ready)
        return ready;
    return readGeoJson(in, request.fileName, request.kind == StoreKind::tourBookRecords,
                       request.order, fileTitle(request.fileName), sink,
                       info ? &info->places : nullptr);
}

std::unique_ptr<RecordSink> kmlSink(BufferedWriter& out, const WriteRequest& request)
{
    return std::make_unique<KmlWriter>(out, request.tourBook, request.order, request.title);
}

std::unique_ptr<RecordSink> kmzSink(BufferedWriter& out, const WriteRequest& request)
{
    return std::make_unique<KmzWriter>(out, request.tourBook, request.order, request.title);
}

std::unique_ptr<RecordSink> geoJsonSink(BufferedWriter& out, const WriteRequest& request)
{
    return std::make_unique<GeoJsonWriter>(out, request.tourBook, request.order, request.title);
}

// XML that is KML is not GPX.
bool looksLikeGpxNotKml(std::string_view head)
{
    // KML also begins as XML, and gpx is sniffed before kml in the table. Without this test, a KML
    // input whose name does not end in .kml would be read as GPX.
    return beginsAsXml(head) && !looksLikeKml(head);
}

// Columns are: name, extensions (unused slots empty), sniff, read, makeSink, takesOrder,
// takesNumbers. Index 0 must stay text and index 1 gpx for textFormat and gpxFormat. Text has no
// sniff, so formatOfBytes skips it and returns it only when no other entry claims the bytes.
constexpr Format formatTable[] = {
    {"text", {u".csv", u".txt", u".tsv"}, nullptr, readText, textSink, false, true},
    {"gpx", {u".gpx"}, looksLikeGpxNotKml, readGpxFormat, gpxSink, true, false},
    {"kml", {u".kml"}, looksLikeKml, readKmlFormat, kmlSink, true, false},
    {"kmz", {u".kmz"}, looksLikeZip, readKmzFormat, kmzSink, true, false},
    {"geojson", {u".geojson", u".json"}, looksLikeGeoJson, readGeoJsonFormat, geoJsonSink, true, false},
};

bool blank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

std::span<const Format> formats()
{
    return formatTable;
}

const Format& textFormat()
{
    return formatTable[0];
}

const Format& gpxFormat()
{
    return formatTable[1];
}

const Format* formatNamed(std::string_view name)
{
    for (const Format& format : formatTable)
        if (format.name == name)
            return &format;
    return nullptr;
}

const Format* formatOfPath(std::u16string_view path)
{
    for (const Format& format : formatTable) {
        for (std::u16string_view extension : format.extensions) {
            // Empty extension slots are skipped, and a name no longer than the extension (just
            // ".gpx") matches nothing.
            if (extension.empty() || path.size() <= extension.size())
                continue;
            std::u16string_view end = path.substr(path.size() - extension.size());
            bool same = true;
            for (std::size_t i = 0; i < end.size() && same; ++i) {
                // Only ASCII A to Z is folded, by adding 32, against the lower-case extensions:
                // "TOUR.GPX" ends in ".gpx" and so matches.
                char16_t c = end[i] >= u'A' && end[i] <= u'Z' ? char16_t(end[i] + 32) : end[i];
                same = c == extension[i];
            }
            if (same)
                return &format;
        }
    }
    return nullptr;
}

const Format& formatOfBytes(std::string_view head)
{
    for (const Format& format : formatTable)
        if (format.sniff && format.sniff(head))
            return format;
    return textFormat();
}

const Format& formatOfInput(std::u16string_view path, std::string_view head)
{
    // A text extension does not settle the matter: the bytes are still sniffed, so a GPX file
    // named .txt is read as GPX.
    if (const Format* named = formatOfPath(path); named && named != &textFormat())
        return *named;
    return formatOfBytes(head);
}

bool beginsAsXml(std::string_view head)
{
    // The characters, one code unit at a time, after the mark.
    int width = 1;
    bool bigEndian = false;
    // A UTF-8 mark leaves one byte per character. A UTF-16 mark switches to two-byte units,
    // big-endian when it is FE FF.
    if (head.starts_with("\xEF\xBB\xBF")) {
        head.remove_prefix(3);
    } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        bigEndian = head[0] == '\xFE';
        width = 2;
        head.remove_prefix(2);
    }
    std::u16string start;
    // At most five code units are gathered, the length of "<?xml". A trailing odd byte of UTF-16
    // is left out because i + width must stay within head.
    for (std::size_t i = 0; i + width <= head.size() && start.size() < 5; i += width) {
        // For example, after FF FE the bytes 3C 00 make 0x003C, '<'.
        char16_t c = width == 1 ? static_cast<unsigned char>(head[i])
                     : bigEndian ? char16_t(static_cast<unsigned char>(head[i]) << 8 |
                                            static_cast<unsigned char>(head[i + 1]))
                                 : char16_t(static_cast<unsigned char>(head[i + 1]) << 8 |
                                            static_cast<unsigned char>(head[i]));
        // Only leading blanks are skipped; once a character has been kept, blanks count as
        // characters.
        if (start.empty() && blank(c))
            continue;
        start += c;
    }
    std::u16string_view s = start;
    return s.starts_with(u"<?xml") || s.starts_with(u"<!--") || s.starts_with(u"<gpx");
}

}  // namespace qz
