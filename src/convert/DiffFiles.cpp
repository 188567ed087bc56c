// The files of a comparison: the store's records read as the export reads
// them, the text's as the import does (convert/Diff.h).
#include "convert/Diff.h"

#include "convert/Import.h"
#include "platform/File.h"
#include "platform/FileFailure.h"
#include "store/RecordFlow.h"
#include "store/StoreReader.h"

namespace qz {

Outcome readStoreRecords(BufferedReader& store, RecordList& records, bool& tourBook)
{
    // Both outputs are reset first, so a reused list keeps nothing from an earlier read and a
    // store without records reports no tour book.
    records.clear();
    tourBook = false;
    StoreRecordSource source(store);
    RecordListSink sink(records);
    DestinationRecordView record;
    while (source.next(record)) {
        // The first record the sink refuses ends the read with the sink's outcome; the records put
        // before it stay in the list.
        if (Outcome kept = sink.put(record); !kept)
            return kept;
        // A single tour header or stop anywhere marks the whole store as a tour book.
        tourBook = tourBook || source.isTourRecord();
    }
    // Once next stops, the source's outcome tells whether the records simply ran out or a wrong
    // head or an undecodable record stopped it.
    return source.outcome();
}

Outcome readStoreFile(std::u16string_view path, RecordList& records, bool& tourBook, bool* missing)
{
    File file;
    FileFailure failure;
    if (missing)
        *missing = false;
    if (!file.open(path, modeRead, &failure)) {
        // missing is set only when the open fails, and is true only for the file-not-found cause;
        // every other failure leaves it false.
        if (missing)
            *missing = failure.cause == causeFileNotFound;
        return Outcome::failed(fileFault(FaultKind::cantRead, failure));
    }
    FileSource source(file);
    BufferedReader reader(source);
    Outcome read = readStoreRecords(reader, records, tourBook);
    file.close();
    return read;
}

Outcome readTextRecords(std::u16string_view textPath, const std::string* textBytes,
                        bool storeTellsKind, StoreKind& kind, RecordList& records,
                        std::optional<TextEncoding> encoding)
{
    const TextReading reading{encoding, nullptr};
    auto read = [&](StoreKind as) {
        return textBytes ? importExchangeBytes(*textBytes, as, records, nullptr,
                                               BufferedReader::defaultCapacity, nullptr, reading)
                         : importExchangeFile(textPath, DecimalStyle::point, records, as, nullptr,
                                              nullptr, reading);
    };
    // A store that tells its kind decides the reading alone; otherwise the address-book reading is
    // tried first.
    if (storeTellsKind)
        return read(kind);
    kind = StoreKind::destinationBodies;
    Outcome first = read(kind);
    if (first)
        return first;
    // The tour-book reading is only a fallback: when it fails too, the address-book reading's
    // outcome is returned and kind stays destinationBodies.
    if (read(StoreKind::tourBookRecords)) {
        kind = StoreKind::tourBookRecords;
        return {};
    }
    return first;
}

}  // namespace qz
