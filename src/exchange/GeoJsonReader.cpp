// The GeoJSON reader: RapidJSON's iterative SAX reader parses the file as it
// streams in, without recursion, its stack on the heap within a budget; the
// handler below keeps one frame per open object or array (at most 64) and
// the members of the feature being read, and hands a record to the sink at
// the end of every Point feature.
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

#include "exchange/GeoJson.h"
#include "exchange/MapFault.h"
#include "platform/Text.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

// A fault of the file as a whole, found at byte `offset`.
Fault jsonFault(MapFault what, std::u16string_view file, std::uint64_t offset)
{
    // mapFault fills in the file; the byte offset goes into values[1], which leaves values[0] free
    // for a limit such as the depth that open() puts there.
    Fault fault = mapFault(what, file);
    fault.values[1] = static_cast<long long>(offset);
    return fault;
}

// The budget of the parser's stack was spent: a string or number too long.
struct OverBudget {};

// The parser's stack memory, within a budget. RapidJSON keeps a string or
// number it reads there whole, so the budget bounds them.
class BudgetAllocator {
public:
    // With the default budget of 0, every Malloc of a nonzero size throws OverBudget. readGeoJson
    // passes twice maxRun plus 64 KiB.
    explicit BudgetAllocator(std::size_t budget = 0) : budget_(budget) {}
    void* Malloc(std::size_t size)
    {
        // A request for zero bytes gives nullptr and allocates nothing. OverBudget thrown from
        // here unwinds out of Parse to the catch in readGeoJson, which turns it into
        // jsonRunTooLong.
        if (size == 0)
            return nullptr;
        if (size > budget_)
            throw OverBudget();
        void* memory = std::malloc(size);
        if (!memory)
            throw std::bad_alloc();
        return memory;
    }
    // The old size is not needed. A new size of zero frees the block. A size over the budget
    // throws before realloc runs, so the original block is left as it was and stays with the
    // parser's stack.
    void* Realloc(void* original, std::size_t, std::size_t newSize)
    {
        if (newSize == 0) {
            std::free(original);
            return nullptr;
        }
        if (newSize > budget_)
            throw OverBudget();
        void* memory = std::realloc(original, newSize);
        if (!memory)
            throw std::bad_alloc();
        return memory;
    }
    // Free needs no budget: it releases what Malloc or Realloc gave.
    static void Free(void* memory) { std::free(memory); }

private:
    std::size_t budget_;
};

// The bytes of a ByteSource as RapidJSON reads them, a buffer at a time; a
// UTF-8 byte-order mark at the start is skipped.
class InputStream {
public:
    using Ch = char;
    InputStream(ByteSource& in, std::uint64_t maxBytes) : in_(in), maxBytes_(maxBytes)
    {
        // The first buffer is read at once so that the byte-order mark can be checked. offset_
        // then starts at 3, so Tell() and every fault offset count the bytes of the file, mark
        // included.
        fill();
        if (end_ - next_ >= 3 && std::string_view(buffer_.data() + next_, 3) == "\xEF\xBB\xBF") {
            next_ += 3;
            offset_ = 3;
        }
    }
    // The buffer is refilled only once it is used up. At the end of the input, or once the file is
    // too large, Peek gives '\0' from then on.
    Ch Peek()
    {
        if (next_ == end_)
            fill();
        return next_ == end_ ? '\0' : buffer_[next_];
    }
    // next_ and offset_ move only when Peek found a byte, so repeated calls at the end keep giving
    // '\0' without moving the offset.
    Ch Take()
    {
        Ch c = Peek();
        if (next_ != end_) {
            ++next_;
            ++offset_;
        }
        return c;
    }
    // This is the byte offset in the file. refuse() and RapidJSON's result.Offset() both use this
    // one count.
    std::size_t Tell() const { return static_cast<std::size_t>(offset_); }
    // True once more than maxBytes have been read. The parser then sees an early end, and
    // readGeoJson checks this before the parser's own error.
    bool tooLarge() const { return tooLarge_; }

