#include "store/RecordPipe.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qz {
namespace {

// The records a sink was given: each one's name and first coordinate, and
// whether finish() came (and on which thread everything came).
class Taking final : public RecordSink {
public:
    Outcome put(const DestinationRecordView& record) override
    {
        if (taken.size() == failAt)
            return Outcome::stopped(u"stopped at " + std::u16string(record.text(DestinationRecord::name)));
        if (taken.size() == throwAt)
            throw std::runtime_error("raised");
        taken.emplace_back(record.text(DestinationRecord::name));
        texts.emplace_back(record.text(DestinationRecord::text1));
        numbers.push_back(record.coordinate1);
        return {};
    }
    Outcome finish() override
    {
        finished = true;
        return {};
    }

    std::size_t failAt = SIZE_MAX;
    std::size_t throwAt = SIZE_MAX;
    std::vector<std::u16string> taken;
    std::vector<std::u16string> texts;
    std::vector<double> numbers;
    bool finished = false;
};

std::u16string nameOf(std::size_t i)
{
    std::u16string name = u"Record ";
    for (char c : std::to_string(i))
        name += static_cast<char16_t>(c);
    return name;
}

// Puts `count` records; record `big` (if any) with a text longer than a batch holds.
Outcome putRecords(RecordPipe& pipe, std::size_t count, std::size_t big = SIZE_MAX)
{
    const std::u16string longText(RecordPipe::batchUnits + 1, u'x');
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string name = nameOf(i);
        DestinationRecordView record;
        record.texts[DestinationRecord::name] = name;
        record.texts[DestinationRecord::text1] = i == big ? std::u16string_view(longText) : u"t";
        record.coordinate1 = static_cast<double>(i);
        if (Outcome put = pipe.put(record); !put)
            return put;
    }
    return {};
}

// Many batches, one record too large for any, and a few records that never
// fill one: each arrives once, in order, with its texts as they were.
TEST(RecordPipe, EveryRecordArrivesInOrderWithItsTexts)
{
    const std::size_t counts[] = {0, 1, RecordPipe::batchRecords, 10 * RecordPipe::batchRecords + 7};
    for (std::size_t count : counts) {
        SCOPED_TRACE(count);
        Taking sink;
        RecordPipe pipe(sink);
        ASSERT_TRUE(putRecords(pipe, count, count / 2));
        ASSERT_TRUE(pipe.finish());
        EXPECT_TRUE(sink.finished);
        ASSERT_EQ(sink.taken.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(sink.taken[i], nameOf(i));
            ASSERT_EQ(sink.numbers[i], static_cast<double>(i));
            ASSERT_EQ(sink.texts[i].size(), i == count / 2 ? RecordPipe::batchUnits + 1 : 1u);
        }
    }
}

// The sink's first problem stops the pipe: nothing after it reaches the
// sink, the caller hears of it at a later put() or at finish(), and the
// sink is not finished.
TEST(RecordPipe, TheSinksFirstProblemStopsIt)
{
    for (std::size_t failAt : {std::size_t{0}, std::size_t{5}, 3 * RecordPipe::batchRecords + 1}) {
        SCOPED_TRACE(failAt);
        Taking sink;
        sink.failAt = failAt;
        RecordPipe pipe(sink);
        Outcome put = putRecords(pipe, 8 * RecordPipe::batchRecords);
        Outcome finished = put ? pipe.finish() : pipe.drain();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.problem()->text, u"stopped at " + nameOf(failAt));
        EXPECT_EQ(sink.taken.size(), failAt);
        EXPECT_FALSE(sink.finished);
    }
}

TEST(RecordPipe, WhatTheSinkRaisesIsRaisedAgainOnTheCallersThread)
{
    Taking sink;
    sink.throwAt = 2 * RecordPipe::batchRecords + 3;
    RecordPipe pipe(sink);
    EXPECT_THROW(
        {
            if (putRecords(pipe, 6 * RecordPipe::batchRecords))
                (void)pipe.finish();
        },
        std::runtime_error);
    EXPECT_EQ(sink.taken.size(), sink.throwAt);
}

// feed() gives the first problem in the records' order, as one thread
// would meet it: the records put before a source's failure reach the sink
// first, and a problem of the sink with one of them comes before the
// source's.
TEST(RecordPipe, FeedGivesTheFirstProblemInTheRecordsOrder)
{
    const std::size_t before = 3 * RecordPipe::batchRecords + 5;
    {
        Taking sink;
        RecordPipe pipe(sink);
        EXPECT_THROW((void)pipe.feed([&] {
            (void)putRecords(pipe, before);
            throw std::runtime_error("read failed");
            return Outcome();
        }),
                     std::runtime_error);
        EXPECT_EQ(sink.taken.size(), before);
    }
    {
        Taking sink;
        RecordPipe pipe(sink);
        Outcome fed = pipe.feed([&] {
            (void)putRecords(pipe, before);
            return Outcome::stopped(std::u16string(u"the source stopped"));
        });
        ASSERT_FALSE(fed);
        EXPECT_EQ(fed.problem()->text, u"the source stopped");
        EXPECT_EQ(sink.taken.size(), before);
    }
    for (bool raise : {false, true}) {
        Taking sink;
        sink.failAt = before - 1;
        RecordPipe pipe(sink);
        Outcome fed = pipe.feed([&] {
            (void)putRecords(pipe, before);
            if (raise)
                throw std::runtime_error("read failed");
            return Outcome::stopped(std::u16string(u"the source stopped"));
        });
        ASSERT_FALSE(fed);
        EXPECT_EQ(fed.problem()->text, u"stopped at " + nameOf(before - 1));
    }
}

}  // namespace
}  // namespace qz
