// The GPX reader: Expat parses the file as it streams in and resolves the
// namespaces; the handlers below pick out points, routes and names by
// namespace and place, and hand a record to the sink at the end of every
// point. Hardened for files from anywhere: a DOCTYPE stops it (so there is
// no entity to expand and no external file to read; no external-entity
// handler is ever set), and so do a file, a tag or a text beyond the limits
// and elements nested too deep, before Expat would buffer them.
#include <expat.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "exchange/Gpx.h"
#include "store/Columns.h"
#include "platform/Text.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

constexpr char separator = '\x01';  // between a name's namespace and its local part

struct Name {
    std::string_view space;  // the namespace URI, empty for none
    std::string_view local;
};

Name splitName(const XML_Char* name)
{
    std::string_view whole(name);
    auto at = whole.find(separator);
    if (at == std::string_view::npos)
        return {{}, whole};
    return {whole.substr(0, at), whole.substr(at + 1)};
}

// The extension's element names and the fields they carry.
constexpr auto ownFields = [] {
    std::array<std::pair<std::string_view, Field>, DestinationRecord::textFieldCount - 1> fields{};
    const auto texts = otherTexts(true);  // store/Columns.h
    for (std::size_t i = 0; i < texts.size(); ++i)
        fields[i] = {texts[i].name, static_cast<Field>(texts[i].field)};
    return fields;
}();

// A text as a message shows it: its first 40 code units, "..." when longer.
std::u16string shortened(std::u16string_view text)
{
    if (text.size() <= 40)
        return std::u16string(text);
    std::size_t keep = 40;
    if (text[39] >= 0xD800 && text[39] <= 0xDBFF)
        keep = 39;
    return std::u16string(text.substr(0, keep)) + u"...";
}

std::u16string decimalText(std::uint64_t value)
{
    return decimal(static_cast<long long>(value));
}

// A coordinate attribute: a decimal number (an exponent is taken too), with
// blanks around it; nothing else.
bool parseDegrees(std::string_view text, double& degrees)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.back())) || text.back() == '.'))
        return false;
    double value = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                  std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return false;
    degrees = value;
    return true;
}

bool isMarkup(char c)
{
    return c == '<' || c == '>';
}

// Whether no run of bytes without < or > grows beyond `limit` in `chunk`,
// `run` being the bytes of the run that the chunks before ended with; then
// `run` becomes the run that this chunk ends with. A run inside a chunk no
// larger than the limit can't exceed it, so only the chunk's two ends are
// looked at then.
bool withinRun(std::string_view chunk, std::uint64_t& run, std::uint64_t limit)
{
    if (chunk.size() > limit) {
        for (char c : chunk) {
            run = isMarkup(c) ? 0 : run + 1;
            if (run > limit)
                return false;
        }
        return true;
    }
    std::size_t first = 0;
    while (first < chunk.size() && !isMarkup(chunk[first]))
        ++first;
    if (first == chunk.size()) {
        run += chunk.size();
        return run <= limit;
    }
    if (run + first > limit)
        return false;
    std::size_t last = chunk.size() - 1;
    while (!isMarkup(chunk[last]))
        --last;
    run = chunk.size() - 1 - last;
    return true;
}

int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    std::string lower;
    for (const XML_Char* c = name; *c; ++c)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (lower != "windows-1252" && lower != "cp1252")
        return XML_STATUS_ERROR;
    for (int i = 0; i < 256; ++i)
        info->map[i] = fromWindows1252(static_cast<unsigned char>(i));
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

class Reader {
public:
    Reader(std::u16string_view fileName, bool tourBook, CoordinateOrder order,
           std::u16string_view waypointTour, RecordSink& sink, GpxSummary& summary,
           const GpxLimits& limits)
        : fileName_(fileName), tourBook_(tourBook), order_(order), waypointTour_(waypointTour),
          sink_(sink), summary_(summary), limits_(limits)
    {
    }

    Outcome read(ByteSource& in)
    {
        std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
            XML_ParserCreateNS(nullptr, separator), XML_ParserFree);
        if (!parser)
            throw std::bad_alloc();
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(parser_, &Reader::onText);
        XML_SetStartDoctypeDeclHandler(parser_, &Reader::onDoctype);
        XML_SetUnknownEncodingHandler(parser_, unknownEncoding, nullptr);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

