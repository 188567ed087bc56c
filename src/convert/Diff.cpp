// The alignment walk of a comparison (convert/Diff.h): the records of both
// sides paired, tour by tour and record by record; the lines of the report
// are worded by convert/DiffReport.h, the files read by DiffFiles.cpp.
#include "convert/Diff.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "convert/Alignment.h"
#include "convert/DiffReport.h"
#include "exchange/FieldSplitter.h"
#include "store/Columns.h"
#include "exchange/LineFormat.h"
#include "platform/Text.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

// Two places closer than this are the same place moved a little.
constexpr double samePlaceMetres = 50.0;
// How far ahead among the added records of a stretch a removed record looks
// for its changed form.
constexpr std::size_t pairingWindow = 64;

// Marks no partner or no header: the largest size_t is never an index into a list.
constexpr std::size_t none = static_cast<std::size_t>(-1);

// Spreads the bits of the running hash so that inputs close together end far apart: each xor-shift
// folds high bits into low ones, and each multiply carries low bits up.
std::uint64_t mix(std::uint64_t h)
{
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

// Folds a stream of units into 64 bits. Each unit is xored in, then the state is multiplied by a
// fixed odd constant, and value() mixes the result.
class Hasher {
public:
    void add(std::u16string_view text)
    {
        // The length goes in first, raised by 0x10000 so it can never equal a char16_t unit (at
        // most 0xFFFF). This keeps the texts ("ab", "c") apart from ("a", "bc").
        addUnit(static_cast<std::uint64_t>(text.size()) + 0x10000);
        for (char16_t c : text)
            addUnit(c);
    }
    void addUnit(std::uint64_t unit)
    {
        h_ ^= unit;
        h_ *= 0x100000001B3ull;
    }
    std::uint64_t value() const { return mix(h_); }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

std::u16string_view textOf(const DestinationRecord& record, int field)
{
    return record.text(static_cast<Field>(field));
}

// What the record is as a whole, for the alignment: its kind, its texts and
// its coordinates as the export writes them.
std::uint64_t recordHash(const DestinationRecord& record)
{
    Hasher hasher;
    // A header hashes only a tag and its name, the same parts that sameRecord compares for
    // headers.
    if (record.isTourHeader()) {
        hasher.addUnit(0x20000);
        hasher.add(record.text(Field::name));
        return hasher.value();
    }
    // A negative field marks a coordinate column. Its formatted text is hashed, so two coordinates
    // that the export writes alike hash alike, as sameCoordinate tells them.
    for (const RecordColumn& column : recordColumns) {
        if (column.field >= 0)
            hasher.add(textOf(record, column.field));
        else
            hasher.add(formatCoordinate(column.field == coordinate1Field ? record.coordinate1
                                                           : record.coordinate2));
    }
    return hasher.value();
}

// Whether two coordinates are written the same by the export.
bool sameCoordinate(double a, double b)
{
    // The plain comparison settles most cases without formatting either value.
    return a == b || formatCoordinate(a) == formatCoordinate(b);
}

bool sameRecord(const DestinationRecord& a, const DestinationRecord& b)
{
    if (a.isTourHeader() != b.isTourHeader())
        return false;
    if (a.isTourHeader())
        return a.text(Field::name) == b.text(Field::name);
    for (const RecordColumn& column : recordColumns) {
        // Texts must match exactly, while coordinates need only be written alike.
        if (column.field >= 0 ? textOf(a, column.field) != textOf(b, column.field)
                              : !(column.field == coordinate1Field ? sameCoordinate(a.coordinate1, b.coordinate1)
                                                     : sameCoordinate(a.coordinate2, b.coordinate2)))
            return false;
    }
    return true;
}

// Great-circle distance on a sphere of radius 6371 km, with coordinate1 as latitude and
// coordinate2 as longitude, both in degrees.
double metresBetween(const DestinationRecord& a, const DestinationRecord& b)
{
    constexpr double radians = 3.14159265358979323846 / 180.0;
    constexpr double earthRadius = 6371000.0;
    const double lat1 = a.coordinate1 * radians, lat2 = b.coordinate1 * radians;
    const double dLat = lat2 - lat1;
    const double dLon = (b.coordinate2 - a.coordinate2) * radians;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // The min keeps asin in its domain when rounding pushes h a little above 1.
    return 2 * earthRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

// A removed and an added record that are one record changed.
bool sameDestination(const DestinationRecord& a, const DestinationRecord& b)
{
    // A shared name is enough. Otherwise, the places must lie under 50 m apart: 0.0004° of
    // latitude is about 44.5 m and matches, while 0.0005° is about 55.6 m and does not.
    return a.text(Field::name) == b.text(Field::name) || metresBetween(a, b) < samePlaceMetres;
}

// How the records of one side of a compared sequence fared.
enum class Fate : std::uint8_t { lone, kept, changed, moved };

// A sequence of records of either side: a range of a list and its hashes.
struct Sequence {
    const RecordList& records;
    std::span<const std::uint64_t> hashes;
    std::size_t begin;
    std::size_t size() const { return hashes.size(); }
    // i counts from the start of the range; begin maps it to an index in the whole list.
    const DestinationRecord& operator[](std::size_t i) const { return records[begin + i]; }
};

// The pairs that aligning two sequences gives: for each record of either
// side its fate and its partner on the other side.
struct Pairing {
    std::vector<Fate> beforeFate, afterFate;
    std::vector<std::size_t> partnerOfBefore, partnerOfAfter;
};

// Aligns, then finds the moved records (a removed record that is added
// unchanged elsewhere) and, in each stretch where the sides differ, the
// changed ones, as `same` tells them.
template <typename Equal, typename Same>
Pairing pairSequences(std::span<const std::uint64_t> before, std::span<const std::uint64_t> after,
                      Equal equal, Same same)
{
    // Every record starts lone, with no partner; alignment, moves and changes then claim them in
    // that order.
    Pairing p;
    p.beforeFate.assign(before.size(), Fate::lone);
    p.afterFate.assign(after.size(), Fate::lone);
    p.partnerOfBefore.assign(before.size(), none);
    p.partnerOfAfter.assign(after.size(), none);
    // match[i] is the index in `after` kept for before[i], or -1.
    const std::vector<std::int32_t> match = alignSequences(before, after);
    std::vector<std::pair<std::uint64_t, std::size_t>> removed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (match[i] < 0) {
            removed.push_back({before[i], i});
            continue;
        }
        auto j = static_cast<std::size_t>(match[i]);
        p.beforeFate[i] = p.afterFate[j] = Fate::kept;
        p.partnerOfBefore[i] = j;
        p.partnerOfAfter[j] = i;
    }

    // Moves: the first removed record of the same content, for each added
    // record in order.
    std::sort(removed.begin(), removed.end());
    for (std::size_t j = 0; j < after.size() && !removed.empty(); ++j) {
        if (p.afterFate[j] != Fate::lone)
            continue;
        auto range = std::equal_range(removed.begin(), removed.end(),
                                      std::pair<std::uint64_t, std::size_t>{after[j], 0},
                                      [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto it = range.first; it != range.second; ++it) {
            std::size_t i = it->second;
            // equal confirms the match, since two records can share a hash. A removed record
            // already taken by a move is skipped.
            if (p.beforeFate[i] == Fate::lone && equal(i, j)) {
                p.beforeFate[i] = p.afterFate[j] = Fate::moved;
                p.partnerOfBefore[i] = j;
                p.partnerOfAfter[j] = i;
                break;
            }
        }
    }

    // Changes: within each stretch between kept records, a removed record
    // and a later added one that are the same, in order.
    std::size_t i = 0, j = 0;
    // The walk goes over both sides in step. A kept pair advances both indices; anything else is a
    // stretch that runs up to the next kept record on each side.
    while (i < before.size() || j < after.size()) {
        if (i < before.size() && p.beforeFate[i] == Fate::kept &&
            j == p.partnerOfBefore[i]) {
            ++i, ++j;
            continue;
        }
        std::size_t i1 = i, j1 = j;
        while (i1 < before.size() && p.beforeFate[i1] != Fate::kept)
            ++i1;
        while (j1 < after.size() && p.afterFate[j1] != Fate::kept)
            ++j1;
        // Each search starts after the last added record that was paired, so the changed pairs
        // keep their order on both sides.
        std::size_t from = j;
        for (std::size_t r = i; r < i1; ++r) {
            if (p.beforeFate[r] != Fate::lone)
                continue;
            std::size_t looked = 0;
            // Only lone added records count toward the window, so each removed record makes at
            // most 64 calls to same.
            for (std::size_t a = from; a < j1 && looked < pairingWindow; ++a) {
                if (p.afterFate[a] != Fate::lone)
                    continue;
                ++looked;
                if (same(r, a)) {
                    p.beforeFate[r] = p.afterFate[a] = Fate::changed;
                    p.partnerOfBefore[r] = a;
                    p.partnerOfAfter[a] = r;
                    from = a + 1;
                    break;
                }
            }
        }
        i = i1;
        j = j1;
    }
    return p;
}

// A tour of a tour book: its header (none for the stops before the first
// tour) and its stops.
struct Tour {
    std::size_t header = none;
    std::size_t begin = 0, end = 0;  // the stops
    std::size_t number = 0;          // its place among the tours, from 1
};

std::vector<Tour> toursOf(const RecordList& records)
{
    std::vector<Tour> tours;
    std::size_t number = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].isTourHeader()) {
            // A header opens a tour with no stops yet: its stops begin right after it.
            tours.push_back({i, i + 1, i + 1, ++number});
        } else {
            // Stops before the first header go into one headerless tour, made once. For [S, H, S,
            // S] this gives {none, 0..1, 0} and {1, 2..4, 1}.
            if (tours.empty())
                tours.push_back({none, i, i, 0});
            tours.back().end = i + 1;
        }
    }
    return tours;
}

