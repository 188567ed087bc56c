#include "store/StoreReader.h"

#include <string>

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

int StoreReader::readText(Field field, std::int32_t* integer)
{
    int read = readStringOrInteger(store_, texts_[field], integer);
    if (read == storeReadString)
        record_.texts[field] = texts_[field].view();
    return read;
}

StoreRead StoreReader::next()
{
    record_.texts = {};
    coordinate1_ = 0.0;
    coordinate2_ = 0.0;
    stopCount_ = 0;
    tourRecord_ = false;

    // A destination's name, or the marker that begins a tour record or an
    // unnamed destination.
    if (store_.atEnd())
        return StoreRead::end;
    return nameOrMarker(&StoreReader::afterFirstMarker);
}

// After the first marker: an unnamed destination's layout value, a tour
// stop's 0, or a tour header's name.
StoreRead StoreReader::afterFirstMarker()
{
    std::int32_t value = 0;
    int read = readText(DestinationRecord::name, &value);
    if (read == storeReadInteger && value > 0)
        return body();  // the value was the layout value
    if (read == storeReadInteger && value == 0) {
        tourRecord_ = true;
        return stopName();
    }
    // A tour header: its name, or no name when a negative integer stands in
    // its place. The data may also have ended here.
    tourRecord_ = true;
    std::int32_t one = 0;  // not examined
    if (!readInteger(store_, one) || !readInteger(store_, stopCount_))
        return StoreRead::badFormat;
    return tourHeader();
}

// A tour stop's destination body: its name, or without a name its marker.
StoreRead StoreReader::stopName()
{
    return nameOrMarker(&StoreReader::layout);
}

StoreRead StoreReader::nameOrMarker(StoreRead (StoreReader::*afterMarker)())
{
    std::int32_t value = 0;
    switch (readText(DestinationRecord::name, &value)) {
    case storeReadString:
        return afterName();
    case storeReadInteger:
        if (value != RecordMarker)
            return StoreRead::badType;
        return (this->*afterMarker)();
    default:
        return StoreRead::badFormat;  // cut off in the name or the marker
    }
}

// The marker after a destination's name.
StoreRead StoreReader::afterName()
{
    std::int32_t marker = 0;
    if (!readInteger(store_, marker))
        return StoreRead::badFormat;
    if (marker != RecordMarker)
        return StoreRead::badType;
    return layout();
}

StoreRead StoreReader::layout()
{
    std::int32_t layoutValue = 0;  // 3 or 5; not examined
    if (!readInteger(store_, layoutValue))
        return StoreRead::badFormat;
    return body();
}

// From the component count to the closing value.
StoreRead StoreReader::body()
{
    std::int32_t count = 0;
    if (!readInteger(store_, count))
        return StoreRead::badFormat;
    for (; count > 0; --count) {
        if (!readInteger(store_, tag_) || !readInteger(store_, qualifier_))
            return StoreRead::badFormat;
        if (tag_ < 1 || tag_ > 5 || componentGroups[tag_ - 1].qualifier != qualifier_)
            return StoreRead::badComponent;
        // A tag that comes twice keeps the later text.
        if (readText(componentGroups[tag_ - 1].field) != storeReadString)
            return StoreRead::badFormat;
    }

    if (!readDouble(store_, coordinate1_) || !readDouble(store_, coordinate2_))
        return StoreRead::badFormat;

    // The first pair is text0 whatever its tag; then pairs up to the one
    // tagged 1, which is text1. The texts of other pairs are dropped.
    std::int32_t textTag = 0;
    if (!readInteger(store_, textTag) ||
        readText(DestinationRecord::text0) != storeReadString)
        return StoreRead::badFormat;
    do {
        if (!readInteger(store_, textTag) ||
            readText(DestinationRecord::text1) != storeReadString)
            return StoreRead::badFormat;
    } while (textTag != 1);

    std::int32_t closing = 0;  // not examined
    if (!readInteger(store_, closing))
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
