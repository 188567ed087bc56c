// How many records a conversion carried, for the dialog to tell.
#pragma once

#include <cstddef>

#include "platform/CacheLine.h"
#include "platform/Message.h"
#include "store/RecordFlow.h"

namespace qz {

struct RecordCount {
    std::size_t records = 0;      // every record: destinations, tour headers and stops
    std::size_t tourHeaders = 0;  // of them, the tour headers

    std::size_t stops() const { return records - tourHeaders; }

    template <class Record>
    void add(const Record& record)
    {
        ++records;
        if (record.isTourHeader())
            ++tourHeaders;
    }
};

// Counts the records it takes: a sink that keeps none (for a command that
// only checks a file), or that passes each on to another sink.
class alignas(cacheLine) RecordCounter final : public RecordSink {
public:
    RecordCounter() = default;
    explicit RecordCounter(RecordSink& next) : next_(&next) {}
    Outcome put(const DestinationRecordView& record) override
    {
        count.add(record);
        return next_ ? next_->put(record) : Outcome();
    }
    Outcome finish() override { return next_ ? next_->finish() : Outcome(); }

    RecordCount count;

private:
    RecordSink* next_ = nullptr;
};

}  // namespace qz