    // Never called: the stream is only read.
    Ch* PutBegin() { std::abort(); }
    void Put(Ch) { std::abort(); }
    void Flush() { std::abort(); }
    std::size_t PutEnd(Ch*) { std::abort(); }

private:
    // fill() does nothing once a read has given 0 bytes or the cap was passed, so next_ stays
    // equal to end_. Example: with maxBytes 100 and a 64 KiB read, total_ already exceeds 100,
    // end_ is set to 0, and no byte of that buffer reaches the parser.
    void fill()
    {
        if (tooLarge_ || ended_)
            return;
        next_ = 0;
        end_ = in_.read(buffer_.data(), static_cast<std::uint32_t>(buffer_.size()));
        ended_ = end_ == 0;
        total_ += end_;
        if (total_ > maxBytes_) {
            tooLarge_ = true;
            end_ = 0;
        }
    }

    ByteSource& in_;
    std::uint64_t maxBytes_;
    std::array<char, 64 * 1024> buffer_;
    std::uint32_t next_ = 0;
    std::uint32_t end_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t offset_ = 0;
    bool tooLarge_ = false;
    bool ended_ = false;
};

// What an open object or array is to the reader.
enum class Kind : std::uint8_t {
    // open() assigns a kind only from the parent's kind and the key. Anything opened inside an
    // ignored frame is therefore ignored as well.
    ignored,      // read and forgotten, with all inside it
    collection,   // the FeatureCollection
    features,     // its "features" array
    feature,      // one feature
    geometry,     // a feature's geometry
    coordinates,  // a geometry's "coordinates"
    properties,   // a feature's properties
    location,     // properties.location
};

// The members that the reader takes, per kind of object: a second one of
// them in the same object stops the read.
constexpr std::string_view collectionKeys[] = {"type", "name", "features"};
constexpr std::string_view featureKeys[] = {"type", "geometry", "properties"};
constexpr std::string_view geometryKeys[] = {"type", "coordinates"};
// The position of a key in its list is its bit in Frame::seen, so a list holds at most 32 keys;
// this one holds 15.
constexpr std::string_view propertyKeys[] = {
    "name",  "title", "Title", "location", "address", "component1", "component2", "component3",
    "component5", "component4", "text0", "text1", "tour", "stop", "stops"};
constexpr std::string_view locationKeys[] = {"name", "address"};

// Which string of the feature a member goes into.
enum class Slot : std::uint8_t {
    // Key() sets the slot, and value(), open() and close() reset it to none. A string is therefore
    // stored only when it comes directly after its key.
    none, type, collectionName, geometryType, name, title, titleUpper, locationName,
    locationAddress, address, tour, own,
};

// seen starts at 0 in every new frame, so the same key in two different objects is allowed.
struct Frame {
    Kind kind = Kind::ignored;
    std::uint32_t seen = 0;  // the members of the key list met so far, a bit each
};

class Handler {
public:
    Handler(std::u16string_view fileName, bool tourBook, CoordinateOrder order,
            std::u16string_view collectionTour, RecordSink& sink, PlaceSummary& summary,
            const PlaceLimits& limits, InputStream& stream)
        : fileName_(fileName), tourBook_(tourBook), collectionTour_(collectionTour),
          summary_(summary), limits_(limits), stream_(stream), putter_(order, sink, summary)
    {
        // open() never lets more than maxDepth frames exist, so pushing within the limit never
        // reallocates.
        frames_.reserve(limits.maxDepth + 1);
    }

    Outcome& outcome() { return outcome_; }
    bool sawCollection() const { return sawCollection_; }
    // A fault of the file found where the parser is.
    bool refuse(MapFault what, std::u16string detail = {})
    {
        // refuse() keeps the first fault, at the parser's current offset. It returns false, which
        // makes RapidJSON stop, and readGeoJson then reports this outcome instead of RapidJSON's
        // own error.
        Fault fault = jsonFault(what, fileName_, stream_.Tell());
        fault.detail = std::move(detail);
        return stop(Outcome::failed(std::move(fault)));
    }

