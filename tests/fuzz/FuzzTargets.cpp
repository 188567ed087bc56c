#include "FuzzTargets.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/Wording.h"
#include "convert/Export.h"
#include "convert/Import.h"
#include "exchange/Gpx.h"
#include "exchange/LineFormat.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "support/StoreLists.h"
#include "store/RecordFlow.h"
#include "store/StoreReader.h"
#include "store/StoreWriter.h"

namespace qz::fuzz {

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// Keeps the messages that would have been shown, for as long as it lives:
// the export and the import show none themselves, they give their outcome.
class Messages final : public MessagePresenter {
public:
    Messages() : previous_(installMessagePresenter(this)) {}
    ~Messages() override { installMessagePresenter(previous_); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    void present(std::u16string_view text, MessageKind) override { texts.emplace_back(text); }

    std::vector<std::u16string> texts;

private:
    MessagePresenter* previous_;
};

constexpr std::array<DecimalStyle, 2> styles = {DecimalStyle::point, DecimalStyle::comma};

struct Exported {
    StoreHead head;
    std::string text;
    std::vector<std::u16string> messages;
};

// Buffer sizes: the files' own, and tiny ones that put every value and line
// across buffer ends. Results must not depend on them.
constexpr std::uint32_t fileBuffer = BufferedReader::defaultCapacity;
constexpr std::array<std::uint32_t, 4> readerCapacities = {fileBuffer, 1, 3, 64};

// What exportStoreFile does once both files are open, starting again in
// UTF-8 when the first pass meets a text beyond ISO 8859-1.
Exported exportToMemory(std::string_view store, DecimalStyle style,
                        std::uint32_t readerCapacity = fileBuffer,
                        std::uint32_t writerCapacity = fileBuffer,
                        ExportEncoding encoding = ExportEncoding::automatic)
{
    for (;;) {
        Messages messages;
        MemorySource source(store);
        BufferedReader reader(source, readerCapacity);
        MemorySink sink;
        BufferedWriter writer(sink, writerCapacity);
        if (encoding == ExportEncoding::utf8)
            writer.write(utf8Mark.data(), static_cast<std::uint32_t>(utf8Mark.size()));
        Exported result{readStoreHead(reader), {}, {}};
        ExportEnd end;
        if (result.head == StoreHead::good)
            end = exportRecords(reader, writer, style, encoding);
        check(messages.texts.empty(), "the export shows nothing itself");
        if (end.wideText) {
            check(encoding == ExportEncoding::automatic, "only the first pass stops at a wide text");
            check(end.outcome.ok(), "a pass that starts again has nothing to tell");
            encoding = ExportEncoding::utf8;
            continue;
        }
        writer.flush();
        result.text = sink.bytes();
        if (!end.outcome)
            result.messages.push_back(describe(end.outcome));
        return result;
    }
}

struct Imported {
    bool read;
    std::vector<std::u16string> messages;
    TextEncoding encoding;
};

// The import reads both decimal separators whatever the style; the style
// is kept in the calls for the export that goes with them.
Imported importFromMemory(std::string_view text, DecimalStyle, RecordList& records,
                          std::uint32_t readerCapacity = fileBuffer,
                          StoreKind kind = StoreKind::tourBookRecords)
{
    Messages messages;
    TextEncoding encoding = TextEncoding::latin1;
    Outcome read = importExchangeBytes(text, kind, records, &encoding, readerCapacity);
    check(messages.texts.empty(), "the import shows nothing itself");
    std::vector<std::u16string> texts;
    if (!read)
        texts.push_back(describe(read));
    return {read.ok(), std::move(texts), encoding};
}

// True when the text's characters can be written to a text file and read
// back: no tab, line end or NUL (the export writes blanks for them; a text
// read from a file separated by another character named on a "sep=" line
// may hold a tab), and every code unit up to 0xFF, or, when the export
// wrote UTF-8 (it starts with the mark), no surrogate that is not part of a
// pair.
bool textSurvives(std::u16string_view text, std::string_view exported)
{
    bool narrow = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\0')
            return false;
        narrow = narrow && c <= 0xFF;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    return narrow || exported.starts_with("\xEF\xBB\xBF");
}

std::string storeOf(RecordList& records, StoreKind kind, std::uint32_t writerCapacity)
{
    MemorySink sink;
    BufferedWriter writer(sink, writerCapacity);
    if (kind == StoreKind::tourBookRecords)
        writeTourBookStore(records, writer);
    else
        writeAddressStore(records, writer);
    writer.flush();
    return sink.bytes();
}

bool startsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// A coordinate after store, export and import: the two conversion factors
// are inverses within a few units of the last place, and the text keeps
// six decimals. Infinities are written as "inf", which reads back as 0.
bool coordinateSurvives(double before, double after)
{
    if (!std::isfinite(before * 1.0000001))
        return after == 0.0 || std::fabs(after - before) <= 1e-7 * std::fabs(before);
    return std::fabs(after - before) <= 1e-6 + 1e-7 * std::fabs(before);
}

}  // namespace

void exportStoreBytes(const std::uint8_t* data, std::size_t size)
{
    std::string_view store(reinterpret_cast<const char*>(data), size);
    // Point with the files' buffers, comma with tiny ones.
    std::vector<Exported> results;
    for (DecimalStyle style : styles) {
        Exported exported = style == DecimalStyle::point ? exportToMemory(store, style)
                                                  : exportToMemory(store, style, 3, 5);
        check(exported.messages.size() <= 1, "an export stops at its first message");
        check(exported.head == StoreHead::good || exported.text.empty(),
              "only a good head gives lines");
        check(exported.text.empty() || exported.text.ends_with("\r\n"),
              "the text ends with a whole line");
        // The lines must be readable again. A value that holds a tab moves
        // the columns after it, a coordinate of 300 digits among them, so a
        // line may be refused as too long.
        RecordList records;
        Imported again = importFromMemory(exported.text, style, records);
        check(again.read ? again.messages.empty()
                         : again.messages.size() == 1 && startsWith(again.messages[0], u"Line "),
              "an exported text imports again or is refused by its line");
        results.push_back(std::move(exported));
    }
    // Without a text beyond ISO 8859-1 the file is exactly the one-byte
    // export; with one, the same lines in UTF-8 after the mark.
    Exported latin1 = exportToMemory(store, DecimalStyle::point, fileBuffer, fileBuffer,
                                     ExportEncoding::latin1);
    check(latin1.messages == results[0].messages, "the character set changes no message");
    // (U+0122 takes two bytes either way: its low byte is a quote, doubled.)
    if (results[0].text.starts_with(utf8Mark))
        check(results[0].text.size() >= latin1.text.size() + utf8Mark.size(),
              "a UTF-8 export holds wide characters");
    else
        check(results[0].text == latin1.text, "an export that fits ISO 8859-1 writes it");
    // The style changes only the separator inside the coordinates, and the
    // buffers nothing at all.
    check(results[0].head == results[1].head, "both runs read the same head");
    check(results[0].messages == results[1].messages, "both runs report the same");
    check(results[0].text.size() == results[1].text.size(), "both runs give lines of one length");
}

void importTextBytes(const std::uint8_t* data, std::size_t size)
{
    // The first byte chooses the style (bit 0), the store writer (bit 1) and
    // the reader's buffer (bits 2 and 3); the rest is the text.
    unsigned choice = size > 0 ? data[0] : 0;
    std::string_view text = size > 0 ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)
                                     : std::string_view();
    DecimalStyle style = styles[choice & 1];
    StoreKind kind = (choice & 2) ? StoreKind::tourBookRecords : StoreKind::destinationBodies;
    std::uint32_t readerCapacity = readerCapacities[(choice >> 2) & 3];
    std::uint32_t writerCapacity = readerCapacity == fileBuffer ? fileBuffer : 7;

