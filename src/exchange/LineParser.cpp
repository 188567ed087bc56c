#include "exchange/LineParser.h"

#include "exchange/LineFormat.h"
#include "store/Columns.h"
#include "store/StoreStream.h"

namespace qz {

namespace {

// A line of this many fields or more can be a destination: the export writes
// ten, and a spreadsheet may leave out the two last texts when they are empty.
constexpr std::size_t leastDestinationFields = 8;
constexpr std::size_t destinationFields = 10;

// The column of each text of a destination line, in TextField order: the
// line carries component5 in column 4 and component4 in column 5.
// (store/Columns.h).
constexpr std::array<std::size_t, DestinationRecord::textFieldCount> textColumns = [] {
    std::array<std::size_t, DestinationRecord::textFieldCount> columns{};
    for (std::size_t field = 0; field < columns.size(); ++field)
        columns[field] = columnOf(static_cast<int>(field));
    return columns;
}();
constexpr std::size_t coordinate1Column = columnOf(coordinate1Field);
constexpr std::size_t coordinate2Column = columnOf(coordinate2Field);

// A separator that no line holds: the cells of a file that showed none are
// not split, see holdsCellSeparator.
constexpr char16_t noSeparator = u'\n';

// True when the line holds a ';' or ',' outside its leading quoted field:
// in a file of one-cell lines that showed no cell separator, a line that
// may be several cells.
bool holdsCellSeparator(std::u16string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && isFieldSpace(line[i]))
        ++i;
    if (i < line.size() && line[i] == u'"') {
        for (++i; i < line.size(); ++i) {
            if (line[i] == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"')
                    ++i;
                else
                    break;
            }
        }
    }
    return line.find_first_of(u";,", i) != std::u16string_view::npos;
}

}  // namespace

ExchangeLineParser::Result ExchangeLineParser::refuse(LineFault::Kind kind, std::size_t lineNumber)
{
    fault_ = LineFault{};
    fault_.kind = kind;
    fault_.lineNumber = lineNumber;
    fault_.set = set_;
    return refused;
}

ExchangeLineParser::Result ExchangeLineParser::parse(std::u16string& line, std::size_t lineNumber,
                                                     DestinationRecordView& view)
{
    if (layout_.separatorLine && lineNumber == 1)
        return nothing;
    if (findUnit(line.data(), line.data() + line.size(), u'\0') != line.data() + line.size())
        return refuse(LineFault::nulCharacter, lineNumber);

    // The text to split into fields: the line, or its one cell.
    char16_t* text = line.data();
    std::size_t size = line.size();
    if (layout_.cellLines) {
        cells_.clear();
        const char16_t cellSeparator = layout_.cellSeparator ? layout_.cellSeparator : noSeparator;
        if (!layout_.cellSeparator && holdsCellSeparator(line))
            return refuse(LineFault::notOneCell, lineNumber);
        if (!splitFields(text, size, FieldSyntax{cellSeparator, true}, cells_))
            return refuse(LineFault::quoteNotClosed, lineNumber);
        if (cells_.blank() || cells_.empty())
            return nothing;
        if (cells_.filled() > 1)
            return refuse(LineFault::notOneCell, lineNumber);
        text = line.data() + (cells_[0].data() - line.data());
        size = cells_[0].size();
    }

    fields_.clear();
    if (!splitFields(text, size, FieldSyntax{layout_.separator, layout_.quotedSeparators()}, fields_))
        return refuse(LineFault::quoteNotClosed, lineNumber);
    if (fields_.empty() || fields_.blank())
        return nothing;

    // The shape of the line: a tour header, a destination, or neither.
    const std::size_t count = fields_.size();
    const bool isDestination = !(set_ == LineSet::toursAndStops && fields_.filled() <= 1);
    if (isDestination) {
        bool filled = set_ == LineSet::destinations;
        for (std::size_t i = 1; !filled && i < count && i < destinationFields; ++i)
            filled = !fields_[i].empty();
        const bool tooMany = layout_.quotedSeparators() && count > destinationFields;
        if (count < leastDestinationFields || tooMany || !filled) {
            refuse(LineFault::fieldCount, lineNumber);
            fault_.fields = count;
            return refused;
        }
    }

    view = DestinationRecordView{};
    if (isDestination) {
        for (std::size_t i = 0; i < view.texts.size(); ++i)
            if (textColumns[i] < count)
                view.texts[i] = fields_[textColumns[i]];
    } else {
        view.texts[DestinationRecord::name] = fields_[0];
        view.flags = DestinationRecord::isTourHeaderFlag;
    }
    for (auto text : view.texts) {
        if (text.size() > maxStoreStringLength)
            return refuse(LineFault::textTooLong, lineNumber);
    }
    if (isDestination) {
        for (std::size_t column : {coordinate1Column, coordinate2Column}) {
            double& degrees = column == coordinate1Column ? view.coordinate1 : view.coordinate2;
            if (!parseCoordinate(fields_[column], degrees)) {
                refuse(LineFault::notCoordinate, lineNumber);
                fault_.column = column;
                fault_.field = fields_[column];
                return refused;
            }
        }
    }
    return record;
}

}  // namespace qz