    // The SAX events.
    bool Null() { return value(); }
    bool Bool(bool) { return value(); }
    // With kParseNumbersAsStringsFlag every number arrives as RawNumber, so these typed calls are
    // not reached under the flags readGeoJson passes. Like Null and Bool, they only end a value.
    bool Int(int) { return value(); }
    bool Uint(unsigned) { return value(); }
    bool Int64(std::int64_t) { return value(); }
    bool Uint64(std::uint64_t) { return value(); }
    bool Double(double) { return value(); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        std::string_view number(text, length);
        double parsed = 0.0;
        // The number's text is parsed here; text that parseNumber rejects is reported as
        // numberTooBig.
        if (!places::parseNumber(number, parsed))
            return refuse(MapFault::numberTooBig);
        // Only the first three numbers are stored, but the count goes on, so [lon, lat, height,
        // more] still has coordinateCount_ of 4.
        if (parent() == Kind::coordinates && slot_ == Slot::none) {
            if (coordinateCount_ < 3)
                coordinates_[coordinateCount_] = parsed;
            ++coordinateCount_;
        } else if (parent() == Kind::properties && key_ == "stop") {
            stop_ = parsed;
        } else if (parent() == Kind::properties && key_ == "stops") {
            hasStopsMarker_ = true;
        }
        return value(true);
    }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        // Bytes 0xED followed by 0xA0 or above are the UTF-8 form of U+D800 to U+DFFF.
        std::string_view string(text, length);
        // RapidJSON takes a \u escape of a low surrogate alone as if it
        // were a character: refused here (UTF-8 has no surrogates).
        for (std::size_t i = 0; i + 1 < string.size(); ++i)
            if (static_cast<unsigned char>(string[i]) == 0xED &&
                static_cast<unsigned char>(string[i + 1]) >= 0xA0)
                return refuse(MapFault::halfCharacter);
        if (std::string* target = slotText(); target)
            target->assign(string.substr(0, 4 * places::maxTextLength + 4));
        // The flag is set by any own-field string, even an empty one, and it then decides the name
        // and the address in endFeature.
        if (slot_ == Slot::own)
            hasOwnTexts_ = true;
        return value();
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        // key_ keeps the latest key for slotOf, RawNumber and open. Only the keys listed for the
        // frame's kind are checked for repeats, so a repeated member that this reader does not
        // read passes. Example: a second "name" in properties finds its bit set and is refused
        // with the key.
        key_.assign(text, length);
        Frame& frame = frames_.back();
        std::span<const std::string_view> keys = keysOf(frame.kind);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != key_)
                continue;
            if (frame.seen & (1u << i))
                return refuse(MapFault::memberTwice, fromUtf8(key_));
            frame.seen |= 1u << i;
        }
        // slotOf gives own only when ownField has a value, so the dereference below always has
        // one.
        slot_ = slotOf(frame.kind);
        if (slot_ == Slot::own)
            ownField_ = *places::ownField(key_);
        return true;
    }

    // After the whole file.
    Outcome finish()
    {
        // finish() runs only after a parse without error. It refuses when the top object never had
        // "type": "FeatureCollection", or when no Point was counted in the summary.
        if (!sawCollection_ || !collectionType_)
            return notCollection();
        if (summary_.points == 0)
            return Outcome::failed(mapFault(MapFault::noPointFeature, fileName_));
        return {};
    }

    Outcome notCollection() const
    {
        return Outcome::failed(mapFault(MapFault::notCollection, fileName_));
    }