        std::vector<char> buffer(64 * 1024);
        std::uint64_t total = 0;
        std::uint64_t run = 0;  // bytes since the last < or >
        for (;;) {
            std::uint32_t got = in.read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            total += got;
            if (total > limits_.maxBytes)
                return Outcome::stopped(fileName_ + u" is larger than " +
                                        decimalText(limits_.maxBytes) +
                                        u" bytes; nothing was written.");
            if (!withinRun(std::string_view(buffer.data(), got), run, limits_.maxRun))
                return Outcome::stopped(fileName_ + u" holds a tag or text longer than " +
                                        decimalText(limits_.maxRun) +
                                        u" bytes; nothing was written.");
            if (XML_Parse(parser_, buffer.data(), static_cast<int>(got), got == 0) !=
                XML_STATUS_OK)
                return failure();
            if (got == 0)
                break;
        }
        if (!summary_.version)  // Expat would have said so; a safety net
            return notGpx();
        if (summary_.points == 0 && summary_.routes == 0 && summary_.tracks > 0)
            return Outcome::stopped(fileName_ +
                                    u" holds tracks only; a route or waypoints are needed.");
        // Waypoints that came after a route make the waypoint tour at the end.
        if (!lateWaypoints_.empty()) {
            if (Outcome put = putHeader(fileTourName()); !put)
                return put;
            for (std::size_t i = 0; i < lateWaypoints_.size(); ++i)
                if (Outcome put = sink_.put(lateWaypoints_[i].view()); !put)
                    return put;
        }
        return {};
    }

