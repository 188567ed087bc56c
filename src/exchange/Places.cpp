/*
 * Turns the points of map files into store records and records back into text. PointPutter::put
 * widens each UTF-8 text into the reused wide_ buffers and rejects over-long ones. It then keeps
 * the first point in the shared summary and hands the sink a record whose coordinates follow the
 * store's order. The free helpers parse numbers, shorten texts for messages, look up own field
 * names, read a record's degrees, write UTF-16 as UTF-8 and join the address components.
 */
#include "exchange/Places.h"

#include <charconv>
#include <cmath>

#include "platform/Text.h"

namespace qz::places {

using Field = DestinationRecord::TextField;

std::u16string shortened(std::u16string_view text)
{
    if (text.size() <= 40)
        return std::u16string(text);
    std::size_t keep = 40;
    // A high surrogate at unit 39 would be cut from its pair, so only 39 units are kept: 50 units
    // with a high surrogate at index 39 give 39 units plus "...".
    if (text[39] >= 0xD800 && text[39] <= 0xDBFF)
        keep = 39;
    return std::u16string(text.substr(0, keep)) + u"...";
}

bool parseNumber(std::string_view text, double& value)
{
    // from_chars takes no leading '+', so it is dropped here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // The last character must be a digit or '.', which turns away texts ending in a letter, such
    // as "inf", "nan" or a bare exponent like "1e".
    if (text.empty() || !(text.back() == '.' || (text.back() >= '0' && text.back() <= '9')))
        return false;
    double parsed = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed,
                                  std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::optional<Field> ownField(std::string_view name)
{
    for (const NamedField& named : ownFields)
        if (named.name == name)
            return named.field;
    return std::nullopt;
}

Outcome PointPutter::put(const Point& point, MapElement element, std::uint64_t number)
{
    DestinationRecordView record;
    bool tooLong = false;
    for (std::size_t i = 0; i < wide_.size(); ++i) {
        // Beyond four bytes per code unit the text is too long whatever it
        // holds.
        tooLong = tooLong || point.texts[i].size() > 4 * maxTextLength;
        // Longer texts were already marked too long, so the cut only bounds the widening work,
        // while the name still reaches the fault message.
        wide_[i] = fromUtf8(std::string_view(point.texts[i]).substr(0, 4 * maxTextLength + 4));
        // Up to 1020 bytes can still be too many units: 300 ASCII bytes widen to 300 units, above
        // 255.
        tooLong = tooLong || wide_[i].size() > maxTextLength;
        record.texts[i] = wide_[i];
    }
    if (tooLong)
        return Outcome::failed(
            elementFault(MapFault::elementTextTooLong, element, number, wide_[Field::name]));
    // Only the first point that passes the length check is kept, because a failed point returns
    // before this.
    if (!summary_.firstName) {
        summary_.firstName = wide_[Field::name];
        summary_.firstLatitude = point.latitude;
        summary_.firstLongitude = point.longitude;
    }
    ++summary_.points;
    // With any other order, coordinate1 holds the longitude and coordinate2 the latitude.
    const bool latFirst = order_ == CoordinateOrder::latLon;
    record.coordinate1 = latFirst ? point.latitude : point.longitude;
    record.coordinate2 = latFirst ? point.longitude : point.latitude;
    return sink_.put(record);
}

Outcome PointPutter::putTour(std::u16string_view name, MapElement element, std::uint64_t number)
{
    if (name.size() > maxTextLength)
        return Outcome::failed(elementFault(MapFault::elementTextTooLong, element, number,
                                            std::u16string(name)));
    DestinationRecordView header;
    header.texts[Field::name] = name;
    header.flags = DestinationRecord::isTourHeaderFlag;
    return sink_.put(header);
}

Outcome PointPutter::putTour(std::string_view name, MapElement element, std::uint64_t number)
{
    // The widened temporary lives until the end of the whole expression, so the view passed on
    // stays valid for the call.
    return putTour(std::u16string_view(fromUtf8(name.substr(0, 4 * maxTextLength + 4))), element,
                   number);
}

LatLon latLon(const DestinationRecordView& record, CoordinateOrder order)
{
    double first = gpx::gpxDegrees(record.coordinate1);
    double second = gpx::gpxDegrees(record.coordinate2);
    return order == CoordinateOrder::latLon ? LatLon{first, second} : LatLon{second, first};
}

void appendText(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x1F600, and the low
        // unit is skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        qz::appendUtf8(out, c);
    }
}

std::u16string joinedAddress(const DestinationRecordView& record)
{
    std::u16string address;
    // component5 comes before component4, the same order as ownFields.
    for (Field field : {Field::component1, Field::component2, Field::component3,
                        Field::component5, Field::component4}) {
        std::u16string_view text = record.text(field);
        if (text.empty())
            continue;
        if (!address.empty())
            address += u", ";
        address += text;
    }
    return address;
}

}  // namespace qz::places
