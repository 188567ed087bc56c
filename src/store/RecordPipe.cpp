#include "store/RecordPipe.h"

#include <algorithm>

namespace qz {

namespace {

// Three batches take turns: one being filled, one handed over, one being
// written.
constexpr std::size_t batchCount = 3;

std::size_t unitsOf(const DestinationRecordView& record)
{
    std::size_t units = 0;
    for (std::u16string_view text : record.texts)
        units += text.size();
    return units;
}

}  // namespace

RecordPipe::RecordPipe(RecordSink& next) : next_(next) {}

RecordPipe::~RecordPipe()
{
    stop();
}

Outcome RecordPipe::put(const DestinationRecordView& record)
{
    const std::size_t units = unitsOf(record);
    if (units > batchUnits) {
        // Too large to copy: everything before it first, then this one here.
        if (Outcome before = drain(); !before)
            return before;
        return next_.put(record);
    }
    if (!filling_) {
        made_ = 1;
        filling_ = std::make_unique<Batch>();
        filling_->records.reserve(batchRecords);
        filling_->texts = std::make_unique<char16_t[]>(batchUnits);
    } else if (filling_->records.size() == batchRecords || filling_->used + units > batchUnits) {
        handOver();
        if (Outcome taken = problem(); !taken)
            return taken;
    }
    Batch& batch = *filling_;
    DestinationRecordView copy = record;
    for (std::u16string_view& text : copy.texts) {
        char16_t* at = batch.texts.get() + batch.used;
        std::copy(text.begin(), text.end(), at);
        text = std::u16string_view(at, text.size());
        batch.used += text.size();
    }
    batch.records.push_back(copy);
    return {};
}

void RecordPipe::handOver()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !handed_ || failed_; });
    if (failed_) {
        // Nobody takes records any more.
        filling_->records.clear();
        filling_->used = 0;
        return;
    }
    handed_ = std::move(filling_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { work(); });
    changed_.notify_all();
    // Three at most: a free one, a new one while there are fewer, else the
    // next one that the other thread frees.
    if (!free_.empty()) {
        filling_ = std::move(free_.back());
        free_.pop_back();
        return;
    }
    if (made_ < batchCount) {
        ++made_;
        lock.unlock();
        filling_ = std::make_unique<Batch>();
        filling_->records.reserve(batchRecords);
        filling_->texts = std::make_unique<char16_t[]>(batchUnits);
        return;
    }
    changed_.wait(lock, [&] { return !free_.empty(); });
    filling_ = std::move(free_.back());
    free_.pop_back();
}

void RecordPipe::work()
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
        const bool done = !skip && putAll(*batch);
        batch->records.clear();
        batch->used = 0;
        lock.lock();
        if (!done)
            failed_ = true;
        free_.push_back(std::move(batch));
        busy_ = false;
        changed_.notify_all();
    }
}

bool RecordPipe::putAll(Batch& batch)
{
    try {
        for (const DestinationRecordView& record : batch.records) {
            if (Outcome put = next_.put(record); !put) {
                fault_ = std::move(put);
                return false;
            }
        }
        return true;
    } catch (...) {
        thrown_ = std::current_exception();
        return false;
    }
}

Outcome RecordPipe::drain()
{
    if (filling_ && !filling_->records.empty()) {
        if (thread_.joinable()) {
            handOver();
        } else {
            // No thread yet: the records are few enough to put here.
            const bool done = putAll(*filling_);
            filling_->records.clear();
            filling_->used = 0;
            if (!done) {
                std::lock_guard lock(mutex_);
                failed_ = true;
            }
        }
    }
    if (thread_.joinable()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !handed_ && !busy_; });
    }
    return problem();
}

Outcome RecordPipe::problem()
{
    std::lock_guard lock(mutex_);
    if (!failed_)
        return {};
    if (thrown_)
        std::rethrow_exception(thrown_);
    return fault_;
}

Outcome RecordPipe::finish()
{
    if (Outcome all = drain(); !all)
        return all;
    stop();
    return next_.finish();
}

void RecordPipe::stop() noexcept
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

}  // namespace qz