private:
    static Reader& self(void* data) { return *static_cast<Reader*>(data); }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        self(data).start(splitName(name), attributes);
    }
    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        self(data).end(splitName(name));
    }
    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        Reader& reader = self(data);
        if (reader.capture_ && reader.depth_ == reader.captureDepth_ && !reader.captureTooLong_) {
            reader.capture_->append(text, static_cast<std::size_t>(length));
            // Beyond four bytes per code unit the text is too long whatever
            // it holds; keep no more of it.
            if (reader.capture_->size() > 4 * gpx::maxTextLength)
                reader.captureTooLong_ = true;
        }
    }
    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        Reader& reader = self(data);
        reader.stop(reader.fileName_ + u" holds a DOCTYPE (" + reader.where() +
                    u"), which GPX does not use; nothing was written.");
    }

    // "line L, column C" of where the parser is.
    std::u16string where() const
    {
        return u"line " + decimalText(XML_GetCurrentLineNumber(parser_)) + u", column " +
               decimalText(XML_GetCurrentColumnNumber(parser_) + 1);
    }

    void stop(std::u16string text)
    {
        if (outcome_.ok())
            outcome_ = Outcome::stopped(std::move(text));
        XML_StopParser(parser_, XML_FALSE);
    }
    void stop(Outcome outcome)
    {
        if (outcome_.ok())
            outcome_ = std::move(outcome);
        XML_StopParser(parser_, XML_FALSE);
    }

    Outcome failure()
    {
        if (!outcome_.ok())
            return std::move(outcome_);
        return Outcome::stopped(fileName_ + u" is not well-formed XML (" + where() + u": " +
                                fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_))) +
                                u"); nothing was written.");
    }

    Outcome notGpx() const
    {
        return Outcome::stopped(fileName_ + u" is not a GPX 1.0 or 1.1 file; nothing was written.");
    }

    bool isGpx(const Name& name, std::string_view local) const
    {
        return name.space == gpxSpace_ && name.local == local;
    }

    void capture(std::string& target)
    {
        target.clear();
        capture_ = &target;
        captureDepth_ = depth_;
        captureTooLong_ = false;
    }

    void start(const Name& name, const XML_Char** attributes)
    {
        if (++depth_ > limits_.maxDepth) {
            stop(fileName_ + u" nests its elements deeper than " + decimalText(limits_.maxDepth) +
                 u" (" + where() + u"); nothing was written.");
            return;
        }
        if (depth_ == 1) {
            bool known = name.space == gpx::gpx11Namespace || name.space == gpx::gpx10Namespace ||
                         name.space.empty();
            if (name.local != "gpx" || !known) {
                stop(notGpx());
                return;
            }
            gpxSpace_ = std::string(name.space);
            summary_.version = name.space == gpx::gpx11Namespace ? 11 : 10;
            if (name.space.empty())
                for (const XML_Char** a = attributes; *a; a += 2)
                    if (std::string_view(a[0]) == "version" && std::string_view(a[1]) == "1.1")
                        summary_.version = 11;
            return;
        }
        if (inPoint_) {
            if (depth_ == pointDepth_ + 1 && isGpx(name, "name")) {
                capture(texts_[Field::name]);
            } else if (name.space == gpx::ownNamespace) {
                for (const auto& [element, field] : ownFields)
                    if (name.local == element) {
                        capture(texts_[field]);
                        summary_.ownTexts = true;
                    }
            }
            return;
        }
        if (depth_ == 2) {
            if (isGpx(name, "wpt")) {
                startPoint(attributes, true);
            } else if (isGpx(name, "rte")) {
                inRoute_ = true;
                ++summary_.routes;
                routeHeaderPut_ = false;
                routeNameTooLong_ = false;
                routeName_.clear();
            } else if (isGpx(name, "trk")) {
                ++summary_.tracks;
            } else if (isGpx(name, "metadata")) {
                inMetadata_ = true;
            } else if (isGpx(name, "name") && summary_.version == 10) {
                capture(fileName10_);
            }
            return;
        }
        if (depth_ == 3 && inMetadata_ && isGpx(name, "name")) {
            capture(fileName11_);
            return;
        }
        if (depth_ == 3 && inRoute_) {
            if (isGpx(name, "rtept"))
                startPoint(attributes, false);
            else if (isGpx(name, "name"))
                capture(routeName_);
        }
    }

    void startPoint(const XML_Char** attributes, bool waypoint)
    {
        inPoint_ = true;
        pointDepth_ = depth_;
        pointIsWaypoint_ = waypoint;
        ++summary_.points;
        if (waypoint)
            ++summary_.waypoints;
        for (std::string& text : texts_)
            text.clear();
        latText_.reset();
        lonText_.reset();
        for (const XML_Char** a = attributes; *a; a += 2) {
            std::string_view attribute(a[0]);
            if (attribute == "lat")
                latText_ = a[1];
            else if (attribute == "lon")
                lonText_ = a[1];
        }
    }

    void end(const Name& name)
    {
        if (capture_ && depth_ == captureDepth_) {
            if (captureTooLong_ && capture_ == &routeName_)
                routeNameTooLong_ = true;
            else if (captureTooLong_ && inPoint_)
                pointTooLong_ = true;
            capture_ = nullptr;
        }
        if (inPoint_ && depth_ == pointDepth_)
            endPoint();
        else if (inRoute_ && depth_ == 2 && isGpx(name, "rte"))
            endRoute();
        else if (inMetadata_ && depth_ == 2)
            inMetadata_ = false;
        --depth_;
    }

    std::u16string fileTourName() const
    {
        std::u16string name = fromUtf8(summary_.version == 11 ? fileName11_ : fileName10_);
        if (name.empty() || name.size() > gpx::maxTextLength)
            return std::u16string(waypointTour_);
        return name;
    }

    Outcome putHeader(std::u16string_view name)
    {
        DestinationRecordView header;
        header.texts[Field::name] = name;
        header.flags = DestinationRecord::isTourHeaderFlag;
        return sink_.put(header);
    }

    // Puts the route's header once, before its first stop or at its end.
    bool putRouteHeader()
    {
        if (routeHeaderPut_)
            return true;
        routeHeaderPut_ = true;
        std::u16string name = fromUtf8(routeName_);
        if (name.size() > gpx::maxTextLength || routeNameTooLong_) {
            stop(u"Route " + decimalText(summary_.routes) + u" (\"" + shortened(name) +
                 u"\"): a text is longer than 255 characters; nothing was written.");
            return false;
        }
        if (Outcome put = putHeader(name); !put) {
            stop(std::move(put));
            return false;
        }
        return true;
    }

    void endRoute()
    {
        inRoute_ = false;
        if (tourBook_)
            putRouteHeader();
        routeName_.clear();
    }

    void endPoint()
    {
        inPoint_ = false;
        DestinationRecordView record;
        bool tooLong = pointTooLong_;
        pointTooLong_ = false;
        for (std::size_t i = 0; i < wide_.size(); ++i) {
            wide_[i].clear();
            appendFromUtf8(wide_[i], texts_[i]);
            tooLong = tooLong || wide_[i].size() > gpx::maxTextLength;
            record.texts[i] = wide_[i];
        }
        auto label = [&] {
            return u"Point " + decimalText(summary_.points) + u" (\"" +
                   shortened(wide_[Field::name]) + u"\"): ";
        };
        if (tooLong) {
            stop(label() + u"a text is longer than 255 characters; nothing was written.");
            return;
        }
        double lat = 0.0;
        double lon = 0.0;
        if (!latText_ || !parseDegrees(*latText_, lat) || std::fabs(lat) > 90.0) {
            stop(label() + u"\"" + shortened(fromUtf8(latText_.value_or(""))) +
                 u"\" is not a latitude; nothing was written.");
            return;
        }
        if (!lonText_ || !parseDegrees(*lonText_, lon) || std::fabs(lon) > 180.0) {
            stop(label() + u"\"" + shortened(fromUtf8(lonText_.value_or(""))) +
                 u"\" is not a longitude; nothing was written.");
            return;
        }
        if (!summary_.firstName) {
            summary_.firstName = wide_[Field::name];
            summary_.firstLatitude = lat;
            summary_.firstLongitude = lon;
        }
        record.coordinate1 = order_ == CoordinateOrder::latLon ? lat : lon;
        record.coordinate2 = order_ == CoordinateOrder::latLon ? lon : lat;

        if (tourBook_ && pointIsWaypoint_) {
            if (summary_.routes > 0) {
                // After a route: kept for the waypoint tour at the end.
                DestinationRecord& copy = lateWaypoints_.append();
                copy.setTexts(record.texts);
                copy.coordinate1 = record.coordinate1;
                copy.coordinate2 = record.coordinate2;
                return;
            }
            if (!waypointHeaderPut_) {
                waypointHeaderPut_ = true;
                if (Outcome put = putHeader(fileTourName()); !put) {
                    stop(std::move(put));
                    return;
                }
            }
        }
        if (tourBook_ && !pointIsWaypoint_ && !putRouteHeader())
            return;
        if (Outcome put = sink_.put(record); !put)
            stop(std::move(put));
    }

    std::u16string fileName_;
    bool tourBook_;
    CoordinateOrder order_;
    std::u16string_view waypointTour_;
    RecordSink& sink_;
    GpxSummary& summary_;
    const GpxLimits& limits_;

    XML_Parser parser_ = nullptr;
    Outcome outcome_;
    std::string gpxSpace_;
    std::uint32_t depth_ = 0;

    std::string* capture_ = nullptr;  // the text being read, when one is
    std::uint32_t captureDepth_ = 0;
    bool captureTooLong_ = false;

    bool inMetadata_ = false;
    std::string fileName10_;
    std::string fileName11_;

    bool inRoute_ = false;
    bool routeHeaderPut_ = false;
    bool routeNameTooLong_ = false;
    std::string routeName_;

    bool inPoint_ = false;
    bool pointIsWaypoint_ = false;
    bool pointTooLong_ = false;
    std::uint32_t pointDepth_ = 0;
    std::array<std::string, DestinationRecord::textFieldCount> texts_;  // UTF-8
    std::array<std::u16string, DestinationRecord::textFieldCount> wide_;  // the same, UTF-16
    std::optional<std::string> latText_;
    std::optional<std::string> lonText_;

    bool waypointHeaderPut_ = false;
    RecordList lateWaypoints_;
};

}  // namespace

Outcome readGpx(ByteSource& in, std::u16string_view fileName, bool tourBook,
                CoordinateOrder order, std::u16string_view waypointTour, RecordSink& sink,
                GpxSummary* summary, const GpxLimits& limits)
{
    GpxSummary ignored;
    Reader reader(fileName, tourBook, order, waypointTour, sink, summary ? *summary : ignored,
                  limits);
    return reader.read(in);
}

bool looksLikeGpx(std::string_view start)
{
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    while (!start.empty() && (start.front() == ' ' || start.front() == '\t' ||
                              start.front() == '\n' || start.front() == '\r'))
        start.remove_prefix(1);
    return start.starts_with("<?xml") || start.starts_with("<gpx");
}

}  // namespace qz
