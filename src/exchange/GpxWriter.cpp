// The GPX writer: records become <wpt>s or <rte>s with <rtept>s, as Gpx.h
// lays them out. It only escapes; the bytes depend on the records alone (no
// time stamp), so the same store always gives the same file.
#include <charconv>
#include <cmath>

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

std::string formatDegrees(double degrees)
{
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 9);
    std::string text(buffer, result.ptr);
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-')
        text.erase(0, 1);  // -0.000000000
    return text;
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

// The text as XML character data in UTF-8: & < > " escaped, a carriage
// return as a reference (a parser would make a line feed of it), and the
// characters that XML 1.0 does not allow (controls, U+FFFE, U+FFFF, a
// surrogate without its other half) left out.
void appendEscaped(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
                appendUtf8(out, c);
            }
            continue;
        }
        if ((c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
            continue;
        switch (c) {
        case u'&': out += "&amp;"; break;
        case u'<': out += "&lt;"; break;
        case u'>': out += "&gt;"; break;
        case u'"': out += "&quot;"; break;
        case u'\r': out += "&#13;"; break;
        case u'\t':
        case u'\n': out += static_cast<char>(c); break;
        default:
            if (c >= 0x20)
                appendUtf8(out, c);
        }
    }
}

void appendElement(std::string& out, std::string_view indent, std::string_view name,
                   std::u16string_view text)
{
    out += indent;
    out += '<';
    out += name;
    out += '>';
    appendEscaped(out, text);
    out += "</";
    out += name;
    out += ">\n";
}

// Latitude and longitude of the record, in GPX degrees, longitude 180
// (as written) turned to -180.
struct LatLon {
    double lat;
    double lon;
};

LatLon latLon(const DestinationRecordView& record, CoordinateOrder order)
{
    double first = gpx::gpxDegrees(record.coordinate1);
    double second = gpx::gpxDegrees(record.coordinate2);
    LatLon place = order == CoordinateOrder::latLon ? LatLon{first, second} : LatLon{second, first};
    if (place.lon >= 179.9999999995 && place.lon <= 180.0000000005)
        place.lon -= 360.0;
    return place;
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
    appendElement(text_, inner, "name", record.text(Field::name));

    std::u16string description;
    for (const NamedField& column : columnOrder) {
        std::u16string_view text = record.text(column.field);
        if (text.empty())
            continue;
        if (!description.empty())
            description += u", ";
        description += text;
    }
    if (!description.empty()) {
        appendElement(text_, inner, "desc", description);
        text_ += inner;
        text_ += "<extensions>\n";
        std::string deeper = inner + "  ";
        for (const NamedField& named : extensionOrder) {
            std::u16string_view text = record.text(named.field);
            if (!text.empty())
                appendElement(text_, deeper, "qz:" + std::string(named.element), text);
        }
        text_ += inner;
        text_ += "</extensions>\n";
    }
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
        appendElement(text_, "    ", "name", record.text(Field::name));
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
