// Records on their way from one file to another: a RecordSource gives
// records one after another, in file order (the store reader's
// StoreRecordSource, a list), and a RecordSink takes them (the store writer,
// the line writer and the GPX writer through the format table of
// convert/Formats.h, a list, a counter). Problems come back as Outcomes;
// nothing here shows them.
#pragma once

#include "platform/Message.h"
#include "store/DestinationRecord.h"

namespace qz {

// Where records go, one after another.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Takes the next record. Its texts need to live only for the call.
    // Anything but done stops the conversion with that outcome.
    virtual Outcome put(const DestinationRecordView& record) = 0;
    // After the last record: completes what the records went into (writes
    // the counts, puts the new file in place). Not called after a problem.
    virtual Outcome finish() { return {}; }
};

// Where records come from, one after another.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // The next record in `record` and true; its texts stay valid until the
    // next call. False at the end of the records, or at a problem that
    // outcome() then tells.
    virtual bool next(DestinationRecordView& record) = 0;
    // Done after a clean end; otherwise the problem that stopped next().
    virtual Outcome outcome() const = 0;
};

// A sink that keeps a copy of every record in a list.
class RecordListSink final : public RecordSink {
public:
    explicit RecordListSink(RecordList& records) : records_(records) {}
    Outcome put(const DestinationRecordView& record) override
    {
        DestinationRecord& copy = records_.append();
        copy.setTexts(record.texts);
        copyValues(record, copy);
        return {};
    }

private:
    RecordList& records_;
};

// The records of a list, in list order.
class RecordListSource final : public RecordSource {
public:
    explicit RecordListSource(const RecordList& records) : records_(records) {}
    bool next(DestinationRecordView& record) override
    {
        if (next_ == records_.size())
            return false;
        record = records_[next_++].view();
        return true;
    }
    Outcome outcome() const override { return {}; }

private:
    const RecordList& records_;
    std::size_t next_ = 0;
};

// The loop of every conversion: each record of `source` into `sink`, then
// sink.finish(). Stops at the first problem of either side and gives it.
inline Outcome copyRecords(RecordSource& source, RecordSink& sink)
{
    DestinationRecordView record;
    while (source.next(record)) {
        if (Outcome put = sink.put(record); !put)
            return put;
    }
    if (Outcome read = source.outcome(); !read)
        return read;
    return sink.finish();
}

}  // namespace qz
