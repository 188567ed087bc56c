#include "convert/Matching.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "exchange/FieldSplitter.h"
#include "exchange/LineFormat.h"
#include "platform/TextCase.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;

// The white space trimmed off a name: a text file's (exchange/FieldSplitter.h)
// and Unicode's other spaces, which names copied from web pages carry.
bool isNameSpace(char16_t c)
{
    return isFieldSpace(c) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

struct Place {
    double latitude, longitude;
};

Place placeOf(const DestinationRecordView& record, CoordinateOrder order)
{
    return order == CoordinateOrder::latLon ? Place{record.coordinate1, record.coordinate2}
                                            : Place{record.coordinate2, record.coordinate1};
}

double metresUnder(const DestinationRecordView& a, const DestinationRecordView& b,
                   CoordinateOrder order)
{
    const Place p = placeOf(a, order), q = placeOf(b, order);
    return metresApart(p.latitude, p.longitude, q.latitude, q.longitude);
}

bool sameCoordinate(double a, double b)
{
    return a == b || formatCoordinate(a) == formatCoordinate(b);
}

}  // namespace

double metresApart(double latitude1, double longitude1, double latitude2, double longitude2)
{
    const double phi1 = latitude1 * degreesToRadians, phi2 = latitude2 * degreesToRadians;
    const double sinHalfLat = std::sin((phi2 - phi1) / 2);
    // The difference of the longitudes taken the short way round, so that
    // 179.9999 and -179.9999 are a few metres apart.
    const double dLon = std::remainder(longitude2 - longitude1, 360.0) * degreesToRadians;
    const double sinHalfLon = std::sin(dLon / 2);
    const double h = sinHalfLat * sinHalfLat + std::cos(phi1) * std::cos(phi2) * sinHalfLon * sinHalfLon;
    return 2 * earthRadiusMetres * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

void OrderFit::take(const DestinationRecordView& record)
{
    if (record.isTourHeader())
        return;
    auto place = [](double latitude, double longitude) {
        return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
    };
    unfit_[static_cast<int>(CoordinateOrder::latLon)] |=
        !place(record.coordinate1, record.coordinate2);
    unfit_[static_cast<int>(CoordinateOrder::lonLat)] |=
        !place(record.coordinate2, record.coordinate1);
}

CoordinateReading chooseReading(std::optional<CoordinateOrder> given, const OrderFit& fit)
{
    if (given)
        return *given == CoordinateOrder::latLon ? CoordinateReading::latLon
                                                 : CoordinateReading::lonLat;
    const bool latLon = fit.fits(CoordinateOrder::latLon);
    const bool lonLat = fit.fits(CoordinateOrder::lonLat);
    if (latLon != lonLat)
        return latLon ? CoordinateReading::latLon : CoordinateReading::lonLat;
    return CoordinateReading::eitherOrder;
}

std::optional<CoordinateOrder> onlyOrderOf(const RecordList& records)
{
    OrderFit fit;
    for (std::size_t i = 0; i < records.size(); ++i)
        fit.take(records[i].view());
    switch (chooseReading(std::nullopt, fit)) {
    case CoordinateReading::latLon:
        return CoordinateOrder::latLon;
    case CoordinateReading::lonLat:
        return CoordinateOrder::lonLat;
    case CoordinateReading::eitherOrder:
        break;
    }
    return std::nullopt;
}

double metresBetween(const DestinationRecordView& a, const DestinationRecordView& b,
                     CoordinateReading reading)
{
    switch (reading) {
    case CoordinateReading::latLon:
        return metresUnder(a, b, CoordinateOrder::latLon);
    case CoordinateReading::lonLat:
        return metresUnder(a, b, CoordinateOrder::lonLat);
    case CoordinateReading::eitherOrder:
        break;
    }
    return std::max(metresUnder(a, b, CoordinateOrder::latLon),
                    metresUnder(a, b, CoordinateOrder::lonLat));
}

std::u16string matchingName(std::u16string_view name)
{
    std::size_t begin = 0, end = name.size();
    while (begin < end && isNameSpace(name[begin]))
        ++begin;
    while (end > begin && isNameSpace(name[end - 1]))
        --end;
    return foldCase(name.substr(begin, end - begin));
}

bool identicalRecords(const DestinationRecordView& a, const DestinationRecordView& b)
{
    return a.isTourHeader() == b.isTourHeader() && a.texts == b.texts &&
           sameCoordinate(a.coordinate1, b.coordinate1) &&
           sameCoordinate(a.coordinate2, b.coordinate2);
}

bool isDuplicate(const DestinationRecordView& a, const DestinationRecordView& b,
                 const MatchRules& rules, double* metres)
{
    const double apart = metresBetween(a, b, rules.reading);
    if (metres)
        *metres = apart;
    if (apart <= rules.withinMetres && matchingName(a.text(Field::name)) == matchingName(b.text(Field::name)))
        return true;
    return identicalRecords(a, b);
}

// The grid: each place is a point on the unit sphere (x, y, z), and the
// space is cut into cubes whose edge is twice the reach, the distance asked
// for (at least a metre, so that records whose coordinates are equal to six
// decimals, the identical ones, are always within it). A place within the
// reach of another lies within the reach in each of x, y and z (a chord is
// shorter than its arc), so a record is looked for in the cubes that the box
// of the reach around it touches: one or two along each axis, eight at
// most. The points are taken in the order that the rules read; under either
// order in lat-lon, as what is near under both orders is near under that one.
DuplicateIndex::DuplicateIndex(const MatchRules& rules)
    : rules_(rules), reach_(std::max(rules.withinMetres, 1.0) / earthRadiusMetres * (1 + 1e-9)),
      cellSize_(2 * reach_)
{
}

DuplicateIndex::Point DuplicateIndex::pointOf(const DestinationRecordView& record) const
{
    const Place place = placeOf(record, rules_.reading == CoordinateReading::lonLat
                                            ? CoordinateOrder::lonLat
                                            : CoordinateOrder::latLon);
    const double phi = place.latitude * degreesToRadians;
    const double lambda = place.longitude * degreesToRadians;
    Point point{{std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)},
                true};
    for (double axis : point.axes)
        point.somewhere = point.somewhere && std::isfinite(axis);
    return point;
}