    RecordList records;
    Imported imported = importFromMemory(text, style, records, readerCapacity, kind);
    if (!imported.read) {
        check(imported.messages.size() == 1 && startsWith(imported.messages[0], u"Line "),
              "a refused text says which line");
        check(records.empty(), "a refused text leaves no records");
        return;
    }
    check(imported.messages.empty(), "a read text shows nothing");

    std::string store = storeOf(records, kind, writerCapacity);
    if (kind == StoreKind::tourBookRecords) {
        std::int32_t headers = 0;
        for (std::size_t i = 0; i < records.size(); ++i)
            headers += records[i].isTourHeader() ? 1 : 0;
        std::int32_t headCount = 0;
        check(store.size() >= 24, "a store file has its head");
        std::memcpy(&headCount, store.data() + 20, 4);  // little-endian hosts only
        check(headCount == headers, "a tour book counts its tours");
    }

    Exported exported = exportToMemory(store, style, readerCapacity, writerCapacity);
    check(exported.head == StoreHead::good, "a written store has a good head");
    check(exported.messages.empty(), "a written store exports without a message");

    // A text that the export cannot write as it is changes the lines (a code
    // unit narrowed to a tab or a line end, say): nothing to compare then.
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::size_t t = 0; t < DestinationRecord::textFieldCount; ++t)
            if (!textSurvives(records[i].text(static_cast<DestinationRecord::TextField>(t)),
                              exported.text))
                return;

    RecordList again;
    Imported reimported = importFromMemory(exported.text, style, again, fileBuffer, kind);
    check(reimported.read && reimported.messages.empty(), "the export imports again");
    check(again.size() == records.size(), "every record comes back");
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DestinationRecord& a = records[i];
        const DestinationRecord& b = again[i];
        // An address file holds no tours: what was read as a tour header
        // there is written, and read back, as a destination with its name.
        check(a.isTourHeader() == b.isTourHeader() ||
                  (kind == StoreKind::destinationBodies && a.isTourHeader()),
              "a record keeps its kind");
        // Texts of ISO 8859-1 characters whose bytes happen to make
        // well-formed UTF-8 (U+00C3 U+00A4, say), with no other byte above 7F
        // in the file, are read back as UTF-8: nothing to compare then.
        for (std::size_t t = 0; t < DestinationRecord::textFieldCount; ++t) {
            auto field = static_cast<DestinationRecord::TextField>(t);
            check(a.text(field) == b.text(field) || reimported.encoding == TextEncoding::utf8,
                  "a record keeps its texts");
        }
        if (!a.isTourHeader()) {
            check(coordinateSurvives(a.coordinate1, b.coordinate1), "coordinate1 comes back");
            check(coordinateSurvives(a.coordinate2, b.coordinate2), "coordinate2 comes back");
        }
    }
}

