// Two cores for one conversion: a sink that hands its records to another
// sink on a thread of its own (platform/BatchPipe.h), so that reading and
// decoding one file (on the caller's thread) and encoding and writing the
// other (on the pipe's thread) go on at the same time.
//
// A batch holds up to batchRecords records and batchUnits code units of
// their texts, copied (about 200 KiB). A record whose texts alone do not
// fit a batch is not copied: the pipe waits until the other thread has
// taken everything before it and hands it to `next` on the caller's thread.
// No thread starts before the first batch is full: a small file is
// converted on the caller's thread alone.
//
// `next` is only ever used by one thread at a time, and in the order of the
// records. Its first problem (an Outcome that is not done, or anything it
// throws) stops the pipe: the records after it are not given to it, and the
// caller gets the problem from the put(), drain() or finish() that follows
// (a thrown one is thrown again there). The pipe must end before `next`
// does; its end without finish() drops the records not yet taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/BatchPipe.h"
#include "platform/CacheLine.h"
#include "store/RecordFlow.h"

namespace qz {

class alignas(cacheLine) RecordPipe final : public RecordSink {
public:
    static constexpr std::size_t batchRecords = 1024;
    static constexpr std::size_t batchUnits = 64 * 1024;

    explicit RecordPipe(RecordSink& next);

    Outcome put(const DestinationRecordView& record) override;
    // Waits until every record has gone into `next`, then gives the first
    // problem, or next.finish() (called on the caller's thread).
    Outcome finish() override;
    // Waits until every record put so far has gone into `next`, and gives
    // the first problem.
    Outcome drain() { return pipe_.drain(); }
    // See BatchPipe::feed.
    template <typename Feed>
    Outcome feed(Feed&& feed)
    {
        return pipe_.feed(std::forward<Feed>(feed));
    }

private:
    // A record as the batch keeps it: its texts one after another in the
    // batch's texts, and their lengths (less to hand from core to core than
    // eight views).
    struct Packed {
        std::uint32_t lengths[DestinationRecord::textFieldCount];
        std::uint32_t flags;
        std::int32_t stopCount;
        double coordinate1;
        double coordinate2;
        double radians1;
        double radians2;
    };
    struct Batch {
        std::vector<Packed> records;
        std::unique_ptr<char16_t[]> texts = std::make_unique<char16_t[]>(batchUnits);
        std::size_t used = 0;

        bool empty() const { return records.empty(); }
        void clear()
        {
            records.clear();
            used = 0;
        }
    };

    RecordSink& next_;
    BatchPipe<Batch> pipe_;
};

}  // namespace qz
