// The GPX reader: Expat parses the file as it streams in and resolves the
// namespaces; the handlers below pick out points, routes and names by
// namespace and place, and hand a record to the sink at the end of every
// point. Hardened for files from anywhere: a DOCTYPE stops it (so there is
// no entity to expand and no external file to read; no external-entity
// handler is ever set), and so do a file, a tag or a text beyond the limits
// and elements nested too deep, before Expat would buffer them.
#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/Gpx.h"
#include "exchange/MapFault.h"
#include "exchange/XmlParser.h"
#include "store/Columns.h"
#include "platform/Charset.h"
#include "platform/Text.h"
#include "store/StoreStream.h"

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

// Whether the name `text` that Expat gives is `word`. Compared a character
// at a time up to the first that differs, without measuring `text` first:
// most names differ from a word at their first or second character.
bool sameName(const XML_Char* text, std::string_view word)
{
    for (char c : word)
        if (*text++ != c)
            return false;
    return *text == '\0';
}

// Whether `local` is `word`: lengths first, then the bytes, which the
// compiler compares in place for a word of known length.
template <std::size_t N>
bool is(std::string_view local, const char (&word)[N])
{
    return local.size() == N - 1 && std::memcmp(local.data(), word, N - 1) == 0;
}

// The local part of `name` when its namespace is `space` (not empty).
std::optional<std::string_view> localIn(std::string_view name, std::string_view space)
{
    if (name.size() <= space.size() || name[space.size()] != separator ||
        std::memcmp(name.data(), space.data(), space.size()) != 0)
        return std::nullopt;
    return name.substr(space.size() + 1);
}

// Appends the character data `bytes` (UTF-8, from Expat) to `out`: its
// ASCII start widened as it is, and the rest decoded.
void appendText(std::u16string& out, std::string_view bytes)
{
    std::size_t ascii = asciiPrefix(bytes);
    std::size_t at = out.size();
    out.resize(at + ascii);
    char16_t* to = out.data() + at;
    for (std::size_t i = 0; i < ascii; ++i)
        to[i] = static_cast<char16_t>(bytes[i]);
    if (ascii < bytes.size())
        appendFromUtf8(out, bytes.substr(ascii));
}

// Whether asOthersRead gives `text` back as it is: no blank at either end
// and no line break inside.
bool readsAsIs(std::u16string_view text)
{
    auto white = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    if (text.empty())
        return true;
    if (white(text.front()) || white(text.back()))
        return false;
    for (char16_t c : text)
        if (c == u'\n' || c == u'\r')
            return false;
    return true;
}

// An attribute's value kept past its start tag, its room reused.
struct Attribute {
    std::string text;
    bool present = false;

    void reset() { present = false; }
    void operator=(const XML_Char* value)
    {
        text.assign(value);
        present = true;
    }
    explicit operator bool() const { return present; }
    const std::string& operator*() const { return text; }
};

// The extension's element names and the fields they carry.
constexpr auto ownFields = [] {
    std::array<std::pair<std::string_view, Field>, DestinationRecord::textFieldCount - 1> fields{};
    const auto texts = otherTexts(true);  // store/Columns.h
    for (std::size_t i = 0; i < texts.size(); ++i)
        fields[i] = {texts[i].name, static_cast<Field>(texts[i].field)};
    return fields;
}();

bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isXmlBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A coordinate attribute: a decimal number (an exponent is taken too), with
// blanks around it; nothing else. A number too small for a double is 0, as
// one that is just large enough to be one comes close to it.
bool parseDegrees(std::string_view text, double& degrees)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.back())) || text.back() == '.'))
        return false;
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (result.ptr != end)
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        auto exponent = text.find_first_of("eE");
        bool tiny = exponent != std::string_view::npos
                        ? exponent + 1 < text.size() && text[exponent + 1] == '-'
                        : text.substr(0, text.find('.')).find_first_not_of("-0") ==
                              std::string_view::npos;
        if (!tiny)
            return false;
        value = text.front() == '-' ? -0.0 : 0.0;
    } else if (result.ec != std::errc() || !std::isfinite(value)) {
        return false;
    }
    degrees = value;
    return true;
}

