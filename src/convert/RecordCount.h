// How many records a conversion carried, for the dialog to tell.
#pragma once

#include <cstddef>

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

}  // namespace qz
