// The store reader: store data, record by record, as DestinationRecords.
// The counterpart of the store writer; StoreStream.h describes the format.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/CacheLine.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"
#include "store/RecordFlow.h"
#include "store/StoreStream.h"

namespace qz {

// How the head of store data reads: no bytes at all (an empty data set), the
// version "V001.000" and its count (whose value is not used), or anything
// else.
enum class StoreHead { empty, good, bad };
StoreHead readStoreHead(BufferedReader& store);

// What reading one record gave.
enum class StoreRead {
    record,        // a destination body, tour header or tour stop, read whole
    end,           // the data ended where a record would begin
    badFormat,     // the data ended inside the record, or a string is missing
    badType,       // a marker or a record's first value is not 4299
    badComponent,  // a component group's tag and qualifier do not fit
};

// Reads the records that follow a good head, one after another. It
// recognises destination bodies, tour headers and tour stops wherever they
// stand, without knowing which data set it reads. After a failure the data
// is not where a record begins, so the caller stops there.
class StoreReader {
public:
    explicit StoreReader(BufferedReader& store) : store_(store) {}
    StoreReader(const StoreReader&) = delete;
    StoreReader& operator=(const StoreReader&) = delete;

    StoreRead next();

    // The record that the last next() read, when it gave StoreRead::record:
    // a tour header is flagged so and holds its name and stopCount; a
    // destination or tour stop holds its texts and its coordinates in
    // degrees. Nothing is carried over from the record before. Its texts
    // are views into the data's buffer or the reader's own, valid until the
    // next call of next() or the next read of the data: reading a record
    // that lies whole in the buffer copies no text, and none allocates.
    const DestinationRecordView& record() const { return record_; }

    // Whether the record that the last next() read is a tour header or a
    // tour stop, which only a tour book holds.
    bool isTourRecord() const { return tourRecord_; }

    // The group that gave StoreRead::badComponent.
    std::int32_t badTag() const { return tag_; }
    std::int32_t badQualifier() const { return qualifier_; }

private:
    using Field = DestinationRecord::TextField;

    // The record at the cursor (a stream, or bytes in the buffer): one
    // description of the record layouts for both.
    template <typename Cursor>
    StoreRead decode(Cursor& in);
    template <typename Cursor>
    StoreRead nameOrMarker(Cursor& in, bool inTourStop);
    template <typename Cursor>
    StoreRead afterFirstMarker(Cursor& in);
    template <typename Cursor>
    StoreRead afterName(Cursor& in);
    template <typename Cursor>
    StoreRead layout(Cursor& in);
    template <typename Cursor>
    StoreRead body(Cursor& in);
    StoreRead tourHeader();
    StoreRead destination();

    BufferedReader& store_;
    // The buffers that the record's texts point into, in TextField order.
    std::array<StoreText, DestinationRecord::textFieldCount> texts_;
    double coordinate1_ = 0.0;  // radians
    double coordinate2_ = 0.0;
    std::int32_t stopCount_ = 0;
    bool tourRecord_ = false;
    std::int32_t tag_ = 0;
    std::int32_t qualifier_ = 0;
    DestinationRecordView record_;
};

// The fault of a read that gave badFormat, badType or badComponent: the one
// place where a store read's result becomes a fault.
Fault storeReadFault(StoreRead result, const StoreReader& reader);

// Store data as a record source: its head, then its records. A wrong head
// or a record that does not decode stops it with its fault; data without
// bytes has no records.
class alignas(cacheLine) StoreRecordSource final : public RecordSource {
public:
    explicit StoreRecordSource(BufferedReader& store) : store_(store), reader_(store) {}
    // Data whose good head was read already: its records follow.
    struct PastHead {};
    StoreRecordSource(BufferedReader& store, PastHead)
        : store_(store), reader_(store), head_(StoreHead::good)
    {
    }

    // Reads the head (next() does it when not done before): done at a good
    // or an empty head, the fault of a bad one otherwise.
    Outcome readHead();
    // After readHead(): true when the data has no bytes at all.
    bool empty() const { return head_ == StoreHead::empty; }

    bool next(DestinationRecordView& record) override;
    Outcome outcome() const override { return outcome_; }
    // Whether the record that next() gave is a tour header or a tour stop.
    bool isTourRecord() const { return reader_.isTourRecord(); }

private:
    BufferedReader& store_;
    StoreReader reader_;
    std::optional<StoreHead> head_;
    bool ended_ = false;
    Outcome outcome_;
};

}  // namespace qz
