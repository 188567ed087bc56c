/*
 * Plans a merge, reports it and replays its result. planMerge reads both lists through OrderFit to
 * fix the coordinate reading, and then a Planner walks the source. It matches loose destinations
 * through a DuplicateIndex and tours by name and then stop by stop, appending one MergeUnit per
 * destination or tour and counting added and already-there units. reportMerge turns the units into
 * diff lines. MergedRecords replays the store's records and the source's added units as stretches,
 * which refer into the lists and so need them to stay alive.
 */
#include "convert/Merge.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "convert/DiffReport.h"
#include "platform/Text.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

// A tour of either side: its header and its stops [begin, end).
struct Tour {
    const DestinationRecord* header;
    const RecordList* list;
    // begin is the record after the header; end is the next header's index, or the list's size for
    // the last tour.
    std::size_t begin, end;
    std::size_t stops() const { return end - begin; }
};

// The tours of a tour book's records, and where the first begins (the
// records before it belong to no tour).
struct Tours {
    std::size_t first = 0;
    std::vector<Tour> tours;
};

Tours toursOf(const RecordList& records)
{
    Tours found;
    // With no header at all, first stays at the size, so every record is a loose stop. For 8
    // records with headers at 2 and 5, first is 2 and the tours are [3,5) and [6,8).
    found.first = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].isTourHeader())
            continue;
        if (found.tours.empty())
            found.first = i;
        else
            found.tours.back().end = i;
        // The end is provisional until the next header closes it.
        found.tours.push_back(Tour{&records[i], &records, i + 1, records.size()});
    }
    return found;
}

class Planner {
public:
    Planner(const RecordList& store, const RecordList& source, MergePlan& plan,
            const MatchRules& rules)
        : store_(store), source_(source), plan_(plan), rules_(rules)
    {
    }

    // Each record of the source in [begin, end) as a destination, against
    // the store's records in [0, storeEnd).
    void destinations(std::size_t storeEnd, std::size_t begin, std::size_t end)
    {
        // Ids are positions in merged, which holds the store's records followed by the source's
        // added ones, so id + 1 is a place counted from 1.
        DuplicateIndex index(rules_);
        std::vector<const DestinationRecord*> merged;  // by place - 1
        merged.reserve(storeEnd + (end - begin));
        index.reserve(storeEnd + (end - begin));
        for (std::size_t i = 0; i < storeEnd; ++i) {
            index.add(store_[i].view(), merged.size());
            merged.push_back(&store_[i]);
        }
        for (std::size_t j = begin; j < end; ++j) {
            const DestinationRecordView record = source_[j].view();
            MergeUnit unit;
            unit.begin = j;
            unit.end = j + 1;
            if (auto match = index.find(record)) {
                unit.matchPlace = match->id + 1;
                unit.matchName = merged[match->id]->text(Field::name);
                unit.metres = match->metres;
            } else {
                unit.added = true;
                // Indexing an added record makes a later repeat of it in the same source match it
                // instead of being added again.
                index.add(record, merged.size());
                merged.push_back(&source_[j]);
            }
            take(std::move(unit));
        }
    }

    void tours(const Tours& store, const Tours& source)
    {
        // Tours are grouped by matching name. merged starts as the store's tours, and added source
        // tours are appended so that their places count among the tours.
        std::unordered_map<std::u16string, std::vector<std::size_t>> byName;  // tour ids
        std::vector<Tour> merged = store.tours;
        for (std::size_t t = 0; t < merged.size(); ++t)
            byName[matchingName(merged[t].header->text(Field::name))].push_back(t);
        for (const Tour& tour : source.tours) {
            MergeUnit unit;
            unit.begin = tour.begin - 1;
            unit.end = tour.end;
            unit.tour = true;
            // operator[] creates an empty group for a new name, which a later push_back fills if
            // this tour is added.
            std::vector<std::size_t>& sameName = byName[matchingName(tour.header->text(Field::name))];
            // The first tour of the same name whose stops match wins.
            for (std::size_t id : sameName) {
                double largest = 0.0;
                if (sameStops(merged[id], tour, largest)) {
                    unit.matchPlace = id + 1;
                    unit.matchName = merged[id].header->text(Field::name);
                    unit.metres = largest;
                    break;
                }
            }
            // Places start at 1, so 0 means nothing matched.
            if (unit.matchPlace == 0) {
                unit.added = true;
                sameName.push_back(merged.size());
                merged.push_back(tour);
            }
            take(std::move(unit));
        }
    }

private:
    bool sameStops(const Tour& a, const Tour& b, double& largest) const
    {
        // Tours with different stop counts never match. Two tours without stops match on their
        // names alone, with a largest distance of 0.
        if (a.stops() != b.stops())
            return false;
        for (std::size_t i = 0; i < a.stops(); ++i) {
            double metres = 0.0;
            if (!isDuplicate((*b.list)[b.begin + i].view(), (*a.list)[a.begin + i].view(), rules_,
                             &metres))
                return false;
            largest = std::max(largest, metres);
        }
        return true;
    }