class Comparer {
public:
    Comparer(const RecordList& store, const RecordList& text, DiffLines* lines, DiffResult& result)
        : store_(store), text_(text), lines_(lines), result_(result)
    {
        // Each record is hashed once here, and every range compared later takes a subspan of these
        // vectors.
        storeHashes_.reserve(store.size());
        for (std::size_t i = 0; i < store.size(); ++i)
            storeHashes_.push_back(recordHash(store[i]));
        textHashes_.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            textHashes_.push_back(recordHash(text[i]));
    }

    void compareAddressBook()
    {
        // An address book is one range with no prefix, and its records are not reported as stops.
        compareRange(0, store_.size(), 0, text_.size(), u"", false);
    }

    void compareTourBook()
    {
        const std::vector<Tour> before = toursOf(store_), after = toursOf(text_);
        std::vector<std::uint64_t> beforeHashes, afterHashes;
        for (const Tour& tour : before)
            beforeHashes.push_back(tourHash(tour, storeHashes_));
        for (const Tour& tour : after)
            afterHashes.push_back(tourHash(tour, textHashes_));
        // Tours are aligned as units on tourHash. equal confirms an identical tour, and same pairs
        // two headerless tours, tours of one name, or tours that share an unchanged stop.
        auto equal = [&](std::size_t i, std::size_t j) { return sameTour(before[i], after[j]); };
        auto same = [&](std::size_t i, std::size_t j) {
            const Tour& b = before[i];
            const Tour& a = after[j];
            if ((b.header == none) != (a.header == none))
                return false;
            if (b.header == none)
                return true;
            if (store_[b.header].text(Field::name) == text_[a.header].text(Field::name))
                return true;
            return shareAStop(b, a);  // renamed
        };
        Pairing p = pairSequences(beforeHashes, afterHashes, equal, same);

        std::size_t i = 0, j = 0;
        while (i < before.size() || j < after.size()) {
            if (i < before.size() && p.beforeFate[i] == Fate::kept && j == p.partnerOfBefore[i]) {
                // A kept tour counts its header and all its stops as unchanged.
                result_.unchanged += size(before[i]);
                ++i, ++j;
                continue;
            }
            for (; i < before.size() && p.beforeFate[i] != Fate::kept; ++i) {
                // Moved and changed tours of the store are reported from the text's side below, so
                // only lone ones are reported here.
                if (p.beforeFate[i] != Fate::lone)
                    continue;
                const Tour& tour = before[i];
                if (tour.header == none) {  // stops before the first tour
                    // Stops from before the first tour are compared against nothing, so each is
                    // reported as a removed stop.
                    compareRange(tour.begin, tour.end, 0, 0, report::noTourPrefix, true);
                    continue;
                }
                result_.removed += size(tour);
                emit(report::tourRemoved(store_[tour.header].text(Field::name), stops(tour)));
            }
            for (; j < after.size() && p.afterFate[j] != Fate::kept; ++j) {
                const Tour& tour = after[j];
                if (p.afterFate[j] == Fate::moved) {
                    const Tour& was = before[p.partnerOfAfter[j]];
                    result_.moved += 1;
                    // A moved tour counts once as moved, and only its stops as unchanged.
                    result_.unchanged += tour.end - tour.begin;
                    emit(report::tourMoved(tourPrefix(tour), was.number, tour.number));
                } else if (p.afterFate[j] == Fate::changed) {
                    compareTours(before[p.partnerOfAfter[j]], tour);
                } else if (tour.header == none) {
                    compareRange(0, 0, tour.begin, tour.end, report::noTourPrefix, true);
                } else {
                    result_.added += size(tour);
                    emit(report::tourAdded(text_[tour.header].text(Field::name), stops(tour)));
                }
            }
        }
    }

private:
    // The header counts as one record when there is one.
    static std::size_t size(const Tour& tour)
    {
        return (tour.header == none ? 0 : 1) + (tour.end - tour.begin);
    }

