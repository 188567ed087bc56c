// The GPX writer: records become <wpt>s or <rte>s with <rtept>s, as Gpx.h
// lays them out. It only escapes; the bytes depend on the records alone (no
// time stamp), so the same store always gives the same file.
#include <charconv>
#include <cmath>
#include <utility>

#include "exchange/Gpx.h"
#include "store/Columns.h"
#include "store/StoreStream.h"
#include "platform/Text.h"

namespace qz {

namespace gpx {

double gpxDegrees(double recordDegrees)
{
    // The store reader's 180/pi undone and the store writer's pi/180 taken
    // back: the place the store writer makes of these degrees is where the
    // record stands (the two factors are not exactly inverse doubles).
    return recordDegrees / radiansToDegrees / degreesToRadians;
}

double radiansDegrees(double radians)
{
    return radians / degreesToRadians;
}

std::string formatDegrees(double degrees)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 9);
    std::string text(buffer, result.ptr);
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-')
        text.erase(0, 1);  // -0.000000000
    return text;
}

std::string formatShowingWhy(double degrees)
{
    auto beyond = [](double value) {
        return std::pair(std::fabs(value) >= 90.0000000005, std::fabs(value) >= 180.0000000005);
    };
    std::string text;
    for (int decimals = 6; decimals <= 17; ++decimals) {
        char buffer[400];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees,
                                    std::chars_format::fixed, decimals);
        text.assign(buffer, result.ptr);
        // Rounded up, a value may only seem to lie beyond: cut off, too, it
        // must lie where it does.
        double back = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        double scale = std::pow(10.0, decimals);
        double cut = std::trunc(degrees * scale) / scale;
        if (beyond(back) == beyond(degrees) && beyond(cut) == beyond(degrees))
            break;
    }
    return text;
}

std::string formatExactly(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::u16string blanked(std::u16string_view text)
{
    std::u16string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        char16_t c = result[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < result.size() && result[i + 1] >= 0xDC00 &&
            result[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (!holdable(c))
            result[i] = u' ';
    }
    return result;
}

double gpxLongitude(double degrees)
{
    if (degrees >= 179.9999999995 && degrees <= 180.0000000005)
        return degrees - 360.0;
    return degrees;
}

bool holdable(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::u16string asOthersRead(std::u16string_view text)
{
    auto white = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    std::u16string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size() && white(text[i]))
        ++i;
    std::size_t end = text.size();
    while (end > i && white(text[end - 1]))
        --end;
    while (i < end) {
        if (!white(text[i])) {
            result += text[i++];
            continue;
        }
        std::size_t run = i;
        bool lineBreak = false;
        while (run < end && white(text[run])) {
            lineBreak = lineBreak || text[run] == u'\n' || text[run] == u'\r';
            ++run;
        }
        if (lineBreak)
            result += u' ';
        else
            result.append(text.substr(i, run - i));
        i = run;
    }
    return result;
}

}  // namespace gpx

namespace {

using Field = DestinationRecord::TextField;

// The texts after the name in the text file's column order, and their
// element names in the extension.
struct NamedField {
    Field field;
    std::string_view element;
};
constexpr auto named(bool byName)
{
    std::array<NamedField, DestinationRecord::textFieldCount - 1> fields{};
    const auto texts = otherTexts(byName);  // store/Columns.h
    for (std::size_t i = 0; i < texts.size(); ++i)
        fields[i] = {static_cast<Field>(texts[i].field), texts[i].name};
    return fields;
}
constexpr auto columnOrder = named(false);
constexpr auto extensionOrder = named(true);

// What becomes of a character that XML 1.0 cannot hold (a control, U+FFFE,
// U+FFFF, a surrogate without its other half): a blank in the standard
// elements, that other programs read; in this program's own elements an
// element that names its code unit, so that the text comes back exactly.
enum class Unholdable { blank, element };

// The text as XML character data in UTF-8: & < > " escaped, a carriage
// return as a reference (a parser would make a line feed of it).
void appendEscaped(std::string& out, std::u16string_view text, Unholdable unholdable = Unholdable::blank)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (!gpx::holdable(c)) {
            if (unholdable == Unholdable::blank) {
                out += ' ';
            } else {
                constexpr char hex[] = "0123456789ABCDEF";
                out += "<qz:unit hex=\"";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += hex[(c >> shift) & 0xF];
                out += "\"/>";
            }
            continue;
        }
        switch (c) {
        case u'&': out += "&amp;"; break;
        case u'<': out += "&lt;"; break;
        case u'>': out += "&gt;"; break;
        case u'"': out += "&quot;"; break;
        case u'\r': out += "&#13;"; break;
        default: appendUtf8(out, c);
        }
    }
}

// Whether a name, written in <name>, would not come back as it is: it holds
// a character that XML cannot, or blanks that readers trim or fold.
bool needsOwnName(std::u16string_view name)
{
    return gpx::asOthersRead(gpx::blanked(name)) != name;
}

void appendElement(std::string& out, std::string_view indent, std::string_view name,
                   std::u16string_view text, Unholdable unholdable = Unholdable::blank)
{
    out += indent;
    out += '<';
    out += name;
    out += '>';
    appendEscaped(out, text, unholdable);
    out += "</";
    out += name;
    out += ">\n";
}

