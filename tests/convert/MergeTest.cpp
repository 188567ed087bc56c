/*
 * Checks how destinations are judged to be the same place and how a source list is merged into a
 * store. Place values become DestinationRecords through add, addTour and view, and north and east
 * shift a point by a set number of metres using degreesPerMetre, so distances near a limit can be
 * placed exactly. Each Matching case goes both to isDuplicate and to a DuplicateIndex holding the
 * one store record, so the two must agree. Each Merge test calls planMerge first and then hands
 * the same store, source and plan to MergedRecords (through names) or to reportMerge, whose lines
 * a Lines object gathers.
 */
#include "convert/Merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "convert/Matching.h"
#include "platform/Text.h"
#include "platform/TextCase.h"

namespace qz {
namespace {

using Field = DestinationRecord::TextField;

// On a sphere of radius earthRadiusMetres an arc of s metres spans s / R radians, and times 180/π
// that is degrees, so this is the degree count of one metre of arc.
constexpr double degreesPerMetre = 180.0 / 3.14159265358979323846 / earthRadiusMetres;

// A place `metres` north of (latitude, longitude).
double north(double latitude, double metres)
{
    // Going north along a meridian changes only the latitude; nothing folds the result back at the
    // pole, so callers stay well below it.
    return latitude + metres * degreesPerMetre;
}
// The longitude `metres` east of `longitude` along the parallel at `latitude`,
// taken back into -180 to 180.
double east(double latitude, double longitude, double metres)
{
    // A parallel at latitude φ has radius R·cos φ, so the same metres span 1/cos φ times as many
    // degrees of longitude as of latitude: at 60 degrees, twice as many.
    double moved = longitude + metres * degreesPerMetre /
                                   std::cos(latitude * 3.14159265358979323846 / 180.0);
    // An overshoot past +180 is folded back: 179.9998 plus 0.0004 degrees gives 180.0002, returned
    // as -179.9998.
    return moved > 180.0 ? moved - 360.0 : moved;
}

// coordinate1 and coordinate2 go into the record's two coordinate slots unchanged; which one is
// the latitude is up to the case and its CoordinateReading. street fills component1 and is empty
// unless given.
struct Place {
    std::u16string name;
    double coordinate1;
    double coordinate2;
    std::u16string street{};
};

// Appends one destination to list, filling the name, component1 and both coordinates, and returns
// the new record.
DestinationRecord& add(RecordList& list, const Place& place)
{
    DestinationRecord& record = list.append();
    record.setText(Field::name, place.name);
    record.setText(Field::component1, place.street);
    record.coordinate1 = place.coordinate1;
    record.coordinate2 = place.coordinate2;
    return record;
}

// A tour header carries only isTourHeaderFlag and a name; in these tests the destinations appended
// after it, up to the next header, count as its stops.
void addTour(RecordList& list, std::u16string_view name)
{
    DestinationRecord& header = list.append();
    header.flags = DestinationRecord::isTourHeaderFlag;
    header.setText(Field::name, name);
}

// Fills the caller's keep and returns keep.view(); each caller keeps keep alive for as long as it
// uses the returned view.
DestinationRecordView view(const Place& place, DestinationRecord& keep)
{
    keep.setText(Field::name, place.name);
    keep.setText(Field::component1, place.street);
    keep.coordinate1 = place.coordinate1;
    keep.coordinate2 = place.coordinate2;
    return keep.view();
}

// --- Distance ---------------------------------------------------------------

TEST(Distance, OnTheSphere)
{
    struct Case {
        const char* what;
        double lat1, lon1, lat2, lon2;
        double metres;
    };
    // The points over the pole sit 0.0001 degrees from it on opposite meridians, so the shortest
    // way runs through the pole: 2 × 0.0001 degrees of arc, which division by degreesPerMetre
    // turns into metres. The 180th-meridian case checks that a point just past the meridian counts
    // as 40 m away, not nearly the whole way round.
    const Case cases[] = {
        {"the same place", 48.137, 11.575, 48.137, 11.575, 0.0},
        {"49 m north", 48.137, 11.575, north(48.137, 49), 11.575, 49.0},
        {"51 m east", 48.137, 11.575, 48.137, east(48.137, 11.575, 51), 51.0},
        {"across the 180th meridian", -17.0, 179.9998, -17.0, east(-17.0, 179.9998, 40), 40.0},
        {"over the pole", 89.9999, 0.0, 89.9999, 180.0, 2 * 0.0001 / degreesPerMetre},
        {"Munich to Berlin", 48.137154, 11.576124, 52.520008, 13.404954, 504000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double metres = metresApart(c.lat1, c.lon1, c.lat2, c.lon2);
        // A 1 cm tolerance for the constructed distances, all under a kilometre; 1.5 km for Munich
        // to Berlin, a real-world figure rather than one built with degreesPerMetre.
        EXPECT_NEAR(metres, c.metres, c.metres < 1000 ? 0.01 : 1500.0);
        // Swapping the two points must give exactly the same double, not merely a close one.
        EXPECT_DOUBLE_EQ(metres, metresApart(c.lat2, c.lon2, c.lat1, c.lon1));
    }
}

// --- Matching ---------------------------------------------------------------

TEST(Matching, NamesAreTrimmedAndCaseFolded)
{
    // matchingName trims blanks at both ends, tab and U+00A0 included, and folds case beyond ASCII
    // (umlauts, Greek); blanks inside the name are kept.
    EXPECT_EQ(matchingName(u"  Zuhause\t"), matchingName(u"zuhause"));
    EXPECT_EQ(matchingName(u"\u00A0ÄRZTEHAUS MÜNCHEN "), u"ärztehaus münchen");
    EXPECT_EQ(matchingName(u"ΑΘΗΝΑ"), u"αθηνα");
    EXPECT_NE(matchingName(u"Zu Hause"), matchingName(u"Zuhause"));  // blanks inside count
    // U+10400 and U+10428 each take two UTF-16 units, so folding has to work on whole code points
    // rather than on single units.
    EXPECT_EQ(foldCase(u"\U00010400"), u"\U00010428");               // beyond the BMP
}

TEST(Matching, DuplicatesByNameAndPlace)
{
    const double lat = 48.137154, lon = 11.576124;
    struct Case {
        const char* what;
        Place store;
        Place source;
        double within;
        CoordinateReading reading;
        bool duplicate;
    };
    const auto latLon = CoordinateReading::latLon;
    const auto either = CoordinateReading::eitherOrder;
    const double nan = std::nan("");
    // With a limit of 50 m, 49 m is a duplicate and 51 m is not, and the same holds across the
    // 180th meridian. At latitude 89.9998 opposite longitudes lie 2 × 0.0002 degrees of arc apart
    // through the pole, within 50 m; at 89.999 they are five times as far. The two cases with a
    // limit of 0 differ only in the street: a 1e-8 degree shift still counts while every text
    // agrees, and no longer once one text differs.
    const Case cases[] = {
        {"equal", {u"Zuhause", lat, lon}, {u"Zuhause", lat, lon}, 50, latLon, true},
        {"case and blanks", {u"Zuhause", lat, lon}, {u"  ZUHAUSE ", lat, lon}, 50, latLon, true},
        {"49 m apart", {u"Zuhause", lat, lon}, {u"zuhause", north(lat, 49), lon}, 50, latLon, true},
        {"51 m apart", {u"Zuhause", lat, lon}, {u"zuhause", north(lat, 51), lon}, 50, latLon, false},
        {"51 m within 60", {u"Zuhause", lat, lon}, {u"Zuhause", north(lat, 51), lon}, 60, latLon, true},
        {"49 m across 180", {u"Hütte", -17.0, 179.9999}, {u"Hütte", -17.0, east(-17.0, 179.9999, 49)},
         50, latLon, true},
        {"51 m across 180", {u"Hütte", -17.0, 179.9999}, {u"Hütte", -17.0, east(-17.0, 179.9999, 51)},
         50, latLon, false},
        {"near the pole, opposite longitudes", {u"Pol", 89.9998, 0.0}, {u"Pol", 89.9998, 180.0}, 50,
         latLon, true},
        {"near the pole, far", {u"Pol", 89.999, 0.0}, {u"Pol", 89.999, 180.0}, 50, latLon, false},
        {"equal names far apart", {u"Bahnhof", lat, lon}, {u"Bahnhof", 52.52, 13.405}, 50, latLon, false},
        {"other name at the same place", {u"Zuhause", lat, lon}, {u"Büro", lat, lon}, 50, latLon, false},
        {"identical beyond the distance", {u"Zuhause", lat, lon, u"A"}, {u"Zuhause", lat + 1e-8, lon, u"A"},
         0, latLon, true},
        {"a text differs beyond the distance", {u"Zuhause", lat, lon, u"A"},
         {u"Zuhause", lat + 1e-8, lon, u"B"}, 0, latLon, false},
        // Near at 80 degrees when the first coordinate is the latitude (38 m),
        // far when it is the longitude (222 m): under either order, not near.
        {"near in one order only, known", {u"Hof", 80.0, 10.0}, {u"Hof", 80.0, 10.002}, 50, latLon, true},
        {"near in one order only, unknown", {u"Hof", 80.0, 10.0}, {u"Hof", 80.0, 10.002}, 50, either, false},
        {"near in both orders, unknown", {u"Hof", 48.0, 11.0}, {u"Hof", 48.0001, 11.0001}, 50, either, true},
        // A damaged store may hold coordinates that are no numbers: only the
        // identical record matches.
        {"no number, identical", {u"X", nan, 1.0}, {u"X", nan, 1.0}, 50, either, true},
        {"no number and a place", {u"X", nan, 1.0}, {u"X", 0.0, 1.0}, 50, either, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DestinationRecord a, b;
        const MatchRules rules{c.within, c.reading};
        const DestinationRecordView store = view(c.store, a), source = view(c.source, b);
        // The source comes first, then the store record it is checked against.
        EXPECT_EQ(isDuplicate(source, store, rules), c.duplicate);
        // The index finds what the rule says.
        DuplicateIndex index(rules);
        index.add(store, 7);
        std::optional<DuplicateIndex::Match> found = index.find(source);
        EXPECT_EQ(found.has_value(), c.duplicate);
        if (found) {
            EXPECT_EQ(found->id, 7u);
        }
    }
}

TEST(Matching, OneRecordMatchingTwoFindsTheNearest)
{
    const double lat = 48.137154, lon = 11.576124;
    RecordList store;
    // The ids given at the loop below are the list positions: 0 is 30 m north, 1 is 10 m, 2 is 500
    // m (beyond the limit), 3 is 12 m but has another name. The source at 12 m north is 18 m from
    // id 0 and 2 m from id 1.
    add(store, {u"Zuhause", north(lat, 30), lon});
    add(store, {u"zuhause ", north(lat, 10), lon});
    add(store, {u"Zuhause", north(lat, 500), lon});
    add(store, {u"Büro", north(lat, 12), lon});
    DuplicateIndex index(MatchRules{50, CoordinateReading::latLon});
    for (std::size_t i = 0; i < store.size(); ++i)
        index.add(store[i].view(), i);
    DestinationRecord keep;
    const DestinationRecordView source = view({u"ZUHAUSE", north(lat, 12), lon}, keep);
    std::optional<DuplicateIndex::Match> found = index.find(source);
    // find picks the nearest match, id 1 at 2 m, though id 0 was added first.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 1u);
    EXPECT_NEAR(found->metres, 2.0, 0.01);
    // findAll lists id 0 (18 m) before id 1 (2 m), so its order is not by distance; ids 2 and 3
    // fail on distance and on name.
    std::vector<DuplicateIndex::Match> all = index.findAll(source);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 0u);
    EXPECT_EQ(all[1].id, 1u);
}

TEST(Matching, TheDataChoosesTheOrderWhereOnlyOneFits)
{
    // Feeds each place to an OrderFit and asks chooseReading; given, when set, is the order the
    // caller states.
    auto reading = [](std::vector<Place> places, std::optional<CoordinateOrder> given = {}) {
        OrderFit fit;
        for (const Place& place : places) {
            DestinationRecord keep;
            fit.take(view(place, keep));
        }
        return chooseReading(given, fit);
    };
    // A single place with both values within ±90 fits either reading. A value beyond 90 can only
    // be a longitude: 151.2 in second place gives latLon, -122.4 in first place gives lonLat. With
    // 100 first in one place and second in another, no one order fits all, giving eitherOrder. A
    // given order wins even against data that points the other way.
    EXPECT_EQ(reading({{u"a", 48.1, 11.5}}), CoordinateReading::eitherOrder);
    EXPECT_EQ(reading({{u"a", 48.1, 11.5}, {u"b", -33.9, 151.2}}), CoordinateReading::latLon);
    EXPECT_EQ(reading({{u"a", 11.5, 48.1}, {u"b", -122.4, 37.8}}), CoordinateReading::lonLat);
    EXPECT_EQ(reading({{u"a", 100.0, 48.1}, {u"b", 48.1, 100.0}}), CoordinateReading::eitherOrder);
    EXPECT_EQ(reading({{u"b", -33.9, 151.2}}, CoordinateOrder::lonLat), CoordinateReading::lonLat);
}

// --- Merge ------------------------------------------------------------------

class Lines final : public DiffLines {
public:
    // Each reported line is kept as UTF-8, so expectations can be plain string literals.
    void line(std::u16string_view text) override { lines.push_back(toUtf8(text)); }
    std::vector<std::string> lines;
};

// Reads the merged list front to back through MergedRecords::next until it returns false,
// prefixing tour headers with "tour ".
std::vector<std::string> names(const RecordList& store, const RecordList& source, const MergePlan& plan)
{
    MergedRecords merged(store, source, plan);
    std::vector<std::string> out;
    DestinationRecordView record;
    while (merged.next(record))
        out.push_back((record.isTourHeader() ? "tour " : "") + toUtf8(record.text(Field::name)));
    return out;
}

TEST(Merge, AddsTheNewDestinationsAfterTheStoresInSourceOrder)
{
    const double lat = 48.137154, lon = 11.576124;
    RecordList store, source;
    add(store, {u"Zuhause", lat, lon});
    add(store, {u"Büro", 48.2, 11.6});
    add(store, {u"Bahnhof", 52.52, 13.405});
    add(source, {u"Kino", 48.15, 11.58});
    add(source, {u" zuhause", north(lat, 20), lon});
    add(source, {u"Bahnhof", lat, lon});  // another town's station
    add(source, {u"KINO", 48.15, 11.58});  // repeats one added just before
    add(source, {u"Büro", 48.2, 11.6});
    // Kino is new; " zuhause" is 20 m from store record 1; this Bahnhof is at the Munich point,
    // far from the store's Berlin one, so it is added; KINO repeats the Kino added just before;
    // Büro equals store record 2. That makes 2 added and 3 already there.
    const MergePlan plan = planMerge(store, source, StoreKind::destinationBodies, {});
    EXPECT_EQ(plan.added, 2u);
    EXPECT_EQ(plan.alreadyThere, 3u);
    // The store's records keep their order and the new ones follow in source order.
    EXPECT_EQ(names(store, source, plan),
              (std::vector<std::string>{"Zuhause", "Büro", "Bahnhof", "Kino", "Bahnhof"}));
    Lines report;
    reportMerge(plan, source, report);
    // The first number is the 1-based position in the source; the number after "already there as"
    // counts the store's records and then the added ones, so the added Kino is 4, after the
    // store's three.
    EXPECT_EQ(report.lines, (std::vector<std::string>{
                                "+ 1 \"Kino\" (48.150000, 11.580000)",
                                "= 2 \" zuhause\": already there as 1 \"Zuhause\", 20 m apart",
                                "+ 3 \"Bahnhof\" (48.137154, 11.576124)",
                                "= 4 \"KINO\": already there as 4 \"Kino\", 0 m apart",
                                "= 5 \"Büro\": already there as 2 \"Büro\", 0 m apart",
                                "Added 2, already there 3.",
                            }));
}

TEST(Merge, IntoAnEmptyStoreAddsEverything)
{
    RecordList store, source;
    add(source, {u"Kino", 48.15, 11.58});
    add(source, {u"Bad", 48.16, 11.58});
    const MergePlan plan = planMerge(store, source, StoreKind::destinationBodies, {});
    // With nothing in the store every source record is added, and the summary still names a count
    // of 0.
    EXPECT_EQ(plan.summaryLine(), u"Added 2, already there 0.");
    EXPECT_EQ(names(store, source, plan), (std::vector<std::string>{"Kino", "Bad"}));
}

TEST(Merge, ToursAreAddedWholeUnlessTheSameStopsAreThere)
{
    RecordList store, source;
    add(store, {u"Parkplatz", 47.0, 11.0});  // before any tour
    addTour(store, u"Ausflug");
    add(store, {u"Start", 48.0, 11.0});
    add(store, {u"Ziel", 48.5, 11.5});
    addTour(store, u"Heimweg");
    add(store, {u"Ziel", 48.5, 11.5});

    // Before the first tour: Rastplatz is new, and parkplatz matches the store's Parkplatz.
    add(source, {u"Rastplatz", 47.5, 11.0});    // before any tour
    add(source, {u"parkplatz ", 47.0, 11.0});   // the store's, before any tour
    // The same stops in the same order. The data fits either order, so the
    // distance is the larger: 0.0001 degrees as a latitude, 11 m.
    addTour(source, u" AUSFLUG");
    add(source, {u"start", 48.0, 11.0001});
    add(source, {u"Ziel", 48.5, 11.5});
    // A tour is already there only when its stops match in the same order; reversed, it is added
    // as a new tour.
    addTour(source, u"Ausflug");                 // the stops the other way round
    add(source, {u"Ziel", 48.5, 11.5});
    add(source, {u"Start", 48.0, 11.0});
    addTour(source, u"Neu");
    add(source, {u"Ort", 49.0, 12.0});
    // Tours added by this merge are matched too: "tour 4" counts the store's two tours, then the
    // added Ausflug as 3 and Neu as 4.
    addTour(source, u"neu");                     // repeats the one added before
    add(source, {u"Ort", 49.0, 12.0});

    const MergePlan plan = planMerge(store, source, StoreKind::tourBookRecords, {});
    Lines report;
    reportMerge(plan, source, report);
    EXPECT_EQ(report.lines, (std::vector<std::string>{
                                "+ 1 \"Rastplatz\" (47.500000, 11.000000)",
                                "= 2 \"parkplatz \": already there as 1 \"Parkplatz\", 0 m apart",
                                "= tour \" AUSFLUG\" (2 stops): already there as tour 1 \"Ausflug\", "
                                "stops up to 11 m apart",
                                "+ tour \"Ausflug\" (2 stops)",
                                "+ tour \"Neu\" (1 stop)",
                                "= tour \"neu\" (1 stop): already there as tour 4 \"Neu\", stops up to 0 m apart",
                                "Added 3, already there 3.",
                            }));
    // New loose destinations go after the store's loose ones and before its first tour; new tours,
    // each with its stops, follow the store's last tour.
    EXPECT_EQ(names(store, source, plan),
              (std::vector<std::string>{"Parkplatz", "Rastplatz", "tour Ausflug", "Start", "Ziel",
                                        "tour Heimweg", "Ziel", "tour Ausflug", "Ziel", "Start",
                                        "tour Neu", "Ort"}));
}

}  // namespace
}  // namespace qz