    static std::size_t stops(const Tour& tour) { return tour.end - tour.begin; }

    std::u16string tourPrefix(const Tour& textTour) const
    {
        if (textTour.header == none)
            return std::u16string(report::noTourPrefix);
        return report::tourPrefix(text_[textTour.header].text(Field::name));
    }

    static std::uint64_t tourHash(const Tour& tour, const std::vector<std::uint64_t>& hashes)
    {
        Hasher hasher;
        // A missing header gets its own tag. Each stop's 64-bit hash goes in as two 32-bit halves,
        // so the order of the stops changes the hash.
        hasher.addUnit(tour.header == none ? 0x30000 : hashes[tour.header]);
        for (std::size_t i = tour.begin; i < tour.end; ++i) {
            hasher.addUnit(hashes[i] & 0xFFFFFFFFu);
            hasher.addUnit(hashes[i] >> 32);
        }
        return hasher.value();
    }

    bool sameStops(const Tour& b, const Tour& a) const
    {
        if (b.end - b.begin != a.end - a.begin)
            return false;
        for (std::size_t k = 0; k < b.end - b.begin; ++k)
            if (!sameRecord(store_[b.begin + k], text_[a.begin + k]))
                return false;
        return true;
    }

    // Whether a stop of one tour is also a stop of the other, unchanged.
    bool shareAStop(const Tour& b, const Tour& a) const
    {
        // A sorted copy of the store tour's stop hashes is searched, and one matching hash is
        // enough.
        std::vector<std::uint64_t> stops(storeHashes_.begin() + static_cast<std::ptrdiff_t>(b.begin),
                                         storeHashes_.begin() + static_cast<std::ptrdiff_t>(b.end));
        std::sort(stops.begin(), stops.end());
        for (std::size_t k = a.begin; k < a.end; ++k)
            if (std::binary_search(stops.begin(), stops.end(), textHashes_[k]))
                return true;
        return false;
    }

