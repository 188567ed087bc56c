#include "exchange/TextLayout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/Charset.h"

namespace qz {

namespace {

// How many of `count` units stay within what the lines of a text can be:
// those before the first NUL character, and before the unit that makes a
// line longer than `maxUnits`. `lineUnits` carries the length of the line
// that the units before them left open.
template <typename Unit>
std::size_t withinLines(const Unit* units, std::size_t count, std::size_t& lineUnits,
                        std::size_t maxUnits)
{
    std::size_t stop = count;
    if constexpr (sizeof(Unit) == 1) {
        if (const void* nul = std::memchr(units, 0, count))
            stop = static_cast<std::size_t>(static_cast<const Unit*>(nul) - units);
    } else {
        stop = static_cast<std::size_t>(std::find(units, units + count, Unit(0)) - units);
    }
    auto isLineEnd = [](Unit unit) { return unit == Unit('\n') || unit == Unit('\r'); };
    if (lineUnits + stop <= maxUnits) {
        // No line can be too long here: only the one left open is looked for.
        std::size_t last = stop;
        while (last > 0 && !isLineEnd(units[last - 1]))
            --last;
        lineUnits = last == 0 ? lineUnits + stop : stop - last;
        return stop;
    }
    for (std::size_t i = 0; i < stop; ++i) {
        if (isLineEnd(units[i])) {
            lineUnits = 0;
        } else if (++lineUnits > maxUnits) {
            return i;
        }
    }
    return stop;
}

// Whether any of the eight bytes of `word` is `byte`.
constexpr bool holdsByte(std::uint64_t word, unsigned char byte)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    const std::uint64_t differences = word ^ (ones * byte);
    return ((differences - ones) & ~differences & (ones * 0x80)) != 0;
}

// Tells the separator of a text from its characters, fed to it in pieces as
// they come (bytes of UTF-8 or a one-byte set, or UTF-16 code units: only
// ASCII characters matter here). See detectTextLayout. It takes no unit
// after the first NUL character or after a line longer than maxLineBytes,
// nor, in a file of destinations, after a line that holds a letter or digit
// while no separator that any layout could take (a tab, ';', ','), no quote
// and no "sep=" line has been seen: up to there every line is one plain
// field whatever the layout, and the first that is not empty is refused the
// same way. The
// import refuses the text there at the latest, and the layout pass reads no
// further (`yes |` ends at once).
class SeparatorScanner {
public:
    explicit SeparatorScanner(LineSet set) : set_(set) {}

    // The units taken: all, or those before the stop.
    template <typename Unit>
    std::size_t scan(const Unit* units, std::size_t count)
    {
        if (stopped_)
            return 0;
        const std::size_t within = withinLines(units, count, lineUnits_, maxLineBytes / sizeof(Unit));
        stopped_ = within < count;
        count = within;
        for (std::size_t i = 0; i < count; ++i) {
            const char16_t c = units[i];
            if (afterReturn_) {
                afterReturn_ = false;
                if (c == u'\n')
                    continue;
            }
            if (c == u'\n' || c == u'\r') {
                endLine();
                afterReturn_ = c == u'\r';
                if (stopped_)
                    return i + 1;
                continue;
            }
            if (decided_) {
                // Nothing more in this line can change the outcome: on to its end.
                i = lineEndIn(units, i, count) - 1;
                continue;
            }
            if (cell_ == quoted && anyTab_ && lineNumber_ > 0) {
                // Inside a leading quoted field, once a tab was seen and past
                // the first line, only a quote, a tab or the line end matters.
                std::size_t next = i;
                bool tab = false;
                if constexpr (sizeof(Unit) == 1) {
                    // Eight bytes to a word while none is a quote or a line end.
                    for (; next + 8 <= count; next += 8) {
                        std::uint64_t word;
                        std::memcpy(&word, units + next, sizeof word);
                        if (holdsByte(word, '"') || holdsByte(word, '\n') || holdsByte(word, '\r'))
                            break;
                        tab = tab || holdsByte(word, '\t');
                    }
                }
                for (; next < count; ++next) {
                    const Unit unit = units[next];
                    if (unit == Unit('"') || unit == Unit('\n') || unit == Unit('\r'))
                        break;
                    tab = tab || unit == Unit('\t');
                }
                cellTab_ = cellTab_ || tab;
                if (next != i) {
                    i = next - 1;
                    continue;
                }
            }
            take(c);
        }
        return count;
    }

    // True once a NUL character or an over-long line was met.
    bool stopped() const { return stopped_; }