DuplicateIndex::Cell DuplicateIndex::cellAt(const Point& point, double shift) const
{
    if (!point.somewhere)
        return Cell{0, 0, 0, false};
    auto index = [&](double axis) {
        return static_cast<std::int64_t>(std::floor((axis + shift) / cellSize_));
    };
    return Cell{index(point.axes[0]), index(point.axes[1]), index(point.axes[2]), true};
}

std::uint64_t DuplicateIndex::key(std::uint64_t nameHash, const Cell& cell)
{
    // Mixes the parts so that neighbouring cells of one name spread over the table.
    std::uint64_t h = nameHash ^ (cell.somewhere ? 0x9E3779B97F4A7C15u : 0x7F4A7C159E3779B9u);
    for (std::int64_t part : {cell.x, cell.y, cell.z}) {
        h ^= static_cast<std::uint64_t>(part) + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9u;
        h ^= h >> 31;
    }
    return h;
}

void DuplicateIndex::add(const DestinationRecordView& record, std::size_t id)
{
    Entry entry{id, matchingName(record.text(Field::name)), record};
    const std::uint64_t nameHash = std::hash<std::u16string>{}(entry.name);
    cells_.emplace(key(nameHash, cellAt(pointOf(record), 0.0)),
                   static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back(std::move(entry));
}

template <typename Visit>
void DuplicateIndex::visitCandidates(const DestinationRecordView& record, Visit visit) const
{
    const std::u16string name = matchingName(record.text(Field::name));
    const std::uint64_t nameHash = std::hash<std::u16string>{}(name);
    const Point point = pointOf(record);
    auto look = [&](const Cell& at) {
        auto [begin, end] = cells_.equal_range(key(nameHash, at));
        for (auto it = begin; it != end; ++it) {
            const Entry& entry = entries_[it->second];
            if (entry.name != name)
                continue;  // another name in the same bucket
            double metres = metresBetween(record, entry.record, rules_.reading);
            if (metres <= rules_.withinMetres || identicalRecords(record, entry.record))
                visit(entry, metres);
        }
    };
    const Cell low = cellAt(point, -reach_), high = cellAt(point, reach_);
    if (!point.somewhere) {
        look(low);
        return;
    }
    for (std::int64_t x = low.x; x <= high.x; ++x)
        for (std::int64_t y = low.y; y <= high.y; ++y)
            for (std::int64_t z = low.z; z <= high.z; ++z)
                look(Cell{x, y, z, true});
}

std::optional<DuplicateIndex::Match> DuplicateIndex::find(const DestinationRecordView& record) const
{
    std::optional<Match> best;
    visitCandidates(record, [&](const Entry& entry, double metres) {
        if (!best || metres < best->metres || (metres == best->metres && entry.id < best->id))
            best = Match{entry.id, metres};
    });
    return best;
}

std::vector<DuplicateIndex::Match> DuplicateIndex::findAll(const DestinationRecordView& record) const
{
    std::vector<std::pair<std::uint32_t, Match>> found;
    visitCandidates(record, [&](const Entry& entry, double metres) {
        found.emplace_back(static_cast<std::uint32_t>(&entry - entries_.data()), Match{entry.id, metres});
    });
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Match> matches;
    for (const auto& item : found)
        matches.push_back(item.second);
    return matches;
}

}  // namespace qz