    bool sameTour(const Tour& b, const Tour& a) const
    {
        if ((b.header == none) != (a.header == none))
            return false;
        if (b.header != none && store_[b.header].text(Field::name) != text_[a.header].text(Field::name))
            return false;
        return sameStops(b, a);
    }

    void compareTours(const Tour& b, const Tour& a)
    {
        // Notes a tour that had stops and now has none. Every such tour is counted, but only the
        // first one's name is kept.
        if (b.header != none && b.end > b.begin && a.end == a.begin &&
            result_.emptiedTours++ == 0)
            result_.emptiedTourName = store_[b.header].text(Field::name);
        // The pairing joins only tours that both have a header or both lack one, so a.header is
        // valid here too.
        if (b.header != none) {
            std::u16string_view was = store_[b.header].text(Field::name);
            std::u16string_view is = text_[a.header].text(Field::name);
            if (was == is) {
                ++result_.unchanged;
            } else {
                ++result_.changed;
                emit(report::tourRenamed(was, is));
                noteDamage(was, is);
                noteLostBlanks(was, is);
            }
        }
        compareRange(b.begin, b.end, a.begin, a.end, tourPrefix(a), true);
    }

    // Compares the records [b0, b1) of the store with [a0, a1) of the text.
    void compareRange(std::size_t b0, std::size_t b1, std::size_t a0, std::size_t a1,
                      std::u16string_view prefix, bool stops)
    {
        // Each Sequence gets the range's offset so that operator[] reaches the right record in the
        // whole list.
        Sequence before{store_, std::span(storeHashes_).subspan(b0, b1 - b0), b0};
        Sequence after{text_, std::span(textHashes_).subspan(a0, a1 - a0), a0};
        auto equal = [&](std::size_t i, std::size_t j) { return sameRecord(before[i], after[j]); };
        auto same = [&](std::size_t i, std::size_t j) { return sameDestination(before[i], after[j]); };
        Pairing p = pairSequences(before.hashes, after.hashes, equal, same);

        std::size_t i = 0, j = 0;
        while (i < before.size() || j < after.size()) {
            if (i < before.size() && p.beforeFate[i] == Fate::kept && j == p.partnerOfBefore[i]) {
                // The same hash: the same record, unless two records met on
                // one hash.
                if (sameRecord(before[i], after[j]))
                    ++result_.unchanged;
                else
                    changedRecord(before[i], after[j], j, prefix);
                ++i, ++j;
                continue;
            }
            // The stretch where the sides differ: the removed records
            // stand before the first changed record that follows them.
            std::size_t i1 = i;
            while (i1 < before.size() && p.beforeFate[i1] != Fate::kept)
                ++i1;
            // The partners of the changed records of the stretch, in order.
            std::vector<std::size_t> partners;
            // The partners come out rising, since changed pairs keep their order.
            for (std::size_t k = j; k < after.size() && p.afterFate[k] != Fate::kept; ++k)
                if (p.afterFate[k] == Fate::changed)
                    partners.push_back(p.partnerOfAfter[k]);
            std::size_t nextPartner = 0;
            // Reports each lone store record before `end`, so a removed record is listed before
            // the changed pair that follows it. With store [R, C] and text [C'], R is reported
            // first, then C's change.
            auto removedUpTo = [&](std::size_t end) {
                for (; i < end; ++i) {
                    if (p.beforeFate[i] != Fate::lone)
                        continue;
                    ++result_.removed;
                    emit(report::removed(prefix, i + 1, before[i].text(Field::name)));
                }
            };
            for (; j < after.size() && p.afterFate[j] != Fate::kept; ++j) {
                removedUpTo(nextPartner < partners.size() ? partners[nextPartner] : i1);
                if (p.afterFate[j] == Fate::changed) {
                    ++nextPartner;
                    changedRecord(before[p.partnerOfAfter[j]], after[j], j, prefix);
                } else if (p.afterFate[j] == Fate::moved) {
                    ++result_.moved;
                    // Places are given from 1: the record moved from its place in the store to its
                    // place in the text.
                    emit(report::moved(prefix, stops, after[j].text(Field::name),
                                       p.partnerOfAfter[j] + 1, j + 1));
                } else {
                    ++result_.added;
                    // An added record is checked as if its name had been empty before.
                    noteIndexName(u"", after[j].text(Field::name), j);
                    emit(report::added(prefix, j + 1, after[j]));
                }
            }
            // Removed records after the last added one of the stretch come last.
            removedUpTo(i1);
        }
    }