    // After the last piece.
    TextLayout finish(TextEncoding encoding)
    {
        endLine();
        TextLayout layout;
        layout.encoding = encoding;
        const char16_t hinted = first_[4];
        if (firstLength_ == 5 && first_[0] == u's' && first_[1] == u'e' && first_[2] == u'p' &&
            first_[3] == u'=' &&
            ((hinted > u' ' && hinted < 0x7F && hinted != u'"') || hinted == u'\t')) {
            layout.separator = hinted;
            layout.separatorLine = true;
        } else if (anyTab_) {
            layout.cellLines = cellLines_;
            layout.cellSeparator = cellSeparator_;
        } else if (semicolonShapes_ > 0 || commaShapes_ > 0) {
            const bool semicolon = semicolonShapes_ >= commaShapes_;
            layout.separator = semicolon ? u';' : u',';
            layout.separatorByShapes = true;
            layout.shapedLines = semicolon ? semicolonShapes_ : commaShapes_;
            layout.otherShapedLines = semicolon ? commaShapes_ : semicolonShapes_;
        } else if (semicolons_) {
            layout.separator = u';';
        } else if (commas_) {
            layout.separator = u',';
        }
        return layout;
    }

private:
    // The first CR or LF from `from` on, or `count`.
    static std::size_t lineEndIn(const unsigned char* units, std::size_t from, std::size_t count)
    {
        const std::size_t end = findLineEnd(
            std::string_view(reinterpret_cast<const char*>(units) + from, count - from));
        return end == std::string_view::npos ? count : from + end;
    }
    static std::size_t lineEndIn(const char16_t* units, std::size_t from, std::size_t count)
    {
        while (from < count && units[from] != u'\n' && units[from] != u'\r')
            ++from;
        return from;
    }

    // What one line is when split at one candidate separator.
    struct LineShape {
        bool many = false;    // 7 or more separators outside quoted fields
        bool record = false;  // holds the separator, and 8 to 10 fields
        bool header = false;  // holds the separator, a first field, and only empty ones after it
    };

    // The separators outside quoted fields of one line, for one candidate,
    // and whether its fields hold anything (a quote counts).
    class Counter {
    public:
        explicit Counter(char16_t separator) : separator_(separator) {}
        void take(char16_t c)
        {
            switch (state_) {
            case fieldStart:
                if (c == separator_) {
                    ++count_;
                } else if (c != u' ') {
                    (count_ == 0 ? first_ : later_) = true;
                    state_ = c == u'"' ? quoted : unquoted;
                }
                break;
            case unquoted:
                if (c == separator_) {
                    ++count_;
                    state_ = fieldStart;
                }
                break;
            case quoted:
                if (c == u'"')
                    state_ = quoteInQuoted;
                break;
            case quoteInQuoted:  // the closing quote, or the first of a pair
                if (c == u'"') {
                    state_ = quoted;
                } else if (c == separator_) {
                    ++count_;
                    state_ = fieldStart;
                } else {
                    state_ = unquoted;
                }
                break;
            }
        }
        // The line's shape; then ready for the next line.
        LineShape endLine()
        {
            LineShape shape;
            shape.many = count_ >= 7;
            shape.record = count_ >= 7 && count_ <= 9 && (first_ || later_);
            shape.header = count_ >= 1 && first_ && !later_;
            count_ = 0;
            first_ = later_ = false;
            state_ = fieldStart;
            return shape;
        }

    private:
        enum State { fieldStart, unquoted, quoted, quoteInQuoted };
        char16_t separator_;
        State state_ = fieldStart;
        std::size_t count_ = 0;
        bool first_ = false;  // the first field holds something
        bool later_ = false;  // a later field does
    };

    // Whether a line is one quoted spreadsheet cell that holds a tab.
    enum CellState { start, quoted, quoteInQuoted, afterCell, isCell, notCell };