// Latitude and longitude of the record: the store's radians (what the store
// writer makes of the record) and true degrees, longitude 180 (as written)
// turned to -180.
struct LatLon {
    double lat;
    double lon;
    double latRadians;
    double lonRadians;
};

LatLon latLon(const DestinationRecordView& record, CoordinateOrder order)
{
    double first = storeRadians(record.coordinate1, record.radians1);
    double second = storeRadians(record.coordinate2, record.radians2);
    if (order == CoordinateOrder::lonLat)
        std::swap(first, second);
    return {gpx::radiansDegrees(first), gpx::gpxLongitude(gpx::radiansDegrees(second)), first,
            second};
}

// This program's own copy of a text, when there is one, in <extensions>.
void appendOwnText(std::string& out, std::string_view indent, std::string_view element,
                   std::u16string_view text)
{
    appendElement(out, indent, "qz:" + std::string(element), text, Unholdable::element);
}

}  // namespace

GpxWriter::GpxWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order,
                     std::string_view creator)
    : out_(out), tourBook_(tourBook), order_(order), creator_(creator)
{
}

bool GpxWriter::fitsGpx(const DestinationRecordView& record, CoordinateOrder order)
{
    LatLon place = latLon(record, order);
    // As written: nine decimals.
    return std::isfinite(place.lat) && std::isfinite(place.lon) &&
           std::fabs(place.lat) < 90.0000000005 && place.lon > -180.0000000005 &&
           place.lon < 179.9999999995;
}

void GpxWriter::start()
{
    started_ = true;
    text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<gpx xmlns=\"";
    text_ += gpx::gpx11Namespace;
    text_ += "\" xmlns:qz=\"";
    text_ += gpx::ownNamespace;
    text_ += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" version=\"1.1\" "
             "creator=\"";
    appendEscaped(text_, std::u16string(creator_.begin(), creator_.end()));
    text_ += "\" xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
             "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n";
    out_.write(text_.data(), static_cast<std::uint32_t>(text_.size()));
}

void GpxWriter::point(const DestinationRecordView& record, std::string_view element)
{
    std::string_view indent = element == "rtept" ? "    " : "  ";
    std::string inner = std::string(indent) + "  ";
    std::string deeper = inner + "  ";
    LatLon place = latLon(record, order_);
    text_.clear();
    text_ += indent;
    text_ += '<';
    text_ += element;
    text_ += " lat=\"";
    text_ += gpx::formatDegrees(place.lat);
    text_ += "\" lon=\"";
    text_ += gpx::formatDegrees(place.lon);
    text_ += "\">\n";
    std::u16string_view name = record.text(Field::name);
    appendElement(text_, inner, "name", name);

    std::u16string description;
    for (const NamedField& column : columnOrder) {
        std::u16string_view text = record.text(column.field);
        if (text.empty())
            continue;
        if (!description.empty())
            description += u", ";
        description += text;
    }
    if (!description.empty())
        appendElement(text_, inner, "desc", description);
    text_ += inner;
    text_ += "<extensions>\n";
    if (needsOwnName(name))
        appendOwnText(text_, deeper, "name", name);
    for (const NamedField& named : extensionOrder) {
        std::u16string_view text = record.text(named.field);
        if (!text.empty())
            appendOwnText(text_, deeper, named.element, text);
    }
    // The store's own values, for this program to take back bit for bit.
    text_ += deeper;
    text_ += "<qz:radians lat=\"";
    text_ += gpx::formatExactly(place.latRadians);
    text_ += "\" lon=\"";
    text_ += gpx::formatExactly(place.lonRadians);
    text_ += "\"/>\n";
    text_ += inner;
    text_ += "</extensions>\n";
    text_ += indent;
    text_ += "</";
    text_ += element;
    text_ += ">\n";
    out_.write(text_.data(), static_cast<std::uint32_t>(text_.size()));
}

Outcome GpxWriter::put(const DestinationRecordView& record)
{
    if (!started_)
        start();
    if (!tourBook_) {
        point(record, "wpt");
        return {};
    }
    if (record.isTourHeader()) {
        text_.clear();
        if (inRoute_)
            text_ += "  </rte>\n";
        text_ += "  <rte>\n";
        std::u16string_view name = record.text(Field::name);
        appendElement(text_, "    ", "name", name);
        if (needsOwnName(name)) {
            text_ += "    <extensions>\n";
            appendOwnText(text_, "      ", "name", name);
            text_ += "    </extensions>\n";
        }
        out_.write(text_.data(), static_cast<std::uint32_t>(text_.size()));
        inRoute_ = true;
        return {};
    }
    point(record, inRoute_ ? "rtept" : "wpt");
    return {};
}

Outcome GpxWriter::finish()
{
    if (!started_)
        start();
    text_.clear();
    if (inRoute_)
        text_ += "  </rte>\n";
    text_ += "</gpx>\n";
    out_.write(text_.data(), static_cast<std::uint32_t>(text_.size()));
    out_.flush();
    return {};
}

}  // namespace qz
