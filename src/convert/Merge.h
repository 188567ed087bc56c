// A merge: the records of a source (a text file, GPX, any file that the
// import reads) added to those of a store, without the ones it holds
// already. Nothing here reads or writes a file, and nothing shows a
// message: the caller reads both sides into record lists, plans the merge,
// reports it through DiffLines and writes the merged records (a
// RecordSource) into a new store file or wherever it likes.
//
// What is added (convert/Matching.h says when two destinations are the same):
//   - an address book or the last destinations: each destination of the
//     source that is no duplicate of one in the store, after the store's
//     records, in source order;
//   - a tour book: each tour of the source whole, after the store's tours,
//     unless a tour of the same name (trimmed, case folded) holds the same
//     stops (duplicates one by one) in the same order. Stops before the
//     first tour, which belong to no tour, are taken one by one like
//     destinations and go after the store's own stops before its first tour.
// A record of the source that repeats one added from the source before it
// is left out as well: merging the same file twice adds nothing the second
// time.
//
// The report, in the words of the diff (convert/Diff.h), one line per record
// or tour of the source; N is its place in the source (from 1), M the place
// of what it matched in the merged store:
//   + N "NAME" (COORDINATE1, COORDINATE2)                     added
//   = N "NAME": already there as M "NAME", D m apart           left out
//   + tour "NAME" (N stops)                                   added
//   = tour "NAME" (N stops): already there as tour M "NAME", stops up to D m apart
// then the summary: "Added 27, already there 3." (tours in a tour book).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/Diff.h"
#include "convert/Matching.h"
#include "store/DestinationRecord.h"
#include "store/RecordFlow.h"
#include "store/StoreKind.h"

namespace qz {

struct MergeRules {
    // The distance within which two places are the same (qzconv's --within
    // and the records window take this default).
    double withinMetres = 50.0;
    // Which coordinate is the latitude, when the user said so; otherwise the
    // records' data decides where it can (chooseReading).
    std::optional<CoordinateOrder> order;
};

// A piece of the source that is added or left out whole: a destination, or
// a tour with its stops.
struct MergeUnit {
    std::size_t begin = 0;  // its records in the source, [begin, end)
    std::size_t end = 0;
    bool tour = false;  // begins with a tour header
    bool added = false;
    // When left out: what it matched, its place in the merged store (a
    // tour's among the tours) and its name, and the distance (a tour's
    // largest between two of its stops).
    std::size_t matchPlace = 0;
    std::u16string matchName;
    double metres = 0.0;
};

struct MergePlan {
    StoreKind kind = StoreKind::destinationBodies;
    CoordinateReading reading = CoordinateReading::eitherOrder;
    std::vector<MergeUnit> units;  // in source order
    std::size_t added = 0;
    std::size_t alreadyThere = 0;

    bool addsSomething() const { return added > 0; }
    // "Added 27, already there 3."
    std::u16string summaryLine() const;
};

// Decides what of `source` is added to `store`, both records of a data set
// of `kind`.
MergePlan planMerge(const RecordList& store, const RecordList& source, StoreKind kind,
                    const MergeRules& rules);

// The report's lines for each unit, then the summary line.
void reportMerge(const MergePlan& plan, const RecordList& source, DiffLines& lines);

// The records of the merged store, in their order: the store's and the
// added ones of the source where the plan puts them. The lists and the plan
// must outlive it.
class MergedRecords final : public RecordSource {
public:
    MergedRecords(const RecordList& store, const RecordList& source, const MergePlan& plan);
    bool next(DestinationRecordView& record) override;
    Outcome outcome() const override { return {}; }
    // Whether the record that next() gave last is one of the source's.
    bool fromSource() const { return fromSource_; }

private:
    // Stretches of either list, given one after another.
    struct Stretch {
        const RecordList* list;
        std::size_t begin, end;
    };
    std::vector<Stretch> stretches_;
    std::size_t stretch_ = 0;
    std::size_t next_ = 0;
    const RecordList* source_;
    bool fromSource_ = false;
};

}  // namespace qz