    void take(char16_t c)
    {
        if (!anySeparator_) {
            if (c == u';' || c == u',' || c == u'\t' || c == u'"')
                anySeparator_ = true;
            else
                lineHasWord_ = lineHasWord_ || (c >= u'0' && c <= u'9') ||
                               ((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
        }
        if (lineNumber_ == 0) {
            if (firstLength_ < std::size(first_))
                first_[firstLength_] = c;
            ++firstLength_;
        }
        if (c == u'\t')
            anyTab_ = true;
        if (!anyTab_) {
            semicolon_.take(c);
            comma_.take(c);
        }
        switch (cell_) {
        case start:
            cell_ = c == u'"' ? quoted : c == u' ' ? start : notCell;
            break;
        case quoted:
            if (c == u'"')
                cell_ = quoteInQuoted;
            cellTab_ = cellTab_ || c == u'\t';
            break;
        case quoteInQuoted:
        case afterCell:
            if (c == u'"' && cell_ == quoteInQuoted) {
                cell_ = quoted;
            } else if (c == u' ') {
                cell_ = afterCell;
            } else if (c == u';' || c == u',') {
                cell_ = isCell;
                if (cellTab_ && cellSeparator_ == 0)
                    cellSeparator_ = c;
            } else {
                cell_ = notCell;
            }
            break;
        case isCell:
        case notCell:
            break;
        }
        decided_ = anyTab_ && lineNumber_ > 0 && (cell_ == isCell || cell_ == notCell);
    }

    bool counts(const LineShape& shape) const
    {
        return shape.record || (set_ == LineSet::toursAndStops && shape.header);
    }

    void endLine()
    {
        const LineShape semicolons = semicolon_.endLine();
        const LineShape commas = comma_.endLine();
        if (!anyTab_) {
            semicolons_ = semicolons_ || semicolons.many;
            commas_ = commas_ || commas.many;
            semicolonShapes_ += counts(semicolons) ? 1 : 0;
            commaShapes_ += counts(commas) ? 1 : 0;
        }
        if (cellTab_ && (cell_ == quoteInQuoted || cell_ == afterCell || cell_ == isCell))
            cellLines_ = true;
        if (lineNumber_ == 0 && firstLength_ >= 4 && first_[0] == u's' && first_[1] == u'e' &&
            first_[2] == u'p' && first_[3] == u'=')
            anySeparator_ = true;  // a hint: it may name any separator
        if (set_ == LineSet::destinations && !anySeparator_ && lineHasWord_)
            stopped_ = true;  // one field whatever the layout
        lineHasWord_ = false;
        cell_ = start;
        cellTab_ = false;
        decided_ = false;
        lineNumber_ = 1;  // past the first
    }

    // The text as a whole.
    LineSet set_;
    bool anyTab_ = false;
    std::size_t semicolonShapes_ = 0;  // lines that count for ';'
    std::size_t commaShapes_ = 0;
    bool semicolons_ = false;
    bool commas_ = false;
    bool cellLines_ = false;
    char16_t cellSeparator_ = 0;
    char16_t first_[6] = {};  // the first line's start
    std::size_t firstLength_ = 0;
    bool afterReturn_ = false;
    // The line being read.
    std::size_t lineNumber_ = 0;  // 0 for the first line, 1 for any other
    Counter semicolon_{u';'};
    Counter comma_{u','};
    CellState cell_ = start;
    bool cellTab_ = false;
    bool decided_ = false;
    // Where the text must stop.
    std::size_t lineUnits_ = 0;
    bool stopped_ = false;
    bool anySeparator_ = false;  // a tab, ';', ',', a quote or a "sep=" line seen
    bool lineHasWord_ = false;   // the line holds a letter or digit
};


// UTF-16 code units made of bytes that come in pieces, handed to the
// scanner; one byte may be left over from a piece for the next.
class Utf16Units {
public:
    Utf16Units(SeparatorScanner& separators, bool little) : separators_(separators), little_(little) {}
    void take(std::string_view piece)
    {
        std::size_t made = 0;
        for (char c : piece) {
            const auto byte = static_cast<unsigned char>(c);
            if (!carrying_) {
                carried_ = byte;
                carrying_ = true;
                continue;
            }
            units_[made++] = utf16Unit(carried_, byte, little_);
            carrying_ = false;
            if (made == std::size(units_)) {
                if (separators_.scan(units_, made) < made)
                    return;
                made = 0;
            }
        }
        separators_.scan(units_, made);
    }

private:
    SeparatorScanner& separators_;
    bool little_;
    char16_t units_[512];
    unsigned char carried_ = 0;
    bool carrying_ = false;
};

// Whether the bytes at the start of a text without a mark are UTF-16,
// told by its NUL bytes (see detectTextLayout): little- or big-endian.
std::optional<TextEncoding> unmarkedUtf16(std::string_view start)
{
    std::size_t little = 0, big = 0;
    const std::size_t pairs = start.size() / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        const bool first = start[2 * i] == 0, second = start[2 * i + 1] == 0;
        if (first && second)
            return std::nullopt;  // two NULs: a binary file, or UTF-32
        little += second && !first ? 1 : 0;
        big += first && !second ? 1 : 0;
    }
    if (pairs > 0 && 4 * little >= pairs && little > 4 * big)
        return TextEncoding::utf16leUnmarked;
    if (pairs > 0 && 4 * big >= pairs && big > 4 * little)
        return TextEncoding::utf16beUnmarked;
    return std::nullopt;
}

// The set that a text's first bytes tell, or that was named for it, and
// the length of its mark.
struct Start {
    TextEncoding encoding;
    std::size_t mark;
    bool byteWise;  // utf8 or latin1, to be told from the whole text
};

Start startOf(std::string_view start, std::optional<TextEncoding> named)
{
    const bool utf8Mark = start.starts_with("\xEF\xBB\xBF");
    const bool littleMark = start.starts_with("\xFF\xFE");
    const bool bigMark = start.starts_with("\xFE\xFF");
    if (named) {
        switch (*named) {
        case TextEncoding::utf8:
        case TextEncoding::utf8WithMark:
            return utf8Mark ? Start{TextEncoding::utf8WithMark, 3, false} : Start{TextEncoding::utf8, 0, false};
        case TextEncoding::utf16le:
        case TextEncoding::utf16leUnmarked:
            return littleMark ? Start{TextEncoding::utf16le, 2, false}
                              : Start{TextEncoding::utf16leUnmarked, 0, false};
        case TextEncoding::utf16be:
        case TextEncoding::utf16beUnmarked:
            return bigMark ? Start{TextEncoding::utf16be, 2, false}
                           : Start{TextEncoding::utf16beUnmarked, 0, false};
        case TextEncoding::latin1:
        case TextEncoding::macRoman:
            return Start{*named, 0, false};
        }
    }
    if (utf8Mark)
        return {TextEncoding::utf8WithMark, 3, false};
    if (littleMark)
        return {TextEncoding::utf16le, 2, false};
    if (bigMark)
        return {TextEncoding::utf16be, 2, false};
    if (std::optional<TextEncoding> utf16 = unmarkedUtf16(start))
        return {*utf16, 0, false};
    return {TextEncoding::latin1, 0, true};
}

bool isUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::utf16le || encoding == TextEncoding::utf16be ||
           encoding == TextEncoding::utf16leUnmarked || encoding == TextEncoding::utf16beUnmarked;
}

// Tells whether bytes that come in pieces are UTF-8 with at least one
// character beyond ASCII.
class Utf8Check {
public:
    void take(std::string_view piece)
    {
        std::size_t i = 0;
        while (valid_ && i < piece.size()) {
            if (!decoder_.inside()) {
                i += asciiPrefix(piece.substr(i));
                if (i == piece.size())
                    break;
            }
            const auto byte = static_cast<unsigned char>(piece[i++]);
            wide_ = wide_ || byte >= 0x80;
            valid_ = decoder_.take(byte) != Utf8Decoder::bad;
        }
    }
    bool isUtf8() const { return valid_ && wide_ && !decoder_.inside(); }

private:
    Utf8Decoder decoder_;
    bool valid_ = true;
    bool wide_ = false;
};

}  // namespace

