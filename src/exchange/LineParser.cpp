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

// The field without the white space around it.
std::u16string_view trimmed(std::u16string_view field)
{
    while (!field.empty() && isFieldSpace(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && isFieldSpace(field.back()))
        field.remove_suffix(1);
    return field;
}

bool isDigits(std::u16string_view text)
{
    if (text.empty())
        return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Digits with an optional sign.
bool isWholeNumber(std::u16string_view text)
{
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+' || text[0] == u'\u2212'))
        text.remove_prefix(1);
    return isDigits(text);
}

// The value of a field of up to four digits, or -1.
int smallNumber(std::u16string_view text)
{
    if (!isDigits(text) || text.size() > 4)
        return -1;
    int value = 0;
    for (char16_t c : text)
        value = value * 10 + (c - u'0');
    return value;
}

bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// A column's name: two to 24 characters, letters first, then letters,
// digits, blanks and _ - . ( ).
bool isColumnName(std::u16string_view text)
{
    if (text.size() < 2 || text.size() > 24 || !isLetter(text[0]))
        return false;
    for (char16_t c : text)
        if (!isLetter(c) && !(c >= u'0' && c <= u'9') && c != u' ' && c != u'_' && c != u'-' &&
            c != u'.' && c != u'(' && c != u')')
            return false;
    return true;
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

ExchangeLineParser::Result ExchangeLineParser::refuseShape(LineFault::Kind kind, std::size_t lineNumber)
{
    refuse(kind, lineNumber);
    fault_.separator = layout_.separator;
    fault_.separatorByShapes = layout_.separatorByShapes;
    fault_.shapedLines = layout_.shapedLines;
    fault_.otherShapedLines = layout_.otherShapedLines;
    return refused;
}

bool ExchangeLineParser::held(DestinationRecordView& view)
{
    if (!holding_)
        return false;
    holding_ = false;
    view = held_;
    return true;
}

// Whether the destination line's columns look shifted (see the class); the
// fault is set then.
bool ExchangeLineParser::shifted(std::size_t lineNumber, std::size_t count, bool firstLine)
{
    const std::size_t kept = count < FieldList::keptFields ? count : FieldList::keptFields;
    if (firstLine) {
        // The column numbers of a header row: 0, 1, 2, ... from the first
        // field on, or from the second after an empty one (an index column).
        std::size_t numbers = 0;
        bool sequence = true;
        int offset = -2;  // 0 or -1 once the first number is seen
        for (std::size_t i = 0; i < kept && sequence; ++i) {
            const std::u16string_view field = trimmed(fields_[i]);
            if (field.empty())
                continue;
            const int value = smallNumber(field);
            if (offset == -2 && (value == static_cast<int>(i) || value + 1 == static_cast<int>(i)))
                offset = value - static_cast<int>(i);
            sequence = value >= 0 && value - static_cast<int>(i) == offset;
            ++numbers;
        }
        if (sequence && numbers >= 7) {
            refuse(LineFault::headerNumbers, lineNumber);
            fault_.indexColumn = offset == -1;
            return true;
        }
        // Column names where both coordinates stand (one may be empty).
        const std::u16string_view first = trimmed(fields_[coordinate1Column]);
        const std::u16string_view second = trimmed(fields_[coordinate2Column]);
        if ((isColumnName(first) || first.empty()) && (isColumnName(second) || second.empty()) &&
            !(first.empty() && second.empty())) {
            refuse(LineFault::headerWords, lineNumber);
            fault_.column = first.empty() ? coordinate2Column : coordinate1Column;
            fault_.field = first.empty() ? second : first;
            return true;
        }
    }
    // Text after the tenth field while a coordinate is empty, or the
    // coordinates one column to the right of theirs.
    const std::u16string_view first = trimmed(fields_[coordinate1Column]);
    const std::u16string_view second = trimmed(fields_[coordinate2Column]);
    const bool emptyCoordinate = first.empty() || second.empty();
    double degrees = 0;
    const bool movedRight = count > destinationFields && !parseCoordinate(first, degrees) &&
                            !second.empty() && parseCoordinate(second, degrees) &&
                            !trimmed(fields_[8]).empty() && parseCoordinate(trimmed(fields_[8]), degrees);
    if ((emptyCoordinate && fields_.filled() > destinationFields) || movedRight) {
        refuse(LineFault::shiftedColumns, lineNumber);
        fault_.fields = count;
        return true;
    }
    if (layout_.separator == u',' && count > 8 && isWholeNumber(trimmed(fields_[coordinate1Column])) &&
        isWholeNumber(trimmed(fields_[coordinate2Column])) && isDigits(trimmed(fields_[8]))) {
        refuse(LineFault::splitCoordinates, lineNumber);
        fault_.split = {trimmed(fields_[6]), trimmed(fields_[7]), trimmed(fields_[8])};
        return true;
    }
    return false;
}

ExchangeLineParser::Result ExchangeLineParser::parse(char16_t* line, std::size_t lineSize,
                                                     std::size_t lineNumber,
                                                     DestinationRecordView& view)
{
    if (layout_.separatorLine && lineNumber == 1)
        return nothing;
    if (findUnit(line, line + lineSize, u'\0') != line + lineSize)
        return refuse(LineFault::nulCharacter, lineNumber);

    // The text to split into fields: the line, or its one cell.
    char16_t* text = line;
    std::size_t size = lineSize;
    if (layout_.cellLines) {
        cells_.clear();
        const char16_t cellSeparator = layout_.cellSeparator ? layout_.cellSeparator : noSeparator;
        if (!layout_.cellSeparator && holdsCellSeparator(std::u16string_view(line, lineSize)))
            return refuse(LineFault::notOneCell, lineNumber);
        if (!splitFields(text, size, FieldSyntax{cellSeparator, true}, cells_))
            return refuse(LineFault::quoteNotClosed, lineNumber);
        if (cells_.blank() || cells_.empty()) {
            emptyRow_ = lineNumber;
            return nothing;
        }
        if (cells_.filled() > 1)
            return refuse(LineFault::notOneCell, lineNumber);
        text = line + (cells_[0].data() - line);
        size = cells_[0].size();
    }

    fields_.clear();
    if (!splitFields(text, size, FieldSyntax{layout_.separator, layout_.quotedSeparators()}, fields_))
        return refuse(LineFault::quoteNotClosed, lineNumber);
    if (fields_.empty() || fields_.blank()) {
        emptyRow_ = lineNumber;
        return nothing;
    }

    // The shape of the line: a tour header, a destination, or neither.
    const std::size_t count = fields_.size();
    const bool isDestination = !(set_ == LineSet::toursAndStops && fields_.filled() <= 1);
    if (isDestination) {
        bool filled = set_ == LineSet::destinations;
        for (std::size_t i = 1; !filled && i < count && i < destinationFields; ++i)
            filled = !fields_[i].empty();
        const bool tooMany = layout_.quotedSeparators() && count > destinationFields;
        if (count < leastDestinationFields || tooMany || !filled) {
            refuseShape(LineFault::fieldCount, lineNumber);
            fault_.fields = count;
            return refused;
        }
    }
    const bool firstRecordLine = firstRecordLine_;
    firstRecordLine_ = false;

    view.clear();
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
    const std::size_t emptyRow = emptyRow_;
    emptyRow_ = 0;
    if (!isDestination)
        return record;

    if (shifted(lineNumber, count, firstRecordLine))
        return refused;
    bool emptyCoordinate = false;
    for (std::size_t column : {coordinate1Column, coordinate2Column}) {
        double& degrees = column == coordinate1Column ? view.coordinate1 : view.coordinate2;
        const std::u16string_view field = trimmed(fields_[column]);
        emptyCoordinate = emptyCoordinate || field.empty();
        if (!parseCoordinate(field, degrees)) {
            refuseShape(LineFault::notCoordinate, lineNumber);
            fault_.column = column;
            fault_.field = field;
            return refused;
        }
    }
    if (emptyCoordinate && notes_.emptyCoordinates++ == 0)
        notes_.firstEmptyCoordinateLine = lineNumber;
    if (emptyRow != 0 && set_ == LineSet::toursAndStops) {
        // The empty row was an unnamed tour's header: it comes first.
        if (notes_.unnamedTours < LineNotes::keptLines)
            notes_.unnamedTourLines[notes_.unnamedTours] = emptyRow;
        ++notes_.unnamedTours;
        held_ = view;
        holding_ = true;
        view.clear();
        view.flags = DestinationRecord::isTourHeaderFlag;
    }
    return record;
}

}  // namespace qz
