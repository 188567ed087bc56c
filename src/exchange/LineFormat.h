// The lines of the text files on the memory card, as the export writes them,
// and the coordinate numbers in them. (Reading them back is the line reader's
// and the line parser's: exchange/LineReader.h, exchange/LineParser.h.)
//
// A file is lines and nothing else, each ending in CR LF. Its characters are
// either ISO 8859-1, one byte each, or UTF-8, with the mark EF BB BF at the
// very start of the file (see ExportEncoding).
//
// Destination line, ten columns separated by tabs:
//   "name" "component1" "component2" "component3" "component5" "component4"
//   coordinate1 coordinate2 "text0" "text1"
// (column 4 carries component5 and column 5 component4). Tour-header line:
//   "name"
// Texts are written between quotes, a quote inside doubled as RFC 4180 has
// it ("Gasthof ""Zur Post"""), so that a spreadsheet reads and saves them
// back as they are. A tab, line feed, carriage return or U+0000 inside a
// text, which would split the line or its fields, is written as a blank.
// Nothing else is changed: texts are not trimmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/DecimalStyle.h"
#include "platform/Stream.h"
#include "store/DestinationRecord.h"

namespace qz {

// The character set of a text file that the export writes.
enum class ExportEncoding {
    // ISO 8859-1 when every text of the lines written fits it (all code
    // units U+00FF or below, none of them U+0080 to U+009F, which a one-byte
    // file read back as Windows-1252 would change); otherwise the whole file
    // in UTF-8. The line writer writes ISO 8859-1 and refuses the first line
    // that does not fit: the caller then starts again in utf8.
    automatic,
    // One byte per character; a character beyond ISO 8859-1 (above
    // U+00FF) becomes a question mark, a surrogate pair one question mark.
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
// comma under DecimalStyle::comma.
std::u16string formatCoordinate(double degrees);

// Writes the lines of a text file: a tour-header line for a record flagged
// as tour header, a destination line for any other. Each line, CR LF
// included, reaches `exchange` in one piece, so that the file only ever
// receives whole lines. The line is built in a buffer that is kept from line
// to line: an export of many records allocates nothing per line. The mark of
// a UTF-8 file is the caller's to write.
class ExchangeLineWriter {
public:
    ExchangeLineWriter(BufferedWriter& exchange, DecimalStyle style, ExportEncoding encoding)
        : exchange_(exchange), style_(style), encoding_(encoding)
    {
    }

    // The texts of a line written otherwise than they are, one bit per
    // text field (bit n: DestinationRecord::TextField n).
    struct Changes {
        std::uint8_t blanked = 0;   // a tab, line feed, carriage return or U+0000 made a blank
        std::uint8_t replaced = 0;  // a character beyond ISO 8859-1 made "?" (latin1), or a
                                    // surrogate without its partner made U+FFFD (UTF-8)
    };

    // Writes the record's line and gives true. Under automatic, a line with
    // a text beyond ISO 8859-1 is not written, and the result is false.
    // `changes`, when given, gets the texts of the line written otherwise.
    bool write(const DestinationRecordView& record, Changes* changes = nullptr);
    bool write(const DestinationRecord& record) { return write(record.view()); }

private:
    BufferedWriter& exchange_;
    DecimalStyle style_;
    ExportEncoding encoding_;
    std::string line_;  // grows to the longest line's size and stays
};

// Reads the coordinate in one field (trimmed and unquoted already), in
// degrees, whatever the decimal style: true and `degrees` set, or false when
// the field is not a coordinate (`degrees` untouched). The field is either
//   - empty, which reads as 0; or
//   - a decimal number and nothing else: an optional +, - or U+2212 (the
//     minus sign that some spreadsheets write), digits with at
//     most one decimal separator, which may be a point or a comma, at least
//     one digit in all, then optionally e or E, an optional sign and at least
//     one digit. No blank inside, no hexadecimal, no "inf" or "nan".
// Its value, correctly rounded to a double (never through the process's
// locale), must be finite and within -180 to 180. A value too small to be
// told from zero reads as zero with its sign.
bool parseCoordinate(std::u16string_view field, double& degrees);

}  // namespace qz
