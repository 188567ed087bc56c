#include "store/StoreReader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

StoreHead readStoreHead(BufferedReader& store)
{
    if (store.atEnd())
        return StoreHead::empty;
    StoreText version;
    std::int32_t headCount = 0;
    if (readStringOrInteger(store, version) != storeReadString || version.view() != StoreVersion ||
        !readInteger(store, headCount))
        return StoreHead::bad;
    return StoreHead::good;
}

namespace {

// Where a record is decoded from. The stream cursor reads through the
// buffered reader and copies each text into the reader's own buffer for its
// field; the bytes cursor reads a record that lies whole in the buffer and
// points its texts at the bytes there, copying nothing. Both give what the
// store stream's functions give (StoreStream.h).
class StreamCursor {
public:
    StreamCursor(BufferedReader& store, std::array<StoreText, DestinationRecord::textFieldCount>& texts)
        : store_(store), texts_(texts)
    {
    }
    bool integer(std::int32_t& value) { return readInteger(store_, value); }
    bool real(double& value) { return readDouble(store_, value); }
    int text(DestinationRecord::TextField field, std::u16string_view& view, std::int32_t* integer)
    {
        int read = readStringOrInteger(store_, texts_[field], integer);
        if (read == storeReadString)
            view = texts_[field].view();
        return read;
    }

private:
    BufferedReader& store_;
    std::array<StoreText, DestinationRecord::textFieldCount>& texts_;
};

class BytesCursor {
public:
    explicit BytesCursor(std::string_view bytes)
        : at_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(at_ + bytes.size())
    {
    }
    std::size_t used(std::string_view bytes) const
    {
        return static_cast<std::size_t>(at_ - reinterpret_cast<const unsigned char*>(bytes.data()));
    }

    bool integer(std::int32_t& value)
    {
        if (end_ - at_ < 4)
            return ranOut();
        value = static_cast<std::int32_t>(loadLittle32(at_));
        at_ += 4;
        return true;
    }
    bool real(double& value)
    {
        if (end_ - at_ < 8)
            return ranOut();
        value = loadLittleDouble(at_);
        at_ += 8;
        return true;
    }
    int text(DestinationRecord::TextField, std::u16string_view& view, std::int32_t* integer)
    {
        if (end_ - at_ < 4)
            return ranOut();
        if (isStringHead(at_)) {
            const std::size_t length = at_[3];
            if (static_cast<std::size_t>(end_ - at_ - 4) < 2 * length)
                return ranOut();
            // The code units as they lie (little-endian, as the host keeps
            // them); the caller made sure they lie at an even address.
            view = std::u16string_view(reinterpret_cast<const char16_t*>(at_ + 4), length);
            at_ += 4 + 2 * length;
            return storeReadString;
        }
        at_ += 4;  // taken, as the stream takes them
        if (!integer)
            return storeReadFailed;
        *integer = static_cast<std::int32_t>(loadLittle32(at_ - 4));
        return storeReadInteger;
    }

private:
    // The bytes ran out: as at the end of the data, every read after this
    // one fails too (the record is then read again through the stream).
    int ranOut()
    {
        at_ = end_;
        return storeReadFailed;
    }

    const unsigned char* at_;
    const unsigned char* end_;
};

}  // namespace

StoreRead StoreReader::next()
{
    // Most records lie whole in the reader's buffer: they are decoded there,
    // and their texts point into it. One that runs past the buffered bytes
    // (or fails in any way) is read again through the stream, which
    // refills the buffer and tells exactly how a failing one fails.
    const std::string_view bytes = store_.buffered();
    if (bytes.empty())
        return StoreRead::end;
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(char16_t) == 0) {
        BytesCursor in(bytes);
        if (decode(in) == StoreRead::record) {
            store_.consume(static_cast<std::uint32_t>(in.used(bytes)));
            return StoreRead::record;
        }
    }
    StreamCursor in(store_, texts_);
    return decode(in);
}

template <typename Cursor>
StoreRead StoreReader::decode(Cursor& in)
{
    record_.texts.fill({});  // not "= {}": see DestinationRecordView::clear
    coordinate1_ = 0.0;
    coordinate2_ = 0.0;
    stopCount_ = 0;
    tourRecord_ = false;

    // A destination's name, or the marker that begins a tour record or an
    // unnamed destination.
    return nameOrMarker(in, false);
}

// A destination's name, then afterName(); or in its place the marker, then
// afterFirstMarker() at the start of a record, or layout() in a tour stop.
template <typename Cursor>
StoreRead StoreReader::nameOrMarker(Cursor& in, bool inTourStop)
{
    std::int32_t value = 0;
    switch (in.text(DestinationRecord::name, record_.texts[DestinationRecord::name], &value)) {
    case storeReadString:
        return afterName(in);
    case storeReadInteger:
        if (value != RecordMarker)
            return StoreRead::badType;
        return inTourStop ? layout(in) : afterFirstMarker(in);
    default:
        return StoreRead::badFormat;  // cut off in the name or the marker
    }
}