TextLayout detectTextLayout(BufferedReader& bytes, LineSet set, std::optional<TextEncoding> encoding)
{
    SeparatorScanner separators(set);
    char head[1024];
    const std::uint32_t count = bytes.read(head, sizeof head);
    const Start start = startOf(std::string_view(head, count), encoding);
    const std::string_view first = std::string_view(head, count).substr(start.mark);

    if (isUtf16(start.encoding)) {
        const bool little =
            start.encoding == TextEncoding::utf16le || start.encoding == TextEncoding::utf16leUnmarked;
        Utf16Units units(separators, little);
        units.take(first);
        for (std::string_view chunk; !separators.stopped() && !(chunk = bytes.buffered()).empty();) {
            units.take(chunk);
            bytes.consume(static_cast<std::uint32_t>(chunk.size()));
        }
        return separators.finish(start.encoding);
    }

    Utf8Check utf8;
    auto take = [&](std::string_view piece) {
        const std::size_t taken =
            separators.scan(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        if (start.byteWise)
            utf8.take(piece.substr(0, taken));
    };
    take(first);
    for (std::string_view chunk; !separators.stopped() && !(chunk = bytes.buffered()).empty();) {
        take(chunk);
        bytes.consume(static_cast<std::uint32_t>(chunk.size()));
    }
    if (!start.byteWise)
        return separators.finish(start.encoding);
    return separators.finish(utf8.isUtf8() ? TextEncoding::utf8 : TextEncoding::latin1);
}

}  // namespace qz