    void take(MergeUnit unit)
    {
        // Exactly one of the two counters goes up for each unit.
        ++(unit.added ? plan_.added : plan_.alreadyThere);
        plan_.units.push_back(std::move(unit));
    }

    const RecordList& store_;
    const RecordList& source_;
    MergePlan& plan_;
    MatchRules rules_;
};

std::u16string count(std::size_t n)
{
    return decimal(static_cast<long long>(n));
}

// A text in quotes as the diff's report quotes it.
std::u16string quoted(std::u16string_view text)
{
    std::u16string out = u"\"";
    escapeControls(out, text, true);
    out += u'"';
    return out;
}

std::u16string metresText(double metres)
{
    // A distance that is no number shows as 0 m; otherwise it is rounded, so 12.5 gives "13 m".
    return count(std::isfinite(metres) ? static_cast<std::size_t>(std::llround(metres)) : 0) + u" m";
}

}  // namespace

std::u16string MergePlan::summaryLine() const
{
    return u"Added " + count(added) + u", already there " + count(alreadyThere) + u".";
}

MergePlan planMerge(const RecordList& store, const RecordList& source, StoreKind kind,
                    const MergeRules& rules)
{
    MergePlan plan;
    plan.kind = kind;
    OrderFit fit;
    for (const RecordList* list : {&store, &source})
        for (std::size_t i = 0; i < list->size(); ++i)
            fit.take((*list)[i].view());
    // An order the user gave wins; otherwise the coordinates of both lists together decide.
    plan.reading = chooseReading(rules.order, fit);
    Planner planner(store, source, plan, MatchRules{rules.withinMetres, plan.reading});
    if (kind != StoreKind::tourBookRecords) {
        planner.destinations(store.size(), 0, source.size());
        return plan;
    }
    const Tours storeTours = toursOf(store), sourceTours = toursOf(source);
    // In a tour book only the records before the first tour are matched one by one, and only
    // against the store's records before its own first tour.
    planner.destinations(storeTours.first, 0, sourceTours.first);
    planner.tours(storeTours, sourceTours);
    return plan;
}

void reportMerge(const MergePlan& plan, const RecordList& source, DiffLines& lines)
{
    for (const MergeUnit& unit : plan.units) {
        const DestinationRecord& first = source[unit.begin];
        std::u16string line;
        if (unit.tour) {
            // "+ tour "NAME" (N stops)", as the diff has it; "=" when left out.
            const std::size_t stops = unit.end - unit.begin - 1;
            line = report::tourAdded(first.text(Field::name), stops);
            if (!unit.added) {
                // The line from tourAdded keeps its text, and only its first character becomes
                // '='.
                line[0] = u'=';
                line += u": already there as tour " + count(unit.matchPlace) + u" " +
                        quoted(unit.matchName);
                // A tour without stops has no distance to report.
                if (stops > 0)
                    line += u", stops up to " + metresText(unit.metres) + u" apart";
            }
        } else if (unit.added) {
            line = report::added(u"", unit.begin + 1, first);
        } else {
            line = u"= " + count(unit.begin + 1) + u" " + quoted(first.text(Field::name)) +
                   u": already there as " + count(unit.matchPlace) + u" " + quoted(unit.matchName) +
                   u", " + metresText(unit.metres) + u" apart";
        }
        lines.line(line);
    }
    lines.line(plan.summaryLine());
}

MergedRecords::MergedRecords(const RecordList& store, const RecordList& source,
                             const MergePlan& plan)
    : source_(&source)
{
    // Appends the added units of one kind, in plan order, as stretches of the source.
    auto addedOf = [&](bool tours) {
        for (const MergeUnit& unit : plan.units)
            if (unit.added && unit.tour == tours)
                stretches_.push_back(Stretch{&source, unit.begin, unit.end});
    };
    if (plan.kind != StoreKind::tourBookRecords) {
        stretches_.push_back(Stretch{&store, 0, store.size()});
        addedOf(false);
        return;
    }
    // Stops that belong to no tour stay before the first tour.
    const std::size_t first = toursOf(store).first;
    // The order is: the store's loose stops, the added loose stops, the store's tours, then the
    // added tours.
    stretches_.push_back(Stretch{&store, 0, first});
    addedOf(false);
    stretches_.push_back(Stretch{&store, first, store.size()});
    addedOf(true);
}

bool MergedRecords::next(DestinationRecordView& record)
{
    while (stretch_ < stretches_.size()) {
        const Stretch& stretch = stretches_[stretch_];
        // Stretches may start past 0, and next_ is reset to 0 on moving to a new stretch, so it
        // jumps to the stretch's begin here.
        if (next_ < stretch.begin)
            next_ = stretch.begin;
        if (next_ < stretch.end) {
            record = (*stretch.list)[next_++].view();
            // A record counts as the source's by which list its stretch points into.
            fromSource_ = stretch.list == source_;
            return true;
        }
        ++stretch_;
        next_ = 0;
    }
    return false;
}

}  // namespace qz
