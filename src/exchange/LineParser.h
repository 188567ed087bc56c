// What one line of a text file holds: a record, nothing, or the reason it
// cannot be read. The reading direction of the line format beside the line
// writer (exchange/LineFormat.h): the line reader (exchange/LineReader.h)
// gives the decoded lines, this parser their records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "exchange/FieldSplitter.h"
#include "exchange/LineReader.h"
#include "store/DestinationRecord.h"

namespace qz {

// Which lines a data set's text file holds.
enum class LineSet {
    destinations,   // destination lines only (the address book, the last destinations)
    toursAndStops,  // tour-header lines, each followed by its stops' lines (the tour book)
};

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
        notCoordinate,   // coordinate 1 or 2 (column 6 or 7) is not one
    };

    Kind kind = notUtf8;
    std::size_t lineNumber = 0;  // 1-based, every line counted
    LineSet set = LineSet::destinations;
    std::size_t fields = 0;      // fieldCount: the line's number of fields
    std::size_t column = 0;      // notCoordinate: 6 or 7
    std::u16string_view field;   // notCoordinate: the field, a view of the line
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
//      blanks and separators holds no record;
//   4. its shape, by its number of fields n:
//      - destinations: n >= 8 is a destination; fewer are refused, and so
//        is n > 10 in a file separated by anything but tabs, where an
//        unquoted decimal comma may have split a coordinate;
//      - toursAndStops: a line whose fields after the first are all empty is
//        a tour header; n >= 8 with a non-empty field among fields 1 to 9 is
//        a tour stop (n > 10 refused as above); any other line is refused;
//   5. each text at most maxStoreStringLength code units (textTooLong);
//   6. coordinates 1 and 2 of a destination, in turn (notCoordinate; see
//      parseCoordinate).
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
    Result parse(std::u16string& line, std::size_t lineNumber, DestinationRecordView& view);
    const LineFault& fault() const { return fault_; }

private:
    Result refuse(LineFault::Kind kind, std::size_t lineNumber);

    TextLayout layout_;
    LineSet set_;
    FieldList cells_;
    FieldList fields_;
    LineFault fault_;
};

}  // namespace qz