private:
    // Kinds without a key list (features, coordinates, ignored) get an empty span, so Key() checks
    // nothing for repeats in them.
    static std::span<const std::string_view> keysOf(Kind kind)
    {
        switch (kind) {
        case Kind::collection: return collectionKeys;
        case Kind::feature: return featureKeys;
        case Kind::geometry: return geometryKeys;
        case Kind::properties: return propertyKeys;
        case Kind::location: return locationKeys;
        default: return {};
        }
    }

    // "location" in properties gets no slot: its object is taken by open(), not by a string.
    Slot slotOf(Kind kind) const
    {
        switch (kind) {
        case Kind::collection:
            return key_ == "type" ? Slot::type : key_ == "name" ? Slot::collectionName : Slot::none;
        case Kind::feature:
            return key_ == "type" ? Slot::type : Slot::none;
        case Kind::geometry:
            return key_ == "type" ? Slot::geometryType : Slot::none;
        case Kind::properties:
            if (key_ == "name")
                return Slot::name;
            if (key_ == "title")
                return Slot::title;
            if (key_ == "Title")
                return Slot::titleUpper;
            if (key_ == "address")
                return Slot::address;
            if (key_ == "tour")
                return Slot::tour;
            if (places::ownField(key_))
                return Slot::own;
            return Slot::none;
        case Kind::location:
            return key_ == "name" ? Slot::locationName
                   : key_ == "address" ? Slot::locationAddress
                                       : Slot::none;
        default:
            return Slot::none;
        }
    }

    std::string* slotText()
    {
        switch (slot_) {
        case Slot::type: return &type_;
        // A collection name is taken only before "features" has been opened; after that it is
        // dropped. A tour marks hasTour_ only when it is a string, even an empty one.
        case Slot::collectionName: return featuresSeen_ ? nullptr : &collectionName_;
        case Slot::geometryType: return &geometryType_;
        case Slot::name: return &name_;
        case Slot::title: return &title_;
        case Slot::titleUpper: return &titleUpper_;
        case Slot::locationName: return &locationName_;
        case Slot::locationAddress: return &locationAddress_;
        case Slot::address: return &address_;
        case Slot::tour: hasTour_ = true; return &tour_;
        case Slot::own: return &point_.texts[ownField_];
        default: return nullptr;
        }
    }

    // With no frame open, at the top level, the parent counts as ignored.
    Kind parent() const { return frames_.empty() ? Kind::ignored : frames_.back().kind; }

    bool stop(Outcome outcome)
    {
        // Only the first failure is kept. The result is false so that the parser stops.
        if (outcome_.ok())
            outcome_ = std::move(outcome);
        return false;
    }

    // A value that is no object or array has been read; `number` when it
    // was a number.
    bool value(bool number = false)
    {
        // A top-level string, number, boolean or null cannot be a FeatureCollection.
        if (frames_.empty()) {  // the whole file is a string or a number
            stop(notCollection());
            return false;
        }
        // The collection's type string was just stored in type_; a repeated "type" is refused in
        // Key(), so this is decided once.
        if (slot_ == Slot::type && parent() == Kind::collection)
            collectionType_ = type_ == "FeatureCollection";
        // A string, boolean or null inside coordinates means they are not a Point's [lon, lat].
        if (parent() == Kind::coordinates && !number)
            nested_ = true;  // not a Point's [lon, lat]
        slot_ = Slot::none;
        return true;
    }

    bool open(bool object)
    {
        // The frame count including the new one may not exceed maxDepth. With 64, the 65th nested
        // open is refused, and values[0] carries 64 for the message.
        if (frames_.size() + 1 > limits_.maxDepth) {
            Fault fault = jsonFault(MapFault::jsonTooDeep, fileName_, stream_.Tell());
            fault.values[0] = static_cast<long long>(limits_.maxDepth);
            return stop(Outcome::failed(std::move(fault)));
        }
        Kind kind = Kind::ignored;
        Kind above = parent();
        // A top-level array is refused at once. "features" must be an array and "geometry" an
        // object; a "geometry": null is a plain value and leaves hasGeometry_ false.
        if (frames_.empty()) {
            if (!object)
                return stop(notCollection());
            kind = Kind::collection;
            sawCollection_ = true;
        } else if (above == Kind::collection && key_ == "features" && !object) {
            kind = Kind::features;
            featuresSeen_ = true;
        } else if (above == Kind::features && object) {
            kind = Kind::feature;
            startFeature();
        } else if (above == Kind::feature && key_ == "geometry" && object) {
            kind = Kind::geometry;
            hasGeometry_ = true;
        } else if (above == Kind::feature && key_ == "properties" && object) {
            kind = Kind::properties;
        } else if (above == Kind::geometry && key_ == "coordinates" && !object) {
            kind = Kind::coordinates;
            coordinatesSeen_ = true;
        } else if (above == Kind::properties && key_ == "location" && object) {
            kind = Kind::location;
        } else if (above == Kind::coordinates) {
            nested_ = true;  // not a Point's [lon, lat]
        }
        frames_.push_back({kind, 0});
        slot_ = Slot::none;
        // key_ is cleared so that the key that opened this value does not apply to the new
        // object's first child.
        key_.clear();
        return true;
    }

    bool close()
    {
        // RapidJSON reports only ends that match an open, so frames_ is not empty here.
        Kind kind = frames_.back().kind;
        frames_.pop_back();
        slot_ = Slot::none;
        // A collection that closes without the FeatureCollection type stops the read before
        // finish().
        if (kind == Kind::collection && !collectionType_)
            return stop(notCollection());
        if (kind == Kind::feature)
            return endFeature();
        return true;
    }

    void startFeature()
    {
        // features_ counts every feature from 1, of any geometry, for the element in fault
        // messages.
        ++features_;
        point_.clear();
        for (std::string* text : {&geometryType_, &name_, &title_, &titleUpper_, &locationName_,
                                  &locationAddress_, &address_, &tour_})
            text->clear();
        hasGeometry_ = coordinatesSeen_ = nested_ = hasOwnTexts_ = hasTour_ = false;
        hasStopsMarker_ = false;
        coordinateCount_ = 0;
        stop_ = 0.0;
    }


    // A tour header before the point, when the point starts a tour.
    bool tourBefore(bool emptyTour)
    {
        // With a tour property, the point joins the open tour only when that tour came from a tour
        // property, has the same name, the stop is not 1, and the feature is not an empty-tour
        // header; otherwise a new tour is put. Example: "A" 1, "A" 2, "A" 1 gives two tours named
        // A.
        if (hasTour_) {
            if (!emptyTour && tourOpen_ && !collectionTourOpen_ && stop_ != 1.0 &&
                tour_ == currentTour_)
                return true;
            currentTour_ = tour_;
            tourOpen_ = true;
            collectionTourOpen_ = false;
            if (Outcome put = putter_.putTour(std::string_view(tour_), MapElement::feature, features_); !put)
                return stop(std::move(put));
            return true;
        }
        // Points without a tour property share one collection tour, put once until a tour property
        // opens another tour.
        if (tourOpen_ && collectionTourOpen_)
            return true;
        tourOpen_ = collectionTourOpen_ = true;
        // collectionName_ holds only a name given before "features"; otherwise the caller's
        // collectionTour is used.
        std::u16string name = collectionName_.empty() ? std::u16string(collectionTour_)
                                                      : fromUtf8(collectionName_);
        if (Outcome put = putter_.putTour(std::u16string_view(name), MapElement::collection); !put)
            return stop(std::move(put));
        return true;
    }

    bool endFeature()
    {
        std::string& name = point_.texts[Field::name];
        // The feature's own name is used when it has own texts, even if that name is empty;
        // otherwise title, Title, then location.name, in that order.
        if (hasOwnTexts_ || !name_.empty())
            name = name_;
        else if (!title_.empty())
            name = title_;
        else if (!titleUpper_.empty())
            name = titleUpper_;
        else
            name = locationName_;
        // In a tour book, a feature without geometry that has a tour and a "stops" member puts an
        // empty tour. Any other feature that is not a Point is counted as skipped.
        if (geometryType_ != "Point" || !hasGeometry_) {
            if (tourBook_ && !hasGeometry_ && hasTour_ && hasStopsMarker_)
                return tourBefore(true);
            ++summary_.skipped;
            return true;
        }
        auto fault = [&] {
            return stop(Outcome::failed(
                elementFault(MapFault::notLonLatArray, MapElement::feature, features_, fromUtf8(name))));
        };
        // A fault when there was no coordinates array, it held something other than numbers, or it
        // held fewer than two numbers. [11.5] fails; [11.5, 48.1, 520] keeps 11.5 and 48.1.
        if (!coordinatesSeen_ || nested_ || coordinateCount_ < 2)
            return fault();
        point_.longitude = coordinates_[0];
        point_.latitude = coordinates_[1];
        if (std::fabs(point_.latitude) > 90.0 || std::fabs(point_.longitude) > 180.0)
            return fault();
        // Without own texts, location.address is preferred to address for component1.
        if (!hasOwnTexts_)
            point_.texts[Field::component1] =
                !locationAddress_.empty() ? locationAddress_ : address_;
        else
            summary_.ownTexts = true;
        // A [0, 0] point with an address and no own texts is counted as unplaced and not put; at
        // most three of their names are kept.
        if (point_.longitude == 0.0 && point_.latitude == 0.0 &&
            !point_.texts[Field::component1].empty() && !hasOwnTexts_) {
            ++summary_.unplaced;
            if (summary_.unplacedNames.size() < 3)
                summary_.unplacedNames.push_back(fromUtf8(name));
            return true;
        }
        // In a tour book the tour header, when one is needed, goes before the point.
        if (tourBook_ && !tourBefore(false))
            return false;
        if (Outcome put = putter_.put(point_, MapElement::feature, features_); !put)
            return stop(std::move(put));
        return true;
    }

    std::u16string fileName_;
    bool tourBook_;
    std::u16string_view collectionTour_;
    PlaceSummary& summary_;
    const PlaceLimits& limits_;
    InputStream& stream_;
    places::PointPutter putter_;
    Outcome outcome_;

    std::vector<Frame> frames_;
    std::string key_;
    Slot slot_ = Slot::none;
    Field ownField_ = Field::name;

    bool sawCollection_ = false;
    bool collectionType_ = false;
    bool featuresSeen_ = false;
    std::string type_;
    std::string collectionName_;

    std::uint64_t features_ = 0;
    places::Point point_;
    std::string geometryType_, name_, title_, titleUpper_, locationName_, locationAddress_,
        address_, tour_;
    bool hasGeometry_ = false;
    bool coordinatesSeen_ = false;
    bool nested_ = false;
    bool hasOwnTexts_ = false;
    bool hasTour_ = false;
    bool hasStopsMarker_ = false;
    std::array<double, 3> coordinates_{};
    std::size_t coordinateCount_ = 0;
    double stop_ = 0.0;

    bool tourOpen_ = false;
    bool collectionTourOpen_ = false;
    std::string currentTour_;
};

}  // namespace

