// When two destinations are the same place: the matching of a merge, which
// leaves out what a data set holds already. Nothing here reads or writes a
// file, and nothing shows a message.
//
// A destination is a duplicate of another when their names are equal after
// trimming white space at both ends and folding case, and their places lie
// within a distance on the sphere (50 m unless told otherwise); or when
// every text and both coordinates (as the export writes them, six decimals)
// are equal. A store does not say which of its coordinates is the latitude:
// the caller says how they are read (CoordinateReading), and under
// `eitherOrder` a place is near only when it is near under both orders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/Gpx.h"
#include "store/DestinationRecord.h"

namespace qz {

// The mean radius of the earth, in metres, that the distance is taken on.
inline constexpr double earthRadiusMetres = 6371000.0;

// The distance on the sphere between two places given in degrees, in
// metres (the haversine formula: exact for short and long distances alike,
// across the 180th meridian and near the poles).
double metresApart(double latitude1, double longitude1, double latitude2, double longitude2);

// How the two coordinates of records are read as places.
enum class CoordinateReading {
    latLon,       // coordinate1 is the latitude
    lonLat,       // coordinate2 is the latitude
    eitherOrder,  // not known: distances are taken under both orders, the larger counts
};

// Which orders the coordinates of a set of records allow: a coordinate
// beyond ±90 degrees can only be a longitude.
class OrderFit {
public:
    void take(const DestinationRecordView& record);
    bool fits(CoordinateOrder order) const { return !unfit_[static_cast<int>(order)]; }

private:
    bool unfit_[2] = {false, false};
};

// The order given when there is one; otherwise the one order that the data
// allows, and eitherOrder when it allows both or neither.
CoordinateReading chooseReading(std::optional<CoordinateOrder> given, const OrderFit& fit);

// The one order that the coordinates of `records` allow, when they allow
// only one: what a source that gives latitude and longitude (GPX, KML, ...)
// is read in when nobody said which coordinate is the latitude.
std::optional<CoordinateOrder> onlyOrderOf(const RecordList& records);

// The distance between two records' places under `reading`, in metres.
double metresBetween(const DestinationRecordView& a, const DestinationRecordView& b,
                     CoordinateReading reading);

// A name as names are compared: trimmed of white space at both ends (the
// blanks, tabs and line ends of a text file, and Unicode's spaces) and in
// lower case (platform/TextCase.h).
std::u16string matchingName(std::u16string_view name);

// True when every text of the two records is equal and both coordinates are,
// as the export writes them.
bool identicalRecords(const DestinationRecordView& a, const DestinationRecordView& b);

struct MatchRules {
    double withinMetres = 50.0;
    CoordinateReading reading = CoordinateReading::eitherOrder;
};

// Whether `a` is a duplicate of `b` under the rules; `metres`, when given,
// gets the distance between them.
bool isDuplicate(const DestinationRecordView& a, const DestinationRecordView& b,
                 const MatchRules& rules, double* metres = nullptr);

// The destinations of a data set, found by name and place: a hash of the
// matching name and a cell of a grid on the sphere, so that finding the
// duplicates of a record looks at the records of its name near its place
// only, however many records there are.
class DuplicateIndex {
public:
    struct Match {
        std::size_t id;
        double metres;
    };

    explicit DuplicateIndex(const MatchRules& rules);

    // Makes room for this many records in all.
    void reserve(std::size_t records)
    {
        entries_.reserve(records);
        cells_.reserve(records);
    }
    // Adds a record under `id`. Its texts must stay where they are while the
    // index is used.
    void add(const DestinationRecordView& record, std::size_t id);
    // The record added that `record` duplicates, the nearest when there are
    // several (the one added first among equally near ones).
    std::optional<Match> find(const DestinationRecordView& record) const;
    // All of them, in the order they were added.
    std::vector<Match> findAll(const DestinationRecordView& record) const;

private:
    struct Point {
        double axes[3];  // on the unit sphere
        bool somewhere;  // false: a coordinate is no number
    };
    struct Cell {
        std::int64_t x, y, z;
        bool somewhere;
    };
    struct Entry {
        std::size_t id;
        std::u16string name;  // the matching name
        DestinationRecordView record;
    };

    Point pointOf(const DestinationRecordView& record) const;
    // The cell of the point moved by `shift` along each axis.
    Cell cellAt(const Point& point, double shift) const;
    static std::uint64_t key(std::uint64_t nameHash, const Cell& cell);
    template <typename Visit>
    void visitCandidates(const DestinationRecordView& record, Visit visit) const;

    MatchRules rules_;
    double reach_;     // the distance looked within, as a chord of the unit sphere
    double cellSize_;  // twice that
    std::vector<Entry> entries_;
    std::unordered_multimap<std::uint64_t, std::uint32_t> cells_;  // key -> entry
};

}  // namespace qz
