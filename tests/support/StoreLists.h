// The list-based store encoders that only the tests (and the benchmark)
// use: a whole store file's bytes from a list of records, and a store file
// written from a list through the store writer. The program itself writes
// records as they come (store/StoreWriter.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Message.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"
#include "store/StoreStream.h"
#include "store/StoreWriter.h"

namespace qz {

// The grouping pass of a tour book: sets the stopCount of every tour header
// to the number of records up to the next header or the end of the list, and
// gives the number of headers. Records before the first header belong to no
// tour.
// The whole content of a store file: writeAddressStore, the head with the
// number of records and every record as a destination body (tour headers
// too); writeTourBookStore, the head with the number of tour headers, then
// every record as a tour-book record, after the grouping pass.
inline std::int32_t countTourStops(RecordList& records)
{
    std::int32_t headers = 0;
    DestinationRecord* current = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        DestinationRecord& record = records[i];
        if (record.isTourHeader()) {
            ++headers;
            current = &record;
            current->stopCount = 0;
        } else if (current) {
            ++current->stopCount;
        }
    }
    return headers;
}

inline void writeAddressStore(const RecordList& records, BufferedWriter& stream)
{
    writeStoreHead(stream, static_cast<std::int32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
        writeDestinationBody(records[i], stream);
}

inline void writeTourBookStore(RecordList& records, BufferedWriter& stream)
{
    writeStoreHead(stream, countTourStops(records));
    for (std::size_t i = 0; i < records.size(); ++i)
        writeTourRecord(records[i], stream);
}

// Replaces the store file at `storePath` with the records of the list
// through a StoreFileWriter; the outcome is done then.
inline Outcome writeStoreRecords(std::u16string_view storePath, StoreKind kind, const RecordList& records)
{
    StoreFileWriter writer(kind);
    if (Outcome opened = writer.open(storePath); !opened)
        return opened;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (Outcome put = writer.put(records[i].view()); !put)
            return put;
    }
    return writer.finish();
}

inline Outcome writeAddressFile(std::u16string_view storePath, const RecordList& records)
{
    return writeStoreRecords(storePath, StoreKind::destinationBodies, records);
}

inline Outcome writeTourBookFile(std::u16string_view storePath, RecordList& records)
{
    // The list's stop counts are set as the file's are.
    countTourStops(records);
    return writeStoreRecords(storePath, StoreKind::tourBookRecords, records);
}

}  // namespace qz
