// Reading a text file line by line, in the character set it is written in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Stream.h"

namespace qz {

// The character sets that the import reads.
enum class TextEncoding {
    latin1,        // one byte per character: ISO 8859-1, with the bytes 80 to 9F
                   // as Windows-1252 has them (80 is U+20AC), see ExchangeLineReader
    utf8,          // UTF-8 without a byte-order mark
    utf8WithMark,  // UTF-8 after the mark EF BB BF
    utf16le,       // UTF-16, little-endian, after the mark FF FE
    utf16be,       // UTF-16, big-endian, after the mark FE FF
};

// How a text file is to be read: its character set and what separates its
// fields, both told from the whole file before any line is read.
struct TextLayout {
    TextEncoding encoding = TextEncoding::latin1;
    // Tab-separated lines are cut at every tab (FieldSyntax without
    // quotedSeparators); any other separator is read as RFC 4180 has it
    // within a line.
    char16_t separator = u'\t';
    // Line 1 is "sep=" and the separator (a spreadsheet's hint), not a record.
    bool separatorLine = false;
    // Every line holds its tab-separated text in one quoted spreadsheet cell
    // (quotes doubled inside, perhaps followed by empty cells): what a
    // spreadsheet saves after it opened a tab-separated file without
    // splitting its lines. `cellSeparator` separates the cells, 0 when no
    // line showed one.
    bool cellLines = false;
    char16_t cellSeparator = 0;

    bool quotedSeparators() const { return separator != u'\t'; }
};

// Tells how the text that `bytes` holds is to be read, reading it from its
// start to its end: the text must be read again from its start for its lines.
//
// The character set:
//   - EF BB BF first: utf8WithMark; FF FE first: utf16le; FE FF: utf16be
//     (decided from the first bytes alone);
//   - otherwise utf8 when the whole text is well-formed UTF-8 (no overlong
//     forms, no surrogates, nothing above U+10FFFF, no sequence cut off at
//     the end) and holds at least one byte of 80 or above;
//   - otherwise latin1.
// The separator, lines ending at LF, CR LF or CR alone:
//   - a first line (after the mark) that is exactly "sep=" and a tab or one
//     visible ASCII character other than the quote names it;
//   - otherwise the tab when any line holds one; then cellLines when some
//     line that holds a tab is a spreadsheet cell: it begins (after blanks)
//     with a quoted field that holds a tab and is followed by nothing but
//     blanks up to a ';', a ',' or the line end. A line that the export
//     writes never is one: its first quoted field ends at the first tab.
//   - otherwise ';' when some line holds 7 or more of them outside quoted
//     fields, then ',' alike, else the tab.
TextLayout detectTextLayout(BufferedReader& bytes);

// The character set alone (see detectTextLayout).
inline TextEncoding detectTextEncoding(BufferedReader& bytes)
{
    return detectTextLayout(bytes).encoding;
}

// The lines of a text in a known character set. Whatever the set, a line
// feed, a carriage return and the pair CR LF each end a line and are not
// part of it, so a line may be empty; a last line without a line end counts
// when it holds at least one character, and a text without any character
// gives no line.
//   - latin1: every byte becomes the character of the same code, except the
//     bytes 80 to 9F that Windows-1252 defines (80 U+20AC, 84 U+201E, 93
//     U+201C, 9C U+0153, ...); the five it leaves undefined (81, 8D, 8F, 90,
//     9D) stay U+0081 and so on.
//   - utf8, utf8WithMark: each character becomes one UTF-16 code unit, or a
//     surrogate pair above U+FFFF. The mark is skipped.
//   - utf16le, utf16be: the mark is skipped, every following pair of bytes is
//     one code unit; a surrogate must stand in a pair, and the text must not
//     end with an odd byte.
// Failures of the file system are raised by the file layer, not caught here.
class ExchangeLineReader {
public:
    enum Result {
        end,       // no line is left
        line,      // the next line is in `text`
        notUtf8,   // the next line holds bytes that are not UTF-8 (only with a
                   // UTF-8 encoding); its bytes up to its line end are skipped
        notUtf16,  // the next line holds a surrogate without its partner, or
                   // the text ends with an odd byte (only with UTF-16); the
                   // rest of the line is skipped
    };

    // `file` stands at the start of the text (before its mark, if any).
    ExchangeLineReader(BufferedReader& file, TextEncoding encoding)
        : file_(file), encoding_(encoding)
    {
    }

    Result read(std::u16string& text);
    TextEncoding encoding() const { return encoding_; }

private:
    Result readLatin1(std::u16string& text);
    Result readUtf8(std::u16string& text);
    Result readUtf16(std::u16string& text);
    Result skipRestOfLine();
    Result skipRestOfUtf16Line();
    void skipMark();
    void skipLineFeedAfterReturn();

    BufferedReader& file_;
    TextEncoding encoding_;
    bool markSkipped_ = false;
    bool afterReturn_ = false;  // the last line ended with CR: a LF next belongs to it
};

}  // namespace qz