// After the first marker: an unnamed destination's layout value, a tour
// stop's 0, or a tour header's name.
template <typename Cursor>
StoreRead StoreReader::afterFirstMarker(Cursor& in)
{
    std::int32_t value = 0;
    int read = in.text(DestinationRecord::name, record_.texts[DestinationRecord::name], &value);
    if (read == storeReadInteger && value > 0)
        return body(in);  // the value was the layout value
    if (read == storeReadInteger && value == 0) {
        // A tour stop's destination body: its name, or without a name its marker.
        tourRecord_ = true;
        return nameOrMarker(in, true);
    }
    // A tour header: its name, or no name when a negative integer stands in
    // its place. The data may also have ended here.
    tourRecord_ = true;
    std::int32_t one = 0;  // not examined
    if (!in.integer(one) || !in.integer(stopCount_))
        return StoreRead::badFormat;
    return tourHeader();
}

// The marker after a destination's name.
template <typename Cursor>
StoreRead StoreReader::afterName(Cursor& in)
{
    std::int32_t marker = 0;
    if (!in.integer(marker))
        return StoreRead::badFormat;
    if (marker != RecordMarker)
        return StoreRead::badType;
    return layout(in);
}

template <typename Cursor>
StoreRead StoreReader::layout(Cursor& in)
{
    std::int32_t layoutValue = 0;  // 3 or 5; not examined
    if (!in.integer(layoutValue))
        return StoreRead::badFormat;
    return body(in);
}

// From the component count to the closing value.
template <typename Cursor>
StoreRead StoreReader::body(Cursor& in)
{
    std::int32_t count = 0;
    if (!in.integer(count))
        return StoreRead::badFormat;
    for (; count > 0; --count) {
        if (!in.integer(tag_) || !in.integer(qualifier_))
            return StoreRead::badFormat;
        if (tag_ < 1 || tag_ > 5 || componentGroups[tag_ - 1].qualifier != qualifier_)
            return StoreRead::badComponent;
        // A tag that comes twice keeps the later text.
        const Field field = componentGroups[tag_ - 1].field;
        if (in.text(field, record_.texts[field], nullptr) != storeReadString)
            return StoreRead::badFormat;
    }

    if (!in.real(coordinate1_) || !in.real(coordinate2_))
        return StoreRead::badFormat;

    // The first pair is text0 whatever its tag; then pairs up to the one
    // tagged 1, which is text1. The texts of other pairs are dropped.
    std::int32_t textTag = 0;
    if (!in.integer(textTag) ||
        in.text(DestinationRecord::text0, record_.texts[DestinationRecord::text0], nullptr) !=
            storeReadString)
        return StoreRead::badFormat;
    do {
        if (!in.integer(textTag) ||
            in.text(DestinationRecord::text1, record_.texts[DestinationRecord::text1], nullptr) !=
                storeReadString)
            return StoreRead::badFormat;
    } while (textTag != 1);

    std::int32_t closing = 0;  // not examined
    if (!in.integer(closing))
        return StoreRead::badFormat;
    return destination();
}

StoreRead StoreReader::tourHeader()
{
    record_.flags = DestinationRecord::isTourHeaderFlag;
    record_.stopCount = stopCount_;
    record_.coordinate1 = 0.0;
    record_.coordinate2 = 0.0;
    record_.radians1 = std::numeric_limits<double>::quiet_NaN();
    record_.radians2 = std::numeric_limits<double>::quiet_NaN();
    return StoreRead::record;
}

StoreRead StoreReader::destination()
{
    record_.flags = 0;
    record_.stopCount = 0;
    record_.coordinate1 = coordinate1_ * radiansToDegrees;
    record_.coordinate2 = coordinate2_ * radiansToDegrees;
    record_.radians1 = coordinate1_;
    record_.radians2 = coordinate2_;
    return StoreRead::record;
}

Fault storeReadFault(StoreRead result, const StoreReader& reader)
{
    Fault fault;
    switch (result) {
    case StoreRead::badType:
        fault.kind = FaultKind::storeType;
        break;
    case StoreRead::badComponent:
        fault.kind = FaultKind::storeComponent;
        fault.values[0] = reader.badTag();
        fault.values[1] = reader.badQualifier();
        break;
    default:
        fault.kind = FaultKind::storeFormat;
        break;
    }
    return fault;
}

Outcome StoreRecordSource::readHead()
{
    if (!head_) {
        head_ = readStoreHead(store_);
        if (*head_ == StoreHead::bad)
            outcome_ = Outcome::failed(Fault(FaultKind::storeFormat));
    }
    return outcome_;
}

bool StoreRecordSource::next(DestinationRecordView& record)
{
    if (!head_ && !readHead())
        return false;
    if (*head_ != StoreHead::good || ended_)
        return false;
    const StoreRead read = reader_.next();
    if (read == StoreRead::record) {
        record = reader_.record();
        return true;
    }
    if (read != StoreRead::end)
        outcome_ = Outcome::failed(storeReadFault(read, reader_));
    ended_ = true;
    return false;
}

}  // namespace qz