namespace {

// Reads GPX into a list; the outcome as readGpx gives it.
Outcome readGpxInto(std::string_view gpx, bool tourBook, CoordinateOrder order,
                    RecordList& records, GpxSummary& summary)
{
    Messages messages;
    MemorySource source(gpx);
    RecordListSink sink(records);
    Outcome read = readGpx(source, u"f.gpx", tourBook, order, u"f", sink, &summary);
    check(messages.texts.empty(), "the GPX reader shows nothing itself");
    return read;
}

bool sameDegrees(double a, double b)
{
    return std::fabs(a - b) <= 1e-8 || std::fabs(std::fabs(a - b) - 360.0) <= 1e-8;
}

}  // namespace

void importGpxBytes(const std::uint8_t* data, std::size_t size)
{
    unsigned choice = size > 0 ? data[0] : 0;
    std::string_view gpx = size > 0 ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)
                                    : std::string_view();
    const bool tourBook = (choice & 1) != 0;
    const CoordinateOrder order = (choice & 2) ? CoordinateOrder::lonLat : CoordinateOrder::latLon;

    RecordList records;
    GpxSummary summary;
    Outcome read = readGpxInto(gpx, tourBook, order, records, summary);
    if (!read) {
        const std::u16string text = describe(read);
        check(text.ends_with(u"; nothing was written.") ||
                  text.ends_with(u"; a route or waypoints are needed."),
              "a refused GPX says that nothing was written");
        return;
    }
    check(summary.version == 10 || summary.version == 11, "a read GPX has its version");
    check(summary.points == 0 || summary.firstName.has_value(), "the first point is kept");
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t t = 0; t < DestinationRecord::textFieldCount; ++t)
            check(records[i].text(static_cast<DestinationRecord::TextField>(t)).size() <= 255,
                  "every text fits a store string");
        if (tourBook)
            check(i > 0 || records[i].isTourHeader(), "a tour book begins with a tour");
        else
            check(!records[i].isTourHeader(), "an address book holds destinations only");
    }

    // Written as GPX again (coordinates as the store reader would give
    // them) and read back: the same records.
    MemorySink sink;
    BufferedWriter out(sink, 7);
    GpxWriter writer(out, tourBook, order, "qzconv fuzz");
    for (std::size_t i = 0; i < records.size(); ++i) {
        DestinationRecordView view = records[i].view();
        view.coordinate1 *= radiansToDegrees * degreesToRadians;
        view.coordinate2 *= radiansToDegrees * degreesToRadians;
        check(records[i].isTourHeader() || GpxWriter::fitsGpx(view, order),
              "a point read from GPX fits GPX");
        check(writer.put(view).ok(), "the writer takes every record");
    }
    check(writer.finish().ok(), "the writer finishes");
    RecordList again;
    GpxSummary summaryAgain;
    Outcome reread = readGpxInto(sink.bytes(), tourBook, order, again, summaryAgain);
    check(reread.ok(), "what the writer wrote reads again");
    check(again.size() == records.size(), "every record comes back");
    for (std::size_t i = 0; i < records.size(); ++i) {
        check(again[i].isTourHeader() == records[i].isTourHeader(), "a record keeps its kind");
        for (std::size_t t = 0; t < DestinationRecord::textFieldCount; ++t) {
            auto field = static_cast<DestinationRecord::TextField>(t);
            check(again[i].text(field) == records[i].text(field), "a record keeps its texts");
        }
        if (!records[i].isTourHeader()) {
            check(sameDegrees(again[i].coordinate1, records[i].coordinate1), "coordinate1 comes back");
            check(sameDegrees(again[i].coordinate2, records[i].coordinate2), "coordinate2 comes back");
        }
    }
}

}  // namespace qz::fuzz