    // One line for each column that differs.
    void changedRecord(const DestinationRecord& was, const DestinationRecord& is, std::size_t place,
                       std::u16string_view prefix)
    {
        ++result_.changed;
        const std::u16string head = report::changedHead(prefix, place + 1, was.text(Field::name));
        if (was.isTourHeader() != is.isTourHeader()) {
            // Only in an address book read from a text that has a line of a
            // name alone: it keeps no address.
            emit(report::shapeChanged(head, is.isTourHeader()));
            return;
        }
        noteIndexName(was.text(Field::name), is.text(Field::name), place);
        // Notes a coordinate that was set and is now zero. Every such record is counted, but only
        // the first one's name is kept.
        if ((was.coordinate1 != 0 && is.coordinate1 == 0) || (was.coordinate2 != 0 && is.coordinate2 == 0)) {
            if (result_.movedToZero++ == 0)
                result_.movedToZeroName = was.text(Field::name);
        }
        for (const RecordColumn& column : recordColumns) {  // store/Columns.h
            // The column name is widened char by char into UTF-16.
            const std::u16string name(column.name.begin(), column.name.end());
            if (column.field >= 0) {
                std::u16string_view old = textOf(was, column.field), now = textOf(is, column.field);
                if (old == now)
                    continue;
                emit(report::textChanged(head, name, old, now));
                noteDamage(old, now);
                noteLostBlanks(old, now);
            } else {
                const bool first = column.field == coordinate1Field;
                std::u16string old = formatCoordinate(first ? was.coordinate1 : was.coordinate2);
                std::u16string now = formatCoordinate(first ? is.coordinate1 : is.coordinate2);
                // Coordinates are compared as the export writes them, so differences that vanish
                // in the written form are not reported.
                if (old != now)
                    emit(report::coordinateChanged(head, name, old, now));
            }
        }
    }