Outcome readGeoJson(ByteSource& in, std::u16string_view fileName, bool tourBook,
                    CoordinateOrder order, std::u16string_view collectionTour, RecordSink& sink,
                    PlaceSummary* summary, const PlaceLimits& limits)
{
    // The handler always writes to a summary; when the caller passes none, it writes to this one,
    // which is then dropped.
    PlaceSummary ignored;
    InputStream stream(in, limits.maxBytes);
    Handler handler(fileName, tourBook, order, collectionTour, sink, summary ? *summary : ignored,
                    limits, stream);
    // The stack holds one string or number at a time, and grows by half
    // again: twice the limit leaves room for any within it.
    BudgetAllocator allocator(2 * std::size_t(limits.maxRun) + 64 * 1024);
    // The parser's stack starts at 1024 bytes and grows through the budget allocator.
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, BudgetAllocator> reader(
        &allocator, 1024);
    // The iterative flag avoids recursion. Encoding validation turns bad UTF-8 into
    // kParseErrorStringInvalidEncoding. Numbers as strings hands each number's text to RawNumber.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag |
                               rapidjson::kParseValidateEncodingFlag |
                               rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult result;
    try {
        result = reader.Parse<flags>(stream, handler);
    } catch (const OverBudget&) {
        Fault fault = mapFault(MapFault::jsonRunTooLong, fileName);
        fault.values[0] = static_cast<long long>(limits.maxRun);
        return Outcome::failed(std::move(fault));
    }
    // This comes first, because the cut-off stream looks to the parser like an early end of the
    // text.
    if (stream.tooLarge()) {
        Fault fault = mapFault(MapFault::tooLarge, fileName);
        fault.values[0] = static_cast<long long>(limits.maxBytes);
        return Outcome::failed(std::move(fault));
    }
    // A false from the handler makes RapidJSON report a termination error, so the handler's own
    // fault is returned before that error.
    if (!handler.outcome().ok())
        return std::move(handler.outcome());
    if (result.IsError()) {
        MapFault what = MapFault::notJson;
        // Only these two parse codes have faults of their own; any other code is notJson, with
        // RapidJSON's English message as its detail.
        if (result.Code() == rapidjson::kParseErrorNumberTooBig)
            what = MapFault::numberTooBig;
        else if (result.Code() == rapidjson::kParseErrorStringInvalidEncoding)
            what = MapFault::notUtf8;
        Fault fault = jsonFault(what, fileName, result.Offset());
        if (what == MapFault::notJson)
            fault.detail = fromUtf8(rapidjson::GetParseError_En(result.Code()));
        return Outcome::failed(std::move(fault));
    }
    return handler.finish();
}

bool looksLikeGeoJson(std::string_view start)
{
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    // Only the byte-order mark and the four JSON blanks are skipped. An empty start, or one of
    // blanks only, gives false.
    while (!start.empty() && (start.front() == ' ' || start.front() == '\t' ||
                              start.front() == '\n' || start.front() == '\r'))
        start.remove_prefix(1);
    return start.starts_with("{");
}

}  // namespace qz
