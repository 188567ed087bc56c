// Work handed from one thread to another in batches, so that two cores share
// one conversion: the caller fills a batch, hands it over and fills the next
// while the pipe's own thread takes the one before.
//
//   caller's thread                      the pipe's thread
//   fill filling(), handOver()   -->     take(batch), then the batch is
//   (at most two batches wait)           emptied and free again
//
// Three batches take turns (one filled, one handed over, one taken), so
// memory stays flat. No thread starts before the first handOver(): work
// that fits one batch is taken on the caller's thread, at drain().
//
// `take` runs for one batch at a time, in the order they were handed over.
// Its first problem (an Outcome that is not done, or anything it throws)
// stops the pipe: later batches are emptied without being taken, and the
// caller gets the problem from the handOver() or drain() that follows (a
// thrown one is thrown again there, on the caller's thread).
//
// A Batch has clear() and empty(); BatchPipe makes them with `make`.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Message.h"

namespace qz {

template <typename Batch>
class BatchPipe {
public:
    using Take = std::function<Outcome(Batch&)>;
    using Make = std::function<std::unique_ptr<Batch>()>;

    BatchPipe(Take take, Make make) : take_(std::move(take)), make_(std::move(make)) {}
    ~BatchPipe() { stop(); }
    BatchPipe(const BatchPipe&) = delete;
    BatchPipe& operator=(const BatchPipe&) = delete;

    // The batch being filled.
    Batch& filling()
    {
        if (!filling_) {
            filling_ = make_();
            made_ = 1;
        }
        return *filling_;
    }

    // Hands the batch being filled over and makes another the one being
    // filled. Gives the first problem of `take` so far.
    Outcome handOver()
    {
        filling();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !handed_ || failed_; });
        if (failed_) {
            filling_->clear();  // nobody takes it any more
            return problem(lock);
        }
        handed_ = std::move(filling_);
        if (!thread_.joinable())
            thread_ = std::thread([this] { work(); });
        changed_.notify_all();
        if (free_.empty() && made_ < batchCount) {
            ++made_;
            lock.unlock();
            filling_ = make_();
            return {};
        }
        changed_.wait(lock, [&] { return !free_.empty(); });
        filling_ = std::move(free_.back());
        free_.pop_back();
        return {};
    }

    // Waits until every batch handed over, and the one being filled, has
    // been taken; gives the first problem of `take`.
    Outcome drain()
    {
        if (filling_ && !filling_->empty()) {
            if (thread_.joinable()) {
                if (Outcome handed = handOver(); !handed)
                    return handed;
            } else {
                // No thread yet: little enough to take here.
                const bool done = takeOne(*filling_);
                filling_->clear();
                if (!done) {
                    std::lock_guard lock(mutex_);
                    failed_ = true;
                }
            }
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !handed_ && !busy_; });
        return problem(lock);
    }

    // Runs `feed`, which fills and hands over batches, and waits until they
    // are all taken. Gives the first problem in the order of the work:
    // that of `take` with a batch handed over before whatever stopped
    // `feed`, or else what stopped `feed` (its outcome, or what it threw,
    // thrown again), as the work done on one thread would meet them.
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

    // Ends the pipe's thread; what was handed over and not taken is not.
    void stop() noexcept
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    static constexpr std::size_t batchCount = 3;

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return handed_ || stopping_; });
            if (stopping_)
                return;
            std::unique_ptr<Batch> batch = std::move(handed_);
            busy_ = true;
            const bool skip = failed_;
            changed_.notify_all();
            lock.unlock();
            const bool done = !skip && takeOne(*batch);
            batch->clear();
            lock.lock();
            if (!done)
                failed_ = true;
            free_.push_back(std::move(batch));
            busy_ = false;
            changed_.notify_all();
        }
    }

    // False at a problem, which fault_ or thrown_ then holds.
    bool takeOne(Batch& batch)
    {
        try {
            if (Outcome taken = take_(batch); !taken) {
                fault_ = std::move(taken);
                return false;
            }
            return true;
        } catch (...) {
            thrown_ = std::current_exception();
            return false;
        }
    }

    Outcome problem(std::unique_lock<std::mutex>& lock)
    {
        if (!failed_)
            return {};
        if (thrown_) {
            std::exception_ptr thrown = thrown_;
            lock.unlock();
            std::rethrow_exception(thrown);
        }
        return fault_;
    }

    Take take_;
    Make make_;
    std::unique_ptr<Batch> filling_;  // the caller's alone
    std::size_t made_ = 0;            // the caller's alone

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Batch>> free_;  // guarded by mutex_
    std::unique_ptr<Batch> handed_;             // guarded by mutex_
    bool busy_ = false;                         // guarded by mutex_
    bool stopping_ = false;                     // guarded by mutex_
    bool failed_ = false;                       // guarded by mutex_
    Outcome fault_;                             // set before failed_, read after it
    std::exception_ptr thrown_;                 // likewise
    std::thread thread_;
};

}  // namespace qz
