// The KML reader: Expat parses the file as it streams in and resolves the
// namespaces; the handlers keep a frame per Document and Folder and the
// texts of the Placemark being read, and hand a record to the sink at the
// end of every Placemark with a Point. Hardened as the GPX reader is: a
// DOCTYPE stops it (so there is no entity to expand and no external file to
// read), and so do a file, a tag or a text beyond the limits and elements
// nested too deep, before Expat would buffer them.
#include <expat.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "exchange/Kml.h"
#include "exchange/MapFault.h"
#include "exchange/XmlParser.h"
#include "platform/Text.h"

namespace qz {

namespace {

using Field = DestinationRecord::TextField;

// Expat joins a namespace URI and a local name with this byte. XML forbids this control character
// in a document, so the first one found is always the split.
constexpr char separator = '\x01';  // between a name's namespace and its local part

// The root must be a kml element in one of these namespaces. The one that matched becomes
// kmlSpace_, and every later element must be in that same namespace to count.
constexpr std::string_view kmlNamespaces[] = {
    kml::ogcNamespace,
    "http://earth.google.com/kml/2.2",
    "http://earth.google.com/kml/2.1",
    "http://earth.google.com/kml/2.0",
};

// Views into the name that Expat passes to a handler, valid only while that handler runs.
struct Name {
    std::string_view space;
    std::string_view local;
};

Name splitName(const XML_Char* name)
{
    std::string_view whole(name);
    auto at = whole.find(separator);
    if (at == std::string_view::npos)
        return {{}, whole};
    return {whole.substr(0, at), whole.substr(at + 1)};
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "lon,lat[,alt]", blanks around it and after the commas allowed.
bool parseCoordinates(std::string_view text, double& latitude, double& longitude)
{
    // Splits at each comma and parses up to three numbers. For example, " 11.5, 48.1 ,300" gives
    // 11.5, 48.1 and 300. A fourth part fails at the count check before it is parsed, and a single
    // number fails because fewer than two were read.
    double values[3] = {};
    int count = 0;
    for (;;) {
        auto comma = text.find(',');
        if (count == 3 || !places::parseNumber(trimmed(text.substr(0, comma)), values[count]))
            return false;
        ++count;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (count < 2)
        return false;
    // KML puts longitude first, so the first value is longitude. Any altitude in the third value
    // is read but dropped.
    longitude = values[0];
    latitude = values[1];
    // Out-of-range degrees are refused here as well, so "200,10" is not a longitude,latitude.
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

// A Document or a Folder being read.
struct Frame {
    bool folder = false;
    // Ids come from a counter that starts at 1, so every frame of the file has its own id. This
    // lets currentTour_ tell tours apart even after their frames are gone.
    std::uint64_t id = 0;      // told apart from the frames before it
    std::uint64_t number = 0;  // a folder's number from 1, for messages
    std::string name;
    bool nameTooLong = false;
    bool stopsMarker = false;  // this program's "stops" Data: a tour even when empty
    // Set once a header was put, so endFrame does not put an empty tour again for a marked folder.
    bool toured = false;       // a tour header was put for it
    // Matched in end() to find the frame's closing tag, and in start() to accept only its direct
    // <name> child.
    std::uint32_t depth = 0;   // of its element
};

class Reader {
public:
    Reader(std::u16string_view fileName, bool tourBook, CoordinateOrder order,
           std::u16string_view documentTour, RecordSink& sink, PlaceSummary& summary,
           const PlaceLimits& limits, std::vector<std::string>* links)
        : links_(links), fileName_(fileName), tourBook_(tourBook), order_(order), documentTour_(documentTour), sink_(sink),
          summary_(summary), limits_(limits), putter_(order, sink, summary)
    {
    }

    // Feeds `in` to Expat chunk by chunk. Handlers record a fault in outcome_ and stop the parser,
    // and failure() then reports it. Points kept in late_ go to the sink only after the whole file
    // parsed well.
    Outcome read(ByteSource& in)
    {
        XmlParser parser(separator, limits_.maxParserMemory);
        // A null parser means Expat could not allocate one.
        if (!parser.get())
            throw std::bad_alloc();
        parser_ = parser.get();
        xml_ = &parser;
        // The static handlers get this pointer back as `data` and reach the Reader through self().
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::onStart, &Reader::onEnd);
        XML_SetCharacterDataHandler(parser_, &Reader::onText);
        XML_SetStartDoctypeDeclHandler(parser_, &Reader::onDoctype);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

        std::vector<char> buffer(64 * 1024);
        std::uint64_t total = 0;
        // Carried across chunks, so a tag or text split between two reads is still measured whole.
        // This refuses an overlong one before Expat would buffer it.
        std::uint64_t run = 0;  // bytes since the last < or >
        for (;;) {
            std::uint32_t got = in.read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            total += got;
            // The size is checked before the chunk is parsed, so an oversized file is refused
            // without its last chunk reaching Expat.
            if (total > limits_.maxBytes)
                return refused(MapFault::tooLarge, static_cast<long long>(limits_.maxBytes));
            for (std::uint32_t i = 0; i < got; ++i) {
                run = buffer[i] == '<' || buffer[i] == '>' ? 0 : run + 1;
                if (run > limits_.maxRun)
                    return refused(MapFault::runTooLong, limits_.maxRun);
            }
            // The final flag is set on the empty read at end of input. Only then does Expat report
            // unclosed elements.
            if (XML_Parse(parser_, buffer.data(), static_cast<int>(got), got == 0) !=
                XML_STATUS_OK)
                return failure();
            if (got == 0)
                break;
        }
        if (!sawRoot_)
            return notKml();
        // With `links`, a file without points (a KMZ's index, say) is passed on for the caller to
        // judge.
        if (summary_.points == 0 && late_.size() == 0 && !links_)
            return refused(MapFault::noPlacemark);
        // These are the root points that came after a folder's tour. Their Document tour goes
        // last, and each point is counted here, since the putter that kept them counted into a
        // discarded summary.
        if (late_.size() > 0) {
            if (Outcome put = putter_.putTour(documentName(), MapElement::document); !put)
                return put;
            for (std::size_t i = 0; i < late_.size(); ++i) {
                ++summary_.points;
                if (Outcome put = sink_.put(late_[i].view()); !put)
                    return put;
            }
        }
        return {};
    }

private:
    static Reader& self(void* data) { return *static_cast<Reader*>(data); }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        self(data).start(splitName(name), attributes);
    }
    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        self(data).end(splitName(name));
    }
    // Expat may hand one element's text over in several pieces, and each is appended. The depth
    // test keeps only text directly in the captured element, not text in its children. After the
    // limit, appending stops, so memory stays bounded.
    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        Reader& reader = self(data);
        if (reader.capture_ && reader.depth_ == reader.captureDepth_ && !reader.captureTooLong_) {
            reader.capture_->append(text, static_cast<std::size_t>(length));
            if (reader.capture_->size() > reader.captureLimit_)
                reader.captureTooLong_ = true;
        }
    }
    // Any DOCTYPE stops parsing at its start, before a declaration inside it could be read.
    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        Reader& reader = self(data);
        Fault fault = reader.atParser(MapFault::doctype);
        fault.detail = u"KML";
        reader.stop(Outcome::failed(std::move(fault)));
    }

