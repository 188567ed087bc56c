// One destination, tour header or tour stop in memory, and the list that
// owns the records of an import until the store writer has written them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

struct DestinationRecord {
    static constexpr std::uint32_t isTourHeaderFlag = 0x1;

    std::u16string name;
    std::u16string component1;
    std::u16string component2;
    std::u16string component3;
    std::u16string component5;
    std::u16string text0;
    std::u16string text1;
    std::u16string component4;
    std::uint32_t flags = 0;     // bit 0: isTourHeader
    std::int32_t stopCount = 0;  // for a tour header: the stops that follow it
    double coordinate1 = 0.0;    // degrees
    double coordinate2 = 0.0;    // degrees

    bool isTourHeader() const { return (flags & isTourHeaderFlag) != 0; }
};

// The ordered list of owned records. Records are released by clear(), in
// list order (the first record first).
class RecordList {
public:
    RecordList() = default;
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;
    ~RecordList() { clear(); }

    void append(std::unique_ptr<DestinationRecord> record) { records_.push_back(std::move(record)); }
    void clear()
    {
        for (auto& record : records_)
            record.reset();
        records_.clear();
    }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    DestinationRecord& operator[](std::size_t position) { return *records_[position]; }
    const DestinationRecord& operator[](std::size_t position) const { return *records_[position]; }

private:
    std::vector<std::unique_ptr<DestinationRecord>> records_;
};

}  // namespace qz
