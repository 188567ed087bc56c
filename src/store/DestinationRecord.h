// One destination, tour header or tour stop in memory, and the list that
// owns the records of an import until the store writer has written them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory_resource>
#include <string>
#include <string_view>

namespace qz {

struct DestinationRecordView;

// The eight texts of a record live in one block, one after another, so that
// a record costs about 100 bytes plus its characters: an import holds every
// record of its text file in memory before the store writer runs. A record
// that a RecordList makes takes that block from the list's text memory.
class DestinationRecord {
public:
    static constexpr std::uint32_t isTourHeaderFlag = 0x1;

    // The texts, in the record's field order.
    enum TextField : std::uint8_t {
        name,
        component1,
        component2,
        component3,
        component5,
        text0,
        text1,
        component4,
    };
    static constexpr std::size_t textFieldCount = 8;
    using Texts = std::array<std::u16string_view, textFieldCount>;

    // A new record: all texts empty, flags 0, stopCount 0, coordinates 0.0.
    // Its texts take their memory from `textMemory` (by default new/delete).
    DestinationRecord() = default;
    explicit DestinationRecord(std::pmr::memory_resource* textMemory) : texts_(textMemory) {}
    // A record that holds a copy of the view's texts and values.
    explicit DestinationRecord(const DestinationRecordView& view);

    // The record as a view: its texts stay in the record.
    DestinationRecordView view() const;

    std::u16string_view text(TextField field) const
    {
        std::uint32_t begin = field == 0 ? 0 : ends_[field - 1];
        return std::u16string_view(texts_).substr(begin, ends_[field] - begin);
    }
    // All eight texts at once, in TextField order (one allocation).
    void setTexts(const Texts& texts);
    void setText(TextField field, std::u16string_view value);

    bool isTourHeader() const { return (flags & isTourHeaderFlag) != 0; }

    std::uint32_t flags = 0;     // bit 0: isTourHeader
    std::int32_t stopCount = 0;  // for a tour header: the stops that follow it
    double coordinate1 = 0.0;    // degrees
    double coordinate2 = 0.0;    // degrees
    // The coordinates as a store file holds them (radians), when the record
    // came from one (or from a file that kept them): the store writer writes
    // them again bit for bit as long as they still give coordinate1 and
    // coordinate2 (storeRadians, store/StoreStream.h). NaN: not known.
    double radians1 = std::numeric_limits<double>::quiet_NaN();
    double radians2 = std::numeric_limits<double>::quiet_NaN();

private:
    std::pmr::u16string texts_;                         // the eight texts, one after another
    std::array<std::uint32_t, textFieldCount> ends_{};  // end of each text in texts_
};

// A record whose texts are views into memory that someone else keeps: what
// the store reader gives, straight from its decode buffers, and what the line
// writer takes. The same member names as DestinationRecord.
struct DestinationRecordView {
    using TextField = DestinationRecord::TextField;

    std::u16string_view text(TextField field) const { return texts[field]; }
    bool isTourHeader() const { return (flags & DestinationRecord::isTourHeaderFlag) != 0; }
    // Back to a new view's state, member by member: assigning a new view
    // clears the whole block, which GCC does with "rep stos" on x86-64, slow
    // to start for what a conversion does once a record.
    void clear();

    DestinationRecord::Texts texts{};
    std::uint32_t flags = 0;
    std::int32_t stopCount = 0;
    double coordinate1 = 0.0;
    double coordinate2 = 0.0;
    double radians1 = std::numeric_limits<double>::quiet_NaN();
    double radians2 = std::numeric_limits<double>::quiet_NaN();
};

// Copies a record's values beside its texts (flags, stopCount and the
// coordinates) to another: a DestinationRecord, a view, or anything with
// members of the same names.
template <typename From, typename To>
void copyValues(const From& from, To& to)
{
    to.flags = from.flags;
    to.stopCount = from.stopCount;
    to.coordinate1 = from.coordinate1;
    to.coordinate2 = from.coordinate2;
    to.radians1 = from.radians1;
    to.radians2 = from.radians2;
}

inline void DestinationRecordView::clear()
{
    texts.fill({});
    const DestinationRecordView fresh;  // for its values: the compiler keeps only those constants
    copyValues(fresh, *this);
}

inline DestinationRecord::DestinationRecord(const DestinationRecordView& view)
{
    copyValues(view, *this);
    setTexts(view.texts);
}

inline DestinationRecordView DestinationRecord::view() const
{
    DestinationRecordView view;
    std::uint32_t begin = 0;
    for (std::size_t i = 0; i < textFieldCount; ++i) {
        view.texts[i] = std::u16string_view(texts_.data() + begin, ends_[i] - begin);
        begin = ends_[i];
    }
    copyValues(*this, view);
    return view;
}

inline void DestinationRecord::setTexts(const Texts& texts)
{
    std::size_t total = 0;
    bool fromBlock = false;  // a view into the record's own block
    const std::less<const char16_t*> before;
    for (auto text : texts) {
        total += text.size();
        fromBlock = fromBlock || (!text.empty() && !before(text.data(), texts_.data()) &&
                                  before(text.data(), texts_.data() + texts_.size()));
    }
    std::array<std::uint32_t, textFieldCount> ends{};
    if (!fromBlock && total <= texts_.capacity()) {
        // A record that is filled again and again (the store reader's) keeps
        // its block.
        texts_.resize(total);
        char16_t* out = texts_.data();
        for (std::size_t i = 0; i < textFieldCount; ++i) {
            if (!texts[i].empty())  // an empty view may have no data pointer
                out = std::copy(texts[i].begin(), texts[i].end(), out);
            ends[i] = static_cast<std::uint32_t>(out - texts_.data());
        }
        ends_ = ends;
        return;
    }
    std::pmr::u16string block(texts_.get_allocator());
    block.reserve(total);
    for (std::size_t i = 0; i < textFieldCount; ++i) {
        block += texts[i];
        ends[i] = static_cast<std::uint32_t>(block.size());
    }
    texts_.swap(block);  // the views may point into the old block: swap last
    ends_ = ends;
}

inline void DestinationRecord::setText(TextField field, std::u16string_view value)
{
    Texts texts;
    for (std::size_t i = 0; i < textFieldCount; ++i)
        texts[i] = text(static_cast<TextField>(i));
    texts[field] = value;
    setTexts(texts);
}

// The ordered list of owned records. The records stand in the list itself,
// a block of them at a time, and the records that the list makes keep their
// texts in its text memory, large blocks filled one after another: a list of
// a million records costs no allocation per record, and clear() gives the
// memory back a block at a time instead of a million times. A record stays
// where it is while the list grows. Records are released by clear(), in list
// order (the first record first), in one pass; then the text memory.
class RecordList {
public:
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList() { clear(); }

    // Appends a new record (empty texts, flags 0, stopCount 0, coordinates
    // 0.0) and gives it, to be filled in.
    DestinationRecord& append() { return records_.emplace_back(&textMemory_); }
    void clear()
    {
        while (!records_.empty())
            records_.pop_front();
        textMemory_.release();
    }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    DestinationRecord& operator[](std::size_t position) { return records_[position]; }
    const DestinationRecord& operator[](std::size_t position) const { return records_[position]; }

private:
    std::pmr::monotonic_buffer_resource textMemory_;  // outlives the records
    std::deque<DestinationRecord> records_;
};

}  // namespace qz
