// The lines of the text files on the memory card, as the export writes them,
// and the coordinate numbers in them.
//
// A file is lines and nothing else, each ending in CR LF. Its characters are
// either ISO 8859-1, one byte each, or UTF-8, with the mark EF BB BF at the
// very start of the file (see TextEncoding).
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
#include "store/DestinationRecord.h"

namespace qz {

// The character set of a text file that the export writes.
enum class TextEncoding {
    // ISO 8859-1 when every text of the lines written fits it (all code
    // units U+00FF or below); otherwise the whole file in UTF-8. The line
    // writer writes ISO 8859-1 and refuses the first line that does not fit:
    // the caller then starts again in utf8.
    automatic,
    // One byte per UTF-16 code unit, its low 8 bits; a code unit above
    // U+00FF keeps only those (U+0141 becomes 41).
    latin1,
    // Every character in UTF-8; a surrogate pair is the one character it
    // stands for, a surrogate without its partner becomes U+FFFD. The file
    // begins with utf8Mark, also when it has no lines.
    utf8,
};
inline constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// Degrees, fixed notation with exactly six decimals, like printf's "%f" in
// the "C" locale, whatever the process's locale is:
//   - the exact binary value is rounded to six decimals; a value exactly
//     halfway (0.0078125, say) goes to the even digit: "0.007812";
//   - a negative value keeps its minus sign even when it rounds to zero, and
//     so does -0.0: both give "-0.000000";
//   - infinities give "inf" and "-inf"; not-a-number gives "nan", or "-nan"
//     when its sign bit is set.
// A destination line holds its coordinates in this form, their point made a
// comma under any style other than 0.
std::u16string formatCoordinate(double degrees);

// Writes the lines of a text file: a tour-header line for a record flagged
// as tour header, a destination line for any other. Each line, CR LF
// included, reaches `exchange` in one piece, so that the file only ever
// receives whole lines. The line is built in a buffer that is kept from line
// to line: an export of many records allocates nothing per line. The mark of
// a UTF-8 file is the caller's to write.
class ExchangeLineWriter {
public:
    ExchangeLineWriter(BufferedWriter& exchange, DecimalStyle style, TextEncoding encoding)
        : exchange_(exchange), style_(style), encoding_(encoding)
    {
    }

    // Writes the record's line and gives true. Under automatic, a line with
    // a text beyond ISO 8859-1 is not written, and the result is false.
    bool write(const DestinationRecord& record);

private:
    BufferedWriter& exchange_;
    DecimalStyle style_;
    TextEncoding encoding_;
    std::string line_;  // grows to the longest line's size and stays
};

// The coordinate in one field, in degrees. Under any style other than 0
// every comma first becomes a point. Then the white space at the start (the
// same as around a field: isFieldSpace) is skipped, and the longest prefix
// that reads as a decimal number is the value: an optional sign, digits with
// an optional point and fraction (at least one digit in all), an optional
// exponent (e or E, an optional sign, digits). Whatever follows is ignored;
// a text that does not begin with a number gives 0. The result does not
// depend on the process's locale.
//   - Only decimal notation counts: "0x1A" reads as 0 (the number ends at
//     the x), and "inf", "infinity" and "nan" are not numbers here, so they
//     read as 0.
//   - A number too large for a double gives infinity with its sign (as the
//     C library's conversion does); one too small to be told from zero gives
//     zero with its sign.
double parseCoordinate(std::u16string_view field, DecimalStyle style);

}  // namespace qz