// Whether `a` and `b` show the same with `decimals` decimals, found
// without writing them out when that is certain: both of one sign, not too
// large, and neither, scaled by 10^decimals, within 0.01 of a half, where the
// scaling's own rounding (below 0.0001 here) could tip it; else unknown.
std::optional<bool> quicklySame(double a, double b, int decimals)
{
    static constexpr double scales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (decimals > 9 || !(std::fabs(a) <= 1000.0) || !(std::fabs(b) <= 1000.0) ||
        std::signbit(a) != std::signbit(b))
        return std::nullopt;
    double rounded[2];
    const double values[2] = {std::fabs(a) * scales[decimals], std::fabs(b) * scales[decimals]};
    for (int i = 0; i < 2; ++i) {
        double whole = std::floor(values[i]);
        double fraction = values[i] - whole;  // exact
        if (std::fabs(fraction - 0.5) < 0.01)
            return std::nullopt;
        rounded[i] = fraction > 0.5 ? whole + 1.0 : whole;
    }
    return rounded[0] == rounded[1];
}

// Whether `degrees` rounds to the number `text` as far as `text` has
// decimals: what this program wrote beside a value it keeps more exactly,
// unless another program has moved the place since.
bool roundsTo(std::string_view text, double written, double degrees)
{
    text = trimmed(text);
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == 'e' || c == 'E'; }))
        return std::fabs(written - degrees) <= 5e-10;
    auto point = text.find('.');
    int decimals = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
    decimals = std::min(decimals, 17);
    if (auto same = quicklySame(written, degrees, decimals))
        return *same;
    auto format = [decimals](double value, char (&buffer)[400]) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    decimals);
        std::string_view formatted(buffer, static_cast<std::size_t>(result.ptr - buffer));
        if (formatted.find_first_not_of("-0.") == std::string_view::npos && formatted[0] == '-')
            formatted.remove_prefix(1);
        return formatted;
    };
    char first[400];
    char second[400];
    return format(written, first) == format(degrees, second);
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

// The one-byte character sets that Expat does not know itself
// (platform/Charset.h); for any other the reader keeps its name for the message.
int XMLCALL unknownEncoding(void* data, const XML_Char* name, XML_Encoding* info)
{
    const char16_t* high = namedSingleByteHigh(name);
    if (!high) {
        *static_cast<std::string*>(data) = name;
        return XML_STATUS_ERROR;
    }
    for (int i = 0; i < 256; ++i)
        info->map[i] = i < 0x80 ? i : high[i - 0x80] == 0xFFFF ? -1 : high[i - 0x80];
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// A text that the reader takes from an element and the elements inside it,
// their character data one after another.
struct Captured {
    std::u16string text;
    bool seen = false;      // the element was there (the first one counts)
    bool overflow = false;  // too long to be kept whole

    void clear()
    {
        text.clear();
        seen = false;
        overflow = false;
    }
};

// Beyond this many code units a text is too long however many blanks a
// reader folds away; no more of it is kept.
constexpr std::size_t captureLimit = 1 << 16;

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
        XmlParser parser(separator, limits_.maxParserMemory);
        if (!parser.get())
            throw std::bad_alloc();
        parser_ = parser.get();
        xml_ = &parser;
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::onStart, &Reader::onEnd);
        XML_SetStartDoctypeDeclHandler(parser_, &Reader::onDoctype);
        XML_SetUnknownEncodingHandler(parser_, unknownEncoding, &unknownCharset_);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

        std::vector<char> buffer(64 * 1024);
        std::uint64_t total = 0;
        std::uint64_t run = 0;  // bytes since the last < or >
        for (;;) {
            std::uint32_t got = in.read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            total += got;
            if (total > limits_.maxBytes)
                return refused(MapFault::tooLarge, static_cast<long long>(limits_.maxBytes));
            if (!withinRun(std::string_view(buffer.data(), got), run, limits_.maxRun))
                return refused(MapFault::runTooLong, limits_.maxRun);
            if (XML_Parse(parser_, buffer.data(), static_cast<int>(got), got == 0) !=
                XML_STATUS_OK)
                return failure();
            if (got == 0)
                break;
        }
        if (!summary_.version)  // Expat would have said so; a safety net
            return notGpx();
        if (summary_.points == 0 && summary_.routes == 0 && summary_.tracks > 0)
            return refused(MapFault::tracksOnly);
        // The waypoints outside routes make one tour after the routes.
        if (!waypoints_.empty()) {
            Captured& name = summary_.version == 11 ? fileName11_ : fileName10_;
            std::u16string tourName = gpx::asOthersRead(name.text);
            if (name.overflow || tourName.size() > gpx::maxTextLength) {
                Fault fault = mapFault(MapFault::fileNameTooLong, fileName_);
                fault.line = fileNameLine_;
                fault.detail = std::move(tourName);
                return Outcome::failed(std::move(fault));
            }
            if (tourName.empty())
                tourName = waypointTour_;
            if (Outcome put = putHeader(tourName); !put)
                return put;
            for (std::size_t i = 0; i < waypoints_.size(); ++i)
                if (Outcome put = sink_.put(waypoints_[i].view()); !put)
                    return put;
        }
        return {};
    }

