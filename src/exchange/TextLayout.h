// How a text file is laid out: its character set and what separates its
// fields, told from the whole file before any line is read. (The lines are
// then read by exchange/LineReader.h and parsed by exchange/LineParser.h.)
#pragma once

#include <cstddef>
#include <optional>

#include "exchange/LineReader.h"
#include "platform/Stream.h"

namespace qz {

// Which lines a data set's text file holds.
enum class LineSet {
    destinations,   // destination lines only (the address book, the last destinations)
    toursAndStops,  // tour-header lines, each followed by its stops' lines (the tour book)
};

// How a text file is to be read.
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
    // The separator was chosen by the shapes of the lines: `shapedLines`
    // have a shape of the data set when split at it, `otherShapedLines`
    // when split at the other of ';' and ','.
    bool separatorByShapes = false;
    std::size_t shapedLines = 0;
    std::size_t otherShapedLines = 0;

    bool quotedSeparators() const { return separator != u'\t'; }
};

// Tells how the text that `bytes` holds is to be read, reading it from its
// start to its end: the text must be read again from its start for its lines.
// It reads no further than the first NUL character (in the character set
// found), the first byte that makes a line longer than maxLineBytes, or, for
// destinations, the end of the first line with a letter or digit while the
// text has shown no tab, ';', ',', quote or "sep=" line (one plain field,
// however it were laid out): the import refuses the text at that line at
// the latest, so nothing after it matters, and a pipe of zeros, of one
// endless line or of `yes` is not read on.
//
// The character set, when `encoding` does not name it:
//   - EF BB BF first: utf8WithMark; FF FE first: utf16le; FE FF: utf16be
//     (decided from the first bytes alone);
//   - UTF-16 without a mark when its NUL bytes say so: among the first 512
//     pairs of bytes none is two NULs, and at least a quarter are a NUL
//     after another byte (little-endian) or before one (big-endian), four
//     times as many as the other way round: the ASCII characters of the
//     text;
//   - otherwise utf8 when the whole text is well-formed UTF-8 (no overlong
//     forms, no surrogates, nothing above U+10FFFF, no sequence cut off at
//     the end) and holds at least one byte of 80 or above;
//   - otherwise latin1.
// When `encoding` names it (utf8, utf16le, utf16be, latin1 or macRoman), a
// mark of that set at the start is skipped (utf8WithMark and so on), and
// nothing else is looked at.
// The separator, lines ending at LF, CR LF or CR alone:
//   - a first line (after the mark) that is exactly "sep=" and a tab or one
//     visible ASCII character other than the quote names it;
//   - otherwise the tab when any line holds one; then cellLines when some
//     line that holds a tab is a spreadsheet cell: it begins (after blanks)
//     with a quoted field that holds a tab and is followed by nothing but
//     blanks up to a ';', a ',' or the line end. A line that the export
//     writes never is one: its first quoted field ends at the first tab.
//   - otherwise each line is split at ';' and at ',' (RFC 4180); a line
//     counts for a separator when it holds it and so has a shape of `set`:
//     8 to 10 fields, or (toursAndStops) a first field and only empty
//     fields after it. The separator for which more lines count is taken,
//     ';' on a tie;
//   - when no line counts for either: ';' when some line holds 7 or more of
//     them outside quoted fields, then ',' alike, else the tab.
TextLayout detectTextLayout(BufferedReader& bytes, LineSet set = LineSet::destinations,
                            std::optional<TextEncoding> encoding = std::nullopt);

}  // namespace qz
