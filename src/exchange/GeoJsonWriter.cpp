// The GeoJSON writer: records become Point features, as GeoJson.h lays
// them out. The bytes depend on the records alone.
#include "exchange/GeoJson.h"

#include <cstdio>

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

// The text as a JSON string in UTF-8: " and \ escaped, the control
// characters as \uXXXX (\n, \r, \t as such), a lone surrogate left out.
void appendString(std::string& out, std::u16string_view text)
{
    std::string utf8;
    places::appendText(utf8, text);
    out += '"';
    for (char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

}  // namespace

GeoJsonWriter::GeoJsonWriter(BufferedWriter& out, bool tourBook, CoordinateOrder order,
                             std::u16string_view collectionName)
    : out_(out), tourBook_(tourBook), order_(order), collectionName_(collectionName)
{
}

void GeoJsonWriter::write(const std::string& text)
{
    out_.write(text.data(), static_cast<std::uint32_t>(text.size()));
}

void GeoJsonWriter::start()
{
    started_ = true;
    text_ = "{\"type\": \"FeatureCollection\", \"name\": ";
    appendString(text_, collectionName_);
    text_ += ", \"features\": [\n";
    write(text_);
}

Outcome GeoJsonWriter::put(const DestinationRecordView& record)
{
    if (!started_)
        start();
    text_.clear();
    auto separate = [&] {
        if (!first_)
            text_ += ",\n";
        first_ = false;
    };
    if (tourBook_ && record.isTourHeader()) {
        // Written when its first stop comes; an empty tour at the next
        // header or the end.
        if (inTour_ && stop_ == 0) {
            separate();
            text_ += "{\"type\": \"Feature\", \"geometry\": null, \"properties\": {\"tour\": ";
            appendString(text_, tour_);
            text_ += ", \"stops\": 0}}";
            write(text_);
        }
        inTour_ = true;
        tour_ = record.text(Field::name);
        stop_ = 0;
        return {};
    }
    separate();
    places::LatLon place = places::latLon(record, order_);
    text_ += "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": [";
    text_ += gpx::formatDegrees(place.longitude);
    text_ += ", ";
    text_ += gpx::formatDegrees(place.latitude);
    text_ += "]}, \"properties\": {";
    bool firstField = true;
    for (const places::NamedField& named : places::ownFields) {
        if (!firstField)
            text_ += ", ";
        firstField = false;
        text_ += '"';
        text_ += named.name;
        text_ += "\": ";
        appendString(text_, record.text(named.field));
    }
    if (tourBook_ && inTour_) {
        text_ += ", \"tour\": ";
        appendString(text_, tour_);
        text_ += ", \"stop\": ";
        text_ += std::to_string(++stop_);
    }
    text_ += "}}";
    write(text_);
    return {};
}

Outcome GeoJsonWriter::finish()
{
    if (!started_)
        start();
    if (inTour_ && stop_ == 0) {
        // The last tour has no stops.
        DestinationRecordView none;
        none.flags = DestinationRecord::isTourHeaderFlag;
        if (Outcome put = GeoJsonWriter::put(none); !put)
            return put;
    }
    text_ = "\n]}\n";
    write(text_);
    out_.flush();
    return {};
}

}  // namespace qz