private:
    static Reader& self(void* data) { return *static_cast<Reader*>(data); }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        Reader& reader = self(data);
        if (reader.depth_ == 0)
            reader.startRoot(splitName(name), attributes);
        else
            reader.start(reader.tag(name), attributes);
    }
    static void XMLCALL onEnd(void* data, const XML_Char*)
    {
        self(data).end();
    }
    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        Reader& reader = self(data);
        if (reader.capture_ && !reader.capture_->overflow) {
            appendText(reader.capture_->text, std::string_view(text, static_cast<std::size_t>(length)));
            if (reader.capture_->text.size() > captureLimit) {
                reader.capture_->text.resize(captureLimit);
                reader.capture_->overflow = true;
            }
        }
    }
    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        Reader& reader = self(data);
        Fault fault = reader.atParser(MapFault::doctype);
        fault.detail = u"GPX";
        reader.stop(std::move(fault));
    }

    // The file's fault of kind `what`, with a number the kind needs.
    Outcome refused(MapFault what, long long value = 0) const
    {
        Fault fault = mapFault(what, fileName_);
        fault.values[0] = value;
        return Outcome::failed(std::move(fault));
    }

    // The file's fault of kind `what` where the parser is.
    Fault atParser(MapFault what, long long value = 0) const
    {
        Fault fault = mapFault(what, fileName_);
        fault.line = XML_GetCurrentLineNumber(parser_);
        fault.column = XML_GetCurrentColumnNumber(parser_) + 1;
        fault.values[0] = value;
        return fault;
    }

    void stop(Fault fault) { stop(Outcome::failed(std::move(fault))); }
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
        if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY && xml_->overBudget())
            return xml_->refusal(fileName_);
        if (XML_GetErrorCode(parser_) == XML_ERROR_UNKNOWN_ENCODING && !unknownCharset_.empty()) {
            Fault fault = mapFault(MapFault::unknownCharset, fileName_);
            fault.detail = fromUtf8(unknownCharset_);
            return Outcome::failed(std::move(fault));
        }
        Fault fault = atParser(MapFault::notWellFormed);
        fault.detail = fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)));
        return Outcome::failed(std::move(fault));
    }

    Outcome notGpx() const { return refused(MapFault::notGpx); }

    // An element below the root: whether its namespace is the root's or
    // this program's own, and its local part (for those two).
    struct Tag {
        bool gpx = false;
        bool own = false;
        std::string_view local;
    };

    Tag tag(const XML_Char* name) const
    {
        std::string_view whole(name);
        if (gpxSpace_.empty()) {
            if (whole.find(separator) == std::string_view::npos)
                return {true, false, whole};
        } else if (auto local = localIn(whole, gpxSpace_)) {
            return {true, false, *local};
        }
        if (auto local = localIn(whole, gpx::ownNamespace))
            return {false, true, *local};
        return {};
    }

    template <std::size_t N>
    static bool isGpx(const Tag& tag, const char (&local)[N])
    {
        return tag.gpx && is(tag.local, local);
    }
    template <std::size_t N>
    static bool isOwn(const Tag& tag, const char (&local)[N])
    {
        return tag.own && is(tag.local, local);
    }

    // Takes the text of the element just begun, when it is the first of its
    // kind and no other text is being taken.
    void capture(Captured& target, bool own = false)
    {
        if (capture_ || target.seen)
            return;
        target.clear();
        target.seen = true;
        capture_ = &target;
        // Character data matters only while a text is taken: the blanks
        // between the other elements do not reach this reader at all.
        XML_SetCharacterDataHandler(parser_, &Reader::onText);
        captureDepth_ = depth_;
        captureOwn_ = own;
    }

    std::uint64_t line() const { return XML_GetCurrentLineNumber(parser_); }

    // The root: <gpx> of GPX 1.1 or 1.0, or without a namespace.
    void startRoot(const Name& name, const XML_Char** attributes)
    {
        if (++depth_ > limits_.maxDepth) {
            stop(atParser(MapFault::tooDeep, limits_.maxDepth));
            return;
        }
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
    }

    // An element inside the root.
    void start(const Tag& name, const XML_Char** attributes)
    {
        if (++depth_ > limits_.maxDepth) {
            stop(atParser(MapFault::tooDeep, limits_.maxDepth));
            return;
        }
        if (isOwn(name, "unit")) {
            // A character that XML cannot hold, inside one of this
            // program's texts: its code unit in hexadecimal.
            if (capture_ && captureOwn_ && !capture_->overflow)
                for (const XML_Char** a = attributes; *a; a += 2)
                    if (sameName(a[0], "hex")) {
                        std::string_view hex(a[1]);
                        unsigned value = 0;
                        auto result = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
                        if (result.ec == std::errc() && result.ptr == hex.data() + hex.size() &&
                            value <= 0xFFFF)
                            capture_->text += static_cast<char16_t>(value);
                    }
            return;
        }
        if (inPoint_) {
            if (depth_ == pointDepth_ + 1 && isGpx(name, "name")) {
                capture(pointName_);
            } else if (isOwn(name, "name")) {
                capture(ownName_, true);
            } else if (isOwn(name, "radians")) {
                for (const XML_Char** a = attributes; *a; a += 2) {
                    if (sameName(a[0], "lat"))
                        radiansLat_ = a[1];
                    else if (sameName(a[0], "lon"))
                        radiansLon_ = a[1];
                }
            } else if (name.own) {
                for (const auto& [element, field] : ownFields)
                    if (name.local.size() == element.size() && name.local.back() == element.back() &&
                        name.local == element) {
                        capture(texts_[field], true);
                        summary_.ownTexts = true;
                        break;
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
                routeLine_ = line();
                routeName_.clear();
                routeOwnName_.clear();
                routePoints_.clear();
            } else if (isGpx(name, "trk")) {
                ++summary_.tracks;
            } else if (isGpx(name, "metadata")) {
                inMetadata_ = true;
            } else if (isGpx(name, "name") && summary_.version == 10) {
                if (!fileName10_.seen)
                    fileNameLine_ = line();
                capture(fileName10_);
            }
            return;
        }
        if (depth_ == 3 && inMetadata_ && isGpx(name, "name")) {
            if (!fileName11_.seen)
                fileNameLine_ = line();
            capture(fileName11_);
            return;
        }
        if (inRoute_) {
            if (depth_ == 3 && isGpx(name, "rtept"))
                startPoint(attributes, false);
            else if (depth_ == 3 && isGpx(name, "name"))
                capture(routeName_);
            else if (isOwn(name, "name"))
                capture(routeOwnName_, true);
        }
    }

    void startPoint(const XML_Char** attributes, bool waypoint)
    {
        inPoint_ = true;
        pointDepth_ = depth_;
        pointIsWaypoint_ = waypoint;
        pointLine_ = line();
        ++summary_.points;
        if (waypoint)
            ++summary_.waypoints;
        pointName_.clear();
        ownName_.clear();
        for (Captured& text : texts_)
            text.clear();
        latText_.reset();
        lonText_.reset();
        radiansLat_.reset();
        radiansLon_.reset();
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (sameName(a[0], "lat"))
                latText_ = a[1];
            else if (sameName(a[0], "lon"))
                lonText_ = a[1];
        }
    }

    void end()
    {
        if (capture_ && depth_ == captureDepth_) {
            capture_ = nullptr;
            XML_SetCharacterDataHandler(parser_, nullptr);
        }
        if (inPoint_ && depth_ == pointDepth_)
            endPoint();
        else if (inRoute_ && depth_ == 2)
            endRoute();
        else if (inMetadata_ && depth_ == 2)
            inMetadata_ = false;
        --depth_;
    }

    // A name as other programs read it from <name>, or this program's own
    // copy of it, when there is one that gives that very name. The name
    // lives in `standard`, `own` or name_ until the next call.
    std::u16string_view nameOf(const Captured& standard, const Captured& own, bool& tooLong)
    {
        std::u16string_view name = standard.text;
        if (!readsAsIs(name)) {
            name_ = gpx::asOthersRead(name);
            name = name_;
        }
        tooLong = tooLong || standard.overflow;
        if (own.seen && !own.overflow && gpx::asOthersRead(gpx::blanked(own.text)) == name)
            name = own.text;
        tooLong = tooLong || name.size() > gpx::maxTextLength;
        return name;
    }

    Outcome putHeader(std::u16string_view name)
    {
        DestinationRecordView header;
        header.texts[Field::name] = name;
        header.flags = DestinationRecord::isTourHeaderFlag;
        return sink_.put(header);
    }

    void endRoute()
    {
        inRoute_ = false;
        if (!tourBook_)
            return;
        bool tooLong = false;
        std::u16string_view name = nameOf(routeName_, routeOwnName_, tooLong);
        if (tooLong) {
            Fault fault = mapFault(MapFault::routeTextTooLong, fileName_);
            fault.line = routeLine_;
            fault.values[0] = static_cast<long long>(summary_.routes);
            fault.detail = name;
            stop(std::move(fault));
            return;
        }
        if (Outcome put = putHeader(name); !put) {
            stop(std::move(put));
            return;
        }
        for (std::size_t i = 0; i < routePoints_.size(); ++i)
            if (Outcome put = sink_.put(routePoints_[i].view()); !put) {
                stop(std::move(put));
                return;
            }
        routePoints_.clear();
    }

    void endPoint()
    {
        inPoint_ = false;
        DestinationRecordView record;
        bool tooLong = false;
        std::u16string_view name = nameOf(pointName_, ownName_, tooLong);
        record.texts[Field::name] = name;
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            if (i == Field::name)
                continue;
            tooLong = tooLong || texts_[i].overflow || texts_[i].text.size() > gpx::maxTextLength;
            record.texts[i] = texts_[i].text;
        }
        // The point's fault: its line, number and name, and for a
        // coordinate which one (1 the latitude, 2 the longitude).
        auto refusedPoint = [&](MapFault what, std::uint64_t which = 0) {
            Fault fault = mapFault(what, fileName_);
            fault.line = pointLine_;
            fault.column = which;
            fault.values[0] = static_cast<long long>(summary_.points);
            fault.detail = name;
            return fault;
        };
        if (tooLong) {
            stop(refusedPoint(MapFault::pointTextTooLong));
            return;
        }
        double lat = 0.0;
        double lon = 0.0;
        if (!latText_ || !lonText_) {
            stop(refusedPoint(MapFault::missingAttribute, latText_ ? 2 : 1));
            return;
        }
        // The name and then the value refused, values[1] the name's length.
        auto notDegrees = [&](std::uint64_t which, const std::string& value) {
            Fault fault = refusedPoint(MapFault::notDegrees, which);
            fault.values[1] = static_cast<long long>(name.size());
            fault.detail += fromUtf8(value);
            return fault;
        };
        if (!parseDegrees(*latText_, lat) || std::fabs(lat) > 90.0) {
            stop(notDegrees(1, *latText_));
            return;
        }
        if (!parseDegrees(*lonText_, lon) || std::fabs(lon) > 180.0) {
            stop(notDegrees(2, *lonText_));
            return;
        }
        if (!summary_.firstName) {
            summary_.firstName = std::u16string(name);
            summary_.firstLatitude = lat;
            summary_.firstLongitude = lon;
        }
        record.coordinate1 = order_ == CoordinateOrder::latLon ? lat : lon;
        record.coordinate2 = order_ == CoordinateOrder::latLon ? lon : lat;
        // The store's own values that this program wrote beside them, unless
        // the place has been moved since.
        double latRadians = 0.0;
        double lonRadians = 0.0;
        if (radiansLat_ && radiansLon_ && parseExactly(*radiansLat_, latRadians) &&
            parseExactly(*radiansLon_, lonRadians) &&
            roundsTo(*latText_, lat, gpx::radiansDegrees(latRadians)) &&
            roundsTo(*lonText_, lon, gpx::gpxLongitude(gpx::radiansDegrees(lonRadians)))) {
            if (order_ == CoordinateOrder::lonLat)
                std::swap(latRadians, lonRadians);
            record.radians1 = latRadians;
            record.radians2 = lonRadians;
            record.coordinate1 = latRadians * radiansToDegrees;
            record.coordinate2 = lonRadians * radiansToDegrees;
        }

        if (!tourBook_) {
            if (Outcome put = sink_.put(record); !put)
                stop(std::move(put));
            return;
        }
        DestinationRecord& copy = (pointIsWaypoint_ ? waypoints_ : routePoints_).append();
        copy.setTexts(record.texts);
        copyValues(record, copy);
    }

    static bool parseExactly(std::string_view text, double& value)
    {
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        return result.ec == std::errc() && result.ptr == text.data() + text.size() &&
               std::isfinite(value);
    }

    std::u16string fileName_;
    bool tourBook_;
    CoordinateOrder order_;
    std::u16string_view waypointTour_;
    RecordSink& sink_;
    GpxSummary& summary_;
    const GpxLimits& limits_;

    XML_Parser parser_ = nullptr;
    const XmlParser* xml_ = nullptr;  // the parser, its memory counted
    Outcome outcome_;
    std::string unknownCharset_;  // the name of a character set not read here
    std::string gpxSpace_;
    std::uint32_t depth_ = 0;

    Captured* capture_ = nullptr;  // the text being taken, when one is
    std::uint32_t captureDepth_ = 0;
    bool captureOwn_ = false;  // one of this program's own texts

    bool inMetadata_ = false;
    Captured fileName10_;
    Captured fileName11_;
    std::uint64_t fileNameLine_ = 0;

    bool inRoute_ = false;
    std::uint64_t routeLine_ = 0;
    Captured routeName_;
    Captured routeOwnName_;
    RecordList routePoints_;  // a tour book's route, until its end

    bool inPoint_ = false;
    bool pointIsWaypoint_ = false;
    std::uint32_t pointDepth_ = 0;
    std::uint64_t pointLine_ = 0;
    Captured pointName_;
    Captured ownName_;
    std::u16string name_;  // a point's or route's name when it differs from its <name>
    std::array<Captured, DestinationRecord::textFieldCount> texts_;  // own texts but the name
    Attribute latText_;
    Attribute lonText_;
    Attribute radiansLat_;
    Attribute radiansLon_;

    RecordList waypoints_;  // a tour book's waypoints outside routes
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

}  // namespace qz