    // The file's fault of kind `what`, with a number the kind needs.
    Outcome refused(MapFault what, long long value = 0) const
    {
        Fault fault = mapFault(what, fileName_);
        fault.values[0] = value;
        return Outcome::failed(std::move(fault));
    }

    // The file's fault of kind `what` where the parser is.
    Fault atParser(MapFault what, long long value = 0) const
    {
        Fault fault = mapFault(what, fileName_);
        fault.line = XML_GetCurrentLineNumber(parser_);
        // Expat counts columns from 0 and lines from 1. The column is made to count from 1 as
        // well.
        fault.column = XML_GetCurrentColumnNumber(parser_) + 1;
        fault.values[0] = value;
        return fault;
    }

    // Only the first outcome is kept, so a later stop cannot hide the fault that ended the parse.
    // XML_FALSE makes the stop final.
    void stop(Outcome outcome)
    {
        if (outcome_.ok())
            outcome_ = std::move(outcome);
        XML_StopParser(parser_, XML_FALSE);
    }

    // Checked in this order: a handler's own fault, then the parser's memory budget (which shows
    // as Expat's no-memory error), then plain malformed XML.
    Outcome failure()
    {
        if (!outcome_.ok())
            return std::move(outcome_);
        if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY && xml_->overBudget())
            return xml_->refusal(fileName_);
        Fault fault = atParser(MapFault::notWellFormed);
        fault.detail = fromUtf8(XML_ErrorString(XML_GetErrorCode(parser_)));
        return Outcome::failed(std::move(fault));
    }

    Outcome notKml() const { return refused(MapFault::notKml); }

    bool isKml(const Name& name, std::string_view local) const
    {
        return name.space == kmlSpace_ && name.local == local;
    }

    // Keeps the text of the element that starts now in `target`; more than
    // `limit` bytes make it too long.
    void capture(std::string& target, std::size_t limit = 4 * places::maxTextLength)
    {
        target.clear();
        capture_ = &target;
        captureDepth_ = depth_;
        captureTooLong_ = false;
        captureLimit_ = limit;
    }

    void start(const Name& name, const XML_Char** attributes)
    {
        // depth_ rises before this check, and end() lowers it for every element, refused or not,
        // so the two stay balanced.
        if (++depth_ > limits_.maxDepth) {
            stop(Outcome::failed(atParser(MapFault::tooDeep, limits_.maxDepth)));
            return;
        }
        // The root decides alone whether the file is KML. Any other root stops the parse.
        if (depth_ == 1) {
            for (std::string_view space : kmlNamespaces)
                if (name.space == space && name.local == "kml") {
                    kmlSpace_ = std::string(space);
                    sawRoot_ = true;
                }
            if (!sawRoot_)
                stop(notKml());
            return;
        }
        // Inside a Placemark, nested Folders, Documents and Placemarks are not frames. Everything
        // goes to startInPlacemark.
        if (inPlacemark_) {
            startInPlacemark(name, attributes);
            return;
        }
        if (name.space != kmlSpace_) {
            return;
        }
        // linkDepth_ marks only the outermost NetworkLink. Any href inside it is captured, up to
        // 4096 bytes, while fewer than 256 are kept.
        if (name.local == "NetworkLink" && !linkDepth_) {
            linkDepth_ = depth_;
        } else if (linkDepth_ && name.local == "href" && links_ && links_->size() < 256) {
            capture(href_, 4096);
        } else if (name.local == "Document" || name.local == "Folder") {
            Frame& frame = frames_.emplace_back();
            frame.folder = name.local == "Folder";
            frame.id = ++frameIds_;
            if (frame.folder)
                frame.number = ++folderCount_;
            frame.depth = depth_;
        } else if (name.local == "Placemark") {
            inPlacemark_ = true;
            placemarkDepth_ = depth_;
            ++placemarks_;
            point_.clear();
            hasPoint_ = false;
            hasOwnData_ = false;
            placemarkTooLong_ = false;
            coordinates_.clear();
            address_.clear();
        } else if (!frames_.empty() && depth_ == frames_.back().depth + 1 && name.local == "name") {
            capture(frames_.back().name);
        } else if (!frames_.empty() && name.local == "Data") {
            dataName_ = attribute(attributes, "name");
            dataDepth_ = depth_;
        } else if (!frames_.empty() && name.local == "value" && dataDepth_ &&
                   depth_ == dataDepth_ + 1 && dataName_ == "stops") {
            frames_.back().stopsMarker = true;
        }
    }

    // Expat passes attributes as name, value pairs ending in a null. A missing attribute gives an
    // empty string.
    static std::string attribute(const XML_Char** attributes, std::string_view wanted)
    {
        for (const XML_Char** a = attributes; *a; a += 2)
            if (std::string_view(a[0]) == wanted)
                return a[1];
        return {};
    }

    void startInPlacemark(const Name& name, const XML_Char** attributes)
    {
        if (name.space != kmlSpace_)
            return;
        // Depths are counted from the Placemark. For example, a Placemark at 3 has <name> at 4,
        // Point/coordinates at 5, and ExtendedData/Data at 5 with its <value> at 6.
        const std::uint32_t child = placemarkDepth_ + 1;
        if (depth_ == child && name.local == "name") {
            capture(point_.texts[Field::name]);
        } else if (depth_ == child && name.local == "address") {
            capture(address_);
        } else if (depth_ == child && name.local == "Point") {
            hasPoint_ = true;
        } else if (depth_ == child + 1 && name.local == "coordinates" && hasPoint_ &&
                   !pointDone_) {
            capture(coordinates_, 1024);
        } else if (depth_ == child + 1 && name.local == "Data") {
            dataName_ = attribute(attributes, "name");
            dataDepth_ = depth_;
        } else if (depth_ == child + 2 && name.local == "SimpleData") {
            // The same texts as GDAL writes them, in a SchemaData.
            if (auto field = places::ownField(attribute(attributes, "name"));
                field && *field != Field::name) {
                hasOwnData_ = true;
                capture(point_.texts[*field]);
            }
        } else if (depth_ == child + 2 && name.local == "value" && dataDepth_ == child + 1) {
            if (auto field = places::ownField(dataName_); field && *field != Field::name) {
                hasOwnData_ = true;
                capture(point_.texts[*field]);
            }
        }
    }

    void end(const Name& name)
    {
        // The href capture is closed first and cleared, so the block below cannot take an overlong
        // href for a frame's overlong name.
        if (capture_ == &href_ && depth_ == captureDepth_) {
            if (!captureTooLong_)
                links_->push_back(std::string(trimmed(href_)));
            capture_ = nullptr;
        }
        if (linkDepth_ == depth_)
            linkDepth_ = 0;
        if (capture_ && depth_ == captureDepth_) {
            if (captureTooLong_) {
                // Outside a placemark, the only other capture is a frame's name. The fault is
                // reported later, at the placemark's end or at the folder's tour header.
                if (inPlacemark_)
                    placemarkTooLong_ = true;
                else if (!frames_.empty())
                    frames_.back().nameTooLong = true;
            }
            capture_ = nullptr;
        }
        // Cleared at Data's end, so a later <value> outside it is not read as this Data's value.
        if (dataDepth_ == depth_)
            dataDepth_ = 0;
        if (inPlacemark_ && depth_ == placemarkDepth_) {
            inPlacemark_ = false;
            endPlacemark();
        } else if (inPlacemark_ && hasPoint_ && depth_ == placemarkDepth_ + 1 &&
                   isKml(name, "Point")) {
            pointDone_ = true;
        } else if (!inPlacemark_ && !frames_.empty() && depth_ == frames_.back().depth) {
            endFrame();
        }
        // Lowered last, so every test above compares against the depth of the element that ends.
        --depth_;
    }



    // Uses the outermost open Document with a usable name first, then the first Document that has
    // already closed, then the caller's `documentTour`.
    std::u16string documentName() const
    {
        for (const Frame& frame : frames_)
            if (!frame.folder && !frame.name.empty() && !frame.nameTooLong)
                return fromUtf8(frame.name);
        if (!documentName_.empty())
            return documentName_;
        return std::u16string(documentTour_);
    }

    // Puts the header of the tour that `frame` stands for.
    bool putTour(Frame& frame)
    {
        // currentTour_ now points at this frame, so the folder's next points do not put its header
        // again.
        frame.toured = true;
        currentTour_ = frame.id;
        ++summary_.folders;
        Outcome put = frame.nameTooLong
                          ? Outcome::failed(elementFault(MapFault::elementTextTooLong,
                                                         MapElement::folder, frame.number,
                                                         fromUtf8(frame.name)))
                          : putter_.putTour(std::string_view(frame.name), MapElement::folder,
                                            frame.number);
        if (!put) {
            stop(std::move(put));
            return false;
        }
        return true;
    }

    void endFrame()
    {
        Frame& frame = frames_.back();
        // Kept for the Document tour at the end, since the Document's frame may be gone by then.
        if (!frame.folder && !frame.name.empty() && !frame.nameTooLong && documentName_.empty())
            documentName_ = fromUtf8(frame.name);
        // A folder marked with "stops" but holding no point still gets its (empty) tour. On
        // failure the parser is already stopped, and the frame is left in place.
        if (tourBook_ && frame.folder && frame.stopsMarker && !frame.toured && !putTour(frame))
            return;
        frames_.pop_back();
    }

    void endPlacemark()
    {
        // Reset for the next placemark, whether this one is put or skipped.
        pointDone_ = false;
        if (!hasPoint_) {
            ++summary_.skipped;
            return;
        }
        if (!hasOwnData_)
            point_.texts[Field::component1] = address_;
        else
            summary_.ownTexts = true;
        // Checked only after the Point test, so overlong texts in a line or polygon just count it
        // as skipped.
        if (placemarkTooLong_) {
            stop(Outcome::failed(elementFault(MapFault::elementTextTooLong, MapElement::placemark,
                                              placemarks_, fromUtf8(point_.texts[Field::name]))));
            return;
        }
        if (!parseCoordinates(coordinates_, point_.latitude, point_.longitude)) {
            Fault fault = elementFault(MapFault::notLonLat, MapElement::placemark, placemarks_,
                                       fromUtf8(point_.texts[Field::name]));
            // The detail starts with the placemark's name. This records where the coordinate text
            // appended after it begins.
            fault.values[1] = static_cast<long long>(fault.detail.size());
            fault.detail += fromUtf8(trimmed(coordinates_));
            stop(Outcome::failed(std::move(fault)));
            return;
        }
        // The innermost open folder owns the point. In Folder A {P1, Folder B {P2}, P3}, the tours
        // are A with P1, B with P2, then A again with P3, because currentTour_ still holds B's id
        // when P3 ends.
        if (tourBook_) {
            Frame* folder = nullptr;
            for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
                if (it->folder) {
                    folder = &*it;
                    break;
                }
            if (folder) {
                if (currentTour_ != folder->id && !putTour(*folder))
                    return;
            } else if (!documentToured_ && summary_.folders == 0) {
                documentToured_ = true;
                currentTour_ = 0;
                if (Outcome put = putter_.putTour(documentName(), MapElement::document); !put) {
                    stop(std::move(put));
                    return;
                }
            } else if (currentTour_ != 0) {
                // After a folder's tour: kept for the Document's tour at the end.
                PlaceSummary ignored;
                // A second putter counts into a discarded summary. read() counts these points when
                // it finally puts them.
                RecordListSink keep(late_);
                places::PointPutter putter(order(), keep, ignored);
                if (Outcome put = putter.put(point_, MapElement::placemark, placemarks_); !put)
                    stop(std::move(put));
                return;
            }
        }
        if (Outcome put = putter_.put(point_, MapElement::placemark, placemarks_); !put)
            stop(std::move(put));
    }

    CoordinateOrder order() const { return order_; }

    std::vector<std::string>* links_;
    std::uint32_t linkDepth_ = 0;
    std::string href_;
    std::u16string fileName_;
    bool tourBook_;
    CoordinateOrder order_;
    std::u16string_view documentTour_;
    RecordSink& sink_;
    PlaceSummary& summary_;
    const PlaceLimits& limits_;
    places::PointPutter putter_;

    XML_Parser parser_ = nullptr;
    const XmlParser* xml_ = nullptr;  // the parser, its memory counted
    Outcome outcome_;
    std::string kmlSpace_;
    bool sawRoot_ = false;
    std::uint32_t depth_ = 0;

    std::string* capture_ = nullptr;
    std::uint32_t captureDepth_ = 0;
    std::size_t captureLimit_ = 0;
    bool captureTooLong_ = false;

    // A deque: a capture keeps a Frame's name by reference, and a Folder
    // begun inside that name element must not move it.
    std::deque<Frame> frames_;
    std::uint64_t frameIds_ = 0;
    std::uint64_t folderCount_ = 0;
    // All ones matches no frame id (ids start at 1) and not the Document's 0, so a folder's first
    // point always puts a header.
    std::uint64_t currentTour_ = ~std::uint64_t(0);  // the frame whose tour is open; 0 the Document's
    bool documentToured_ = false;
    std::u16string documentName_;
    std::string dataName_;
    std::uint32_t dataDepth_ = 0;

    bool inPlacemark_ = false;
    std::uint32_t placemarkDepth_ = 0;
    std::uint64_t placemarks_ = 0;
    places::Point point_;
    bool hasPoint_ = false;
    bool pointDone_ = false;
    bool hasOwnData_ = false;
    bool placemarkTooLong_ = false;
    std::string coordinates_;
    std::string address_;
    RecordList late_;
};

}  // namespace

Outcome readKml(ByteSource& in, std::u16string_view fileName, bool tourBook,
                CoordinateOrder order, std::u16string_view documentTour, RecordSink& sink,
                PlaceSummary* summary, const PlaceLimits& limits, std::vector<std::string>* links)
{
    PlaceSummary ignored;
    // Without a caller's summary, counts go into a local that is then discarded. A new Reader
    // holds all state for this one file.
    Reader reader(fileName, tourBook, order, documentTour, sink, summary ? *summary : ignored,
                  limits, links);
    return reader.read(in);
}

bool looksLikeKml(std::string_view start)
{
    start = start.substr(0, 1024);
    auto at = start.find("<kml");
    // "<kml" may sit anywhere in the first 1024 bytes. It fails when nothing follows it there.
    if (at == std::string_view::npos || at + 4 >= start.size())
        return false;
    char after = start[at + 4];
    // The next character must end the name, so "<kmlx" is refused while "<kml>", "<kml xmlns=…"
    // and a prefixed "<kml:kml" pass.
    return after == ' ' || after == '>' || after == '\t' || after == '\n' || after == '\r' ||
           after == ':';
}

}  // namespace qz
