// What one line of a text file holds: a record, nothing, or the reason it
// cannot be read. The reading direction of the line format beside the line
// writer (exchange/LineFormat.h): the layout (exchange/TextLayout.h) tells
// how the text is read, the line reader (exchange/LineReader.h) gives the
// decoded lines, this parser their records.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/FieldSplitter.h"
#include "exchange/LineReader.h"
#include "exchange/TextLayout.h"
#include "store/DestinationRecord.h"

namespace qz {

// Why a line is refused.
struct LineFault {
    enum Kind {
        notUtf8,         // the line reader's (ExchangeLineReader::notUtf8)
        notUtf16,        // the line reader's (ExchangeLineReader::notUtf16)
        nulCharacter,    // the line holds U+0000: not a text file of this kind
        quoteNotClosed,  // a quoted field runs to the end of the line
        notOneCell,      // a file of one-cell lines (TextLayout::cellLines) with
                         // a line spread over several cells
        fieldCount,      // a line of a shape that its data set does not have
        textTooLong,     // a text beyond what a store string holds
        headerNumbers,   // the first line holds the column numbers 0, 1, 2, ...
        headerWords,     // a coordinate of the first line is a word (a column name)
        shiftedColumns,  // more than ten fields, the coordinates not in their columns
        splitCoordinates,  // whole-number coordinates followed by digits alone (',' only)
        notCoordinate,   // coordinate 1 or 2 (column 6 or 7) is not one
        lineTooLong,     // the line reader's (ExchangeLineReader::tooLong)
    };

    Kind kind = notUtf8;
    std::size_t lineNumber = 0;  // 1-based, every line counted
    LineSet set = LineSet::destinations;
    std::size_t fields = 0;      // fieldCount: the line's number of fields
    std::size_t column = 0;      // notCoordinate, headerWords: 6 or 7
    std::u16string_view field;   // notCoordinate, headerWords: the field, a view of the line
    // splitCoordinates: fields 6 to 8; views of the line.
    std::array<std::u16string_view, 3> split{};
    // headerNumbers: the numbers begin after an empty first field (an index
    // column's header).
    bool indexColumn = false;
    // fieldCount and notCoordinate: how the separator was chosen (see
    // TextLayout).
    char16_t separator = u'\t';
    bool separatorByShapes = false;
    std::size_t shapedLines = 0;
    std::size_t otherShapedLines = 0;
};

// What the parser noticed on lines it read without refusing them.
struct LineNotes {
    // Destinations with an empty coordinate, which reads as 0; the first one's line.
    std::size_t emptyCoordinates = 0;
    std::size_t firstEmptyCoordinateLine = 0;
    // Empty rows that start an unnamed tour: how many, and the lines of the
    // first ones.
    static constexpr std::size_t keptLines = 20;
    std::size_t unnamedTours = 0;
    std::array<std::size_t, keptLines> unnamedTourLines{};
};

// Reads lines into records by the rules of a file's layout and data set.
//
// A line, after the layout's separator line (which is skipped):
//   1. holding U+0000: refused (nulCharacter);
//   2. in a file of one-cell lines: split into cells at the cell separator
//      as RFC 4180 has it; the first cell is the line read on, and every
//      other cell must be empty (notOneCell). When no line showed a cell
//      separator, a line with a ';' or ',' after its quoted cell, or
//      anywhere when it is not quoted, is refused alike: it may be cells;
//   3. split into fields (see splitFields) by the layout's separator; a
//      quote not closed is refused (quoteNotClosed); a line of nothing but
//      blanks and separators holds no record (an empty row). In
//      toursAndStops an empty row that is followed by a stop is the header
//      of an unnamed tour: the stop's line gives the header, then the stop
//      (see held()), and the notes count it;
//   4. its shape, by its number of fields n:
//      - destinations: n >= 8 is a destination; fewer are refused, and so
//        is n > 10 in a file separated by anything but tabs, where an
//        unquoted decimal comma may have split a coordinate;
//      - toursAndStops: a line whose fields after the first are all empty is
//        a tour header; n >= 8 with a non-empty field among fields 1 to 9 is
//        a tour stop (n > 10 refused as above); any other line is refused;
//   5. each text at most maxStoreStringLength code units (textTooLong);
//   6. the columns of a destination where a spreadsheet or a script shifted
//      them: the first line that is not an empty row holding the column
//      numbers 0, 1, 2, ... (each field empty or the number of its column,
//      or of its column less one, seven numbers at least: headerNumbers);
//      that line's coordinates being column names, two to 24 letters,
//      digits, blanks or _ - . ( ) beginning with a letter, or one of them
//      empty (headerWords); more than ten fields, with a field after the
//      tenth that holds something while a coordinate is empty, or with the
//      coordinates in columns 7 and 8 and none in column 6 (shiftedColumns); with ',' as the
//      separator, two coordinates that are whole numbers followed by a
//      field of digits alone (splitCoordinates: 48,5,11,5);
//   7. coordinates 1 and 2 of a destination, in turn, without the white
//      space around them (notCoordinate; see parseCoordinate). An empty one
//      reads as 0, and the notes count it.
// A destination takes fields 0 to 9 as the export writes them (column 4 is
// component5, column 5 component4); the fields a line lacks (the last texts
// that a spreadsheet leaves out) are empty. A tour header takes field 0 as
// its name. The parser itself holds no memory that grows.
class ExchangeLineParser {
public:
    enum Result {
        record,   // the line's record is in `view`
        nothing,  // an empty or blank line, or the separator line
        refused,  // fault() tells why
    };

    ExchangeLineParser(const TextLayout& layout, LineSet set) : layout_(layout), set_(set) {}

    // Reads `line`, the line numbered `lineNumber`; the line is rewritten in
    // place on the way (quotes unquoted), and the record's texts are views
    // of it, valid until it changes.
    Result parse(char16_t* line, std::size_t size, std::size_t lineNumber, DestinationRecordView& view);
    Result parse(std::u16string& line, std::size_t lineNumber, DestinationRecordView& view)
    {
        return parse(line.data(), line.size(), lineNumber, view);
    }
    // After a record: true and `view` set when the line gave a second record
    // (the stop after an unnamed tour's header), which is then given once.
    bool held(DestinationRecordView& view);
    const LineFault& fault() const { return fault_; }
    const LineNotes& notes() const { return notes_; }

private:
    Result refuse(LineFault::Kind kind, std::size_t lineNumber);
    Result refuseShape(LineFault::Kind kind, std::size_t lineNumber);
    bool shifted(std::size_t lineNumber, std::size_t count, bool firstLine);

    TextLayout layout_;
    LineSet set_;
    FieldList cells_;
    FieldList fields_;
    LineFault fault_;
    LineNotes notes_;
    bool firstRecordLine_ = true;  // no line has held anything but an empty row yet
    std::size_t emptyRow_ = 0;     // toursAndStops: the empty row just read, 0 when none
    bool holding_ = false;
    DestinationRecordView held_;
};

}  // namespace qz
