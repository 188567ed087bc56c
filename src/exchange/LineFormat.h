// The lines of the text files on the memory card, as the export writes them,
// and the coordinate numbers in them.
//
// A file is lines and nothing else, each ending in CR LF. One byte per
// character: writing keeps the low 8 bits of every UTF-16 code unit.
//
// Destination line, ten columns separated by tabs:
//   "name" "component1" "component2" "component3" "component5" "component4"
//   coordinate1 coordinate2 "text0" "text1"
// (column 4 carries component5 and column 5 component4). Tour-header line:
//   "name"
// Texts are written between quotes exactly as they are: nothing inside is
// escaped, doubled or trimmed.
#pragma once

#include <string>
#include <string_view>

#include "app/DecimalStyle.h"
#include "platform/Stream.h"

namespace qz {

// Degrees, fixed notation with exactly six decimals, like printf's "%f" in
// the "C" locale, whatever the process's locale is:
//   - the exact binary value is rounded to six decimals; a value exactly
//     halfway (0.0078125, say) goes to the even digit: "0.007812";
//   - a negative value keeps its minus sign even when it rounds to zero, and
//     so does -0.0: both give "-0.000000";
//   - infinities give "inf" and "-inf"; not-a-number gives "nan", or "-nan"
//     when its sign bit is set.
std::u16string formatCoordinate(double degrees);

// The text of one destination line, without its line end. Under any style
// other than 0 every point of the two coordinates becomes a comma.
std::u16string formatDestinationLine(std::u16string_view name, std::u16string_view component1,
                                     std::u16string_view component2,
                                     std::u16string_view component3,
                                     std::u16string_view component5,
                                     std::u16string_view component4, double coordinate1,
                                     double coordinate2, std::u16string_view text0,
                                     std::u16string_view text1, DecimalStyle style);

// The text of one tour-header line, without its line end.
std::u16string formatTourHeaderLine(std::u16string_view name);

// Writes the line as one byte per code unit (its low 8 bits), then CR LF, in
// one piece, so that the file only ever receives whole lines.
void writeExchangeLine(BufferedWriter& exchange, std::u16string_view line);

// Writes lines to a text file as writeExchangeLine does, each in one piece,
// with the same bytes as writeExchangeLine(formatDestinationLine(...)) and
// writeExchangeLine(formatTourHeaderLine(...)). The line is built as bytes
// straight away, in a buffer that is kept from line to line, so that an
// export of many records allocates nothing per line.
class ExchangeLineWriter {
public:
    explicit ExchangeLineWriter(BufferedWriter& exchange) : exchange_(exchange) {}

    void writeDestinationLine(std::u16string_view name, std::u16string_view component1,
                              std::u16string_view component2, std::u16string_view component3,
                              std::u16string_view component5, std::u16string_view component4,
                              double coordinate1, double coordinate2, std::u16string_view text0,
                              std::u16string_view text1, DecimalStyle style);
    void writeTourHeaderLine(std::u16string_view name);

private:
    BufferedWriter& exchange_;
    std::string line_;  // grows to the longest line's size and stays
};

// Reads the coordinate in one field (trimmed and unquoted already), in
// degrees, whatever the decimal style: true and `degrees` set, or false when
// the field is not a coordinate (`degrees` untouched). The field is either
//   - empty, which reads as 0; or
//   - a decimal number and nothing else: an optional + or -, digits with at
//     most one decimal separator, which may be a point or a comma, at least
//     one digit in all, then optionally e or E, an optional sign and at least
//     one digit. No blank inside, no hexadecimal, no "inf" or "nan".
// Its value, correctly rounded to a double (never through the process's
// locale), must be finite and within -180 to 180. A value too small to be
// told from zero reads as zero with its sign.
bool parseCoordinate(std::u16string_view field, double& degrees);

}  // namespace qz
