// Two cores for one conversion: a sink that hands its records to another
// sink running on a thread of its own, so that reading and decoding one file
// (on the caller's thread) and encoding and writing the other (on the pipe's
// thread) go on at the same time.
//
//   caller's thread                          the pipe's thread
//   source.next() -> put(): copy into   -->  next.put() for each record of
//   the batch being filled; a full batch     a batch, then the batch is free
//   is handed over (at most two wait)        again
//
// A batch holds up to batchRecords records and batchUnits code units of
// their texts, copied (about 256 KiB); three batches take turns, so memory
// stays flat. A record whose texts alone do not fit a batch is not copied:
// the pipe waits until the other thread has taken everything before it and
// hands it to `next` on the caller's thread. No thread starts before the
// first batch is full: a small file is converted on the caller's thread
// alone.
//
// `next` is only ever used by one thread at a time, and in the order of the
// records. Its first problem (an Outcome that is not done, or anything it
// throws) stops the pipe: the records after it are not given to it, and the
// caller gets the problem from the put() or finish() that follows (a
// thrown one is thrown again there). The pipe must end before `next` does;
// its end without finish() drops the records not yet taken.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "store/RecordFlow.h"

namespace qz {

class RecordPipe final : public RecordSink {
public:
    static constexpr std::size_t batchRecords = 1024;
    static constexpr std::size_t batchUnits = 96 * 1024;

    explicit RecordPipe(RecordSink& next);
    ~RecordPipe() override;
    RecordPipe(const RecordPipe&) = delete;
    RecordPipe& operator=(const RecordPipe&) = delete;

    Outcome put(const DestinationRecordView& record) override;
    // Waits until every record has gone into `next`, then gives the first
    // problem, or next.finish() (called on the caller's thread).
    Outcome finish() override;
    // Waits until every record put so far has gone into `next`, and gives
    // the first problem.
    Outcome drain();

    // Runs `feed`, which puts records into the pipe (and may finish it), and
    // waits until `next` has taken them all. Gives the first problem in the
    // records' order: the pipe's, for a record put before whatever stopped
    // `feed`, or else what stopped `feed` (its outcome, or what it threw,
    // thrown again), as a conversion on one thread would.
    template <typename Feed>
    Outcome feed(Feed&& feed)
    {
        Outcome fed;
        try {
            fed = feed();
        } catch (...) {
            if (Outcome before = drain(); !before)
                return before;
            throw;
        }
        Outcome taken = drain();
        return taken ? fed : taken;
    }

private:
    struct Batch {
        std::vector<DestinationRecordView> records;
        std::unique_ptr<char16_t[]> texts;
        std::size_t used = 0;
    };

    // Hands the batch being filled to the other thread and takes a free one.
    void handOver();
    void work();
    // Puts the batch's records into `next` on this thread; false at a problem.
    bool putAll(Batch& batch);
    Outcome problem();
    void stop() noexcept;

    RecordSink& next_;
    std::unique_ptr<Batch> filling_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Batch>> free_;  // guarded by mutex_
    std::unique_ptr<Batch> handed_;             // guarded by mutex_
    std::size_t made_ = 0;                      // guarded by mutex_
    bool busy_ = false;                         // guarded by mutex_
    bool stopping_ = false;                     // guarded by mutex_
    bool failed_ = false;                       // guarded by mutex_
    Outcome fault_;                             // written before failed_ is set
    std::exception_ptr thrown_;                 // likewise
    std::thread thread_;
};

}  // namespace qz