    void noteDamage(std::u16string_view was, std::u16string_view is)
    {
        Damage kind{};
        if (!looksDamaged(was, is, kind))
            return;
        auto k = static_cast<std::size_t>(kind);
        // Counted for each kind of damage, with the first example's before and after texts kept.
        if (result_.damage[k]++ == 0) {
            result_.damageBefore[k] = was;
            result_.damageAfter[k] = is;
        }
    }

    // `is` is `was` without the white space at its ends.
    void noteLostBlanks(std::u16string_view was, std::u16string_view is)
    {
        std::size_t first = 0, last = was.size();
        while (first < last && isFieldSpace(was[first]))
            ++first;
        while (last > first && isFieldSpace(was[last - 1]))
            --last;
        // Only a text that lost only white space at its ends counts: " Rome " becoming "Rome"
        // trims to "Rome", and the lengths 6 and 4 differ.
        if (was.substr(first, last - first) != is || was.size() == is.size())
            return;
        if (result_.lostBlanks++ == 0) {
            result_.lostBlanksBefore = was;
            result_.lostBlanksAfter = is;
        }
    }

    // A name that became the number of its record's place, counted from 0
    // or from 1: what an index column written before the names gives.
    void noteIndexName(std::u16string_view was, std::u16string_view is, std::size_t place)
    {
        // For place 4 a new name of "4" or "5" is noted, and an unchanged name is not.
        if (was == is || (is != decimal(static_cast<long long>(place)) &&
                          is != decimal(static_cast<long long>(place + 1))))
            return;
        if (result_.indexNames++ == 0) {
            result_.indexNameBefore = was;
            result_.indexNameAfter = is;
        }
    }

    void emit(std::u16string_view line)
    {
        // With no lines, the comparison only fills the counts of the result.
        if (lines_)
            lines_->line(line);
    }

    const RecordList& store_;
    const RecordList& text_;
    DiffLines* lines_;
    DiffResult& result_;
    std::vector<std::uint64_t> storeHashes_;
    std::vector<std::uint64_t> textHashes_;
};

}  // namespace

DiffResult compareRecords(const RecordList& store, const RecordList& text, StoreKind kind,
                          DiffLines* lines)
{
    DiffResult result;
    Comparer comparer(store, text, lines, result);
    // The store's kind decides between the tour walk and the flat one.
    if (kind == StoreKind::tourBookRecords)
        comparer.compareTourBook();
    else
        comparer.compareAddressBook();
    return result;
}

}  // namespace qz
