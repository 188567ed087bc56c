#include "exchange/LineReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/Text.h"

namespace qz {

namespace {

// Each byte becomes the character of the same code.
char16_t* widen(std::string_view bytes, char16_t* out)
{
    for (char byte : bytes)
        *out++ = static_cast<unsigned char>(byte);
    return out;
}

// One UTF-8 character at a time, byte by byte, as the well-formed byte
// sequences are defined: the first byte fixes how many bytes follow and the
// range of the second one (which rules out overlong forms, surrogates and
// values above U+10FFFF); every later byte is 80 to BF.
class Utf8Decoder {
public:
    enum Step { character, more, bad };

    // Takes the next byte. `character` leaves the finished character in
    // value(); `bad` means the byte cannot stand here (the decoder is then
    // ready for a new character).
    Step take(unsigned char byte)
    {
        if (pending_ == 0) {
            if (byte < 0x80) {
                value_ = byte;
                return character;
            }
            low_ = 0x80;
            high_ = 0xBF;
            if (byte >= 0xC2 && byte <= 0xDF) {
                pending_ = 1;
                value_ = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                pending_ = 2;
                value_ = byte & 0x0F;
                if (byte == 0xE0)
                    low_ = 0xA0;  // no overlong form
                else if (byte == 0xED)
                    high_ = 0x9F;  // no surrogate
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                pending_ = 3;
                value_ = byte & 0x07;
                if (byte == 0xF0)
                    low_ = 0x90;  // no overlong form
                else if (byte == 0xF4)
                    high_ = 0x8F;  // nothing above U+10FFFF
            } else {
                return bad;
            }
            return more;
        }
        if (byte < low_ || byte > high_) {
            pending_ = 0;
            return bad;
        }
        low_ = 0x80;
        high_ = 0xBF;
        value_ = (value_ << 6) | (byte & 0x3F);
        return --pending_ == 0 ? character : more;
    }

    // True in the middle of a character.
    bool inside() const { return pending_ != 0; }
    char32_t value() const { return value_; }

private:
    int pending_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    char32_t value_ = 0;
};

// The number of bytes at the start of `bytes` below 80.
std::size_t asciiPrefix(std::string_view bytes)
{
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080u)
            break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

// Windows-1252's characters for the bytes 80 to 9F; the five bytes that it
// leaves undefined keep their own code.
constexpr char16_t windows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

constexpr char16_t fromSingleByte(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? windows1252[byte - 0x80] : byte;
}

// True when one of the `count` bytes at `bytes` is 80 to 9F; eight at a
// time (a byte is one of them when its top three bits are 100, so a zero
// byte of the word masked and XORed with 80s).
bool holdsWindows1252(const unsigned char* bytes, std::size_t count)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word = (word & 0xE0E0E0E0E0E0E0E0u) ^ highs;
        if (((word - ones) & ~word & highs) != 0)
            return true;
    }
    for (; i < count; ++i) {
        if (bytes[i] >= 0x80 && bytes[i] <= 0x9F)
            return true;
    }
    return false;
}

// Appends each of the `count` bytes at `bytes` to `text` as the character of
// the same code, a piece at a time through a small buffer (no temporary
// string, and no zero-filling of the text first).
void appendWidened(std::u16string& text, const unsigned char* bytes, std::size_t count)
{
    constexpr std::size_t piece = 64;
    char16_t units[piece];
    while (count >= piece) {
        for (std::size_t i = 0; i < piece; ++i)
            units[i] = bytes[i];
        text.append(units, piece);
        bytes += piece;
        count -= piece;
    }
    for (std::size_t i = 0; i < count; ++i)
        units[i] = bytes[i];
    text.append(units, count);
}

// Where the first line end (CR or LF) stands in `bytes`, or npos.
std::size_t findLineEnd(std::string_view bytes)
{
    const void* lf = std::memchr(bytes.data(), '\n', bytes.size());
    std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data())
                          : bytes.size();
    const void* cr = std::memchr(bytes.data(), '\r', stop);
    if (cr)
        return static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
    return lf ? stop : std::string_view::npos;
}

// Tells the separator of a text from its characters, fed to it in pieces as
// they come (bytes of UTF-8 or a one-byte set, or UTF-16 code units: only
// ASCII characters matter here). See detectTextLayout.
class SeparatorScanner {
public:
    template <typename Unit>
    void scan(const Unit* units, std::size_t count)
    {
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
    }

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

    // The separators outside quoted fields of one line, for one candidate.
    class Counter {
    public:
        explicit Counter(char16_t separator) : separator_(separator) {}
        void take(char16_t c)
        {
            switch (state_) {
            case fieldStart:
                if (c == separator_)
                    ++count_;
                else if (c == u'"')
                    state_ = quoted;
                else if (c != u' ')
                    state_ = unquoted;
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
        // Whether the line held 7 or more; then ready for the next line.
        bool endLine()
        {
            bool many = count_ >= 7;
            count_ = 0;
            state_ = fieldStart;
            return many;
        }

    private:
        enum State { fieldStart, unquoted, quoted, quoteInQuoted };
        char16_t separator_;
        State state_ = fieldStart;
        std::size_t count_ = 0;
    };

    // Whether a line is one quoted spreadsheet cell that holds a tab.
    enum CellState { start, quoted, quoteInQuoted, afterCell, isCell, notCell };

    void take(char16_t c)
    {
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

    void endLine()
    {
        const bool semicolons = semicolon_.endLine();
        const bool commas = comma_.endLine();
        if (!anyTab_) {
            semicolons_ = semicolons_ || semicolons;
            commas_ = commas_ || commas;
        }
        if (cellTab_ && (cell_ == quoteInQuoted || cell_ == afterCell || cell_ == isCell))
            cellLines_ = true;
        cell_ = start;
        cellTab_ = false;
        decided_ = false;
        lineNumber_ = 1;  // past the first
    }

    // The text as a whole.
    bool anyTab_ = false;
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
};

}  // namespace

TextLayout detectTextLayout(BufferedReader& bytes)
{
    SeparatorScanner separators;
    unsigned char head[3];
    std::uint32_t count = bytes.read(head, 3);
    if (count == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        for (std::string_view chunk; !(chunk = bytes.buffered()).empty();) {
            separators.scan(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
            bytes.consume(static_cast<std::uint32_t>(chunk.size()));
        }
        return separators.finish(TextEncoding::utf8WithMark);
    }
    if (count >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
        const bool little = head[0] == 0xFF;
        auto unitOf = [little](unsigned char first, unsigned char second) {
            return static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
        };
        // Pairs of bytes; one may be left over from a piece for the next.
        char16_t units[512];
        unsigned char carried = count == 3 ? head[2] : 0;
        bool carrying = count == 3;
        for (std::string_view chunk; !(chunk = bytes.buffered()).empty();) {
            std::size_t made = 0;
            for (unsigned char byte : chunk) {
                if (!carrying) {
                    carried = byte;
                    carrying = true;
                    continue;
                }
                units[made++] = unitOf(carried, byte);
                carrying = false;
                if (made == std::size(units)) {
                    separators.scan(units, made);
                    made = 0;
                }
            }
            separators.scan(units, made);
            bytes.consume(static_cast<std::uint32_t>(chunk.size()));
        }
        return separators.finish(little ? TextEncoding::utf16le : TextEncoding::utf16be);
    }

    Utf8Decoder decoder;
    bool wide = false;
    bool isUtf8 = true;
    for (std::uint32_t i = 0; i < count && isUtf8; ++i) {
        wide |= head[i] >= 0x80;
        isUtf8 = decoder.take(head[i]) != Utf8Decoder::bad;
    }
    separators.scan(head, count);
    for (std::string_view chunk; !(chunk = bytes.buffered()).empty();) {
        separators.scan(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
        std::size_t i = 0;
        while (isUtf8 && i < chunk.size()) {
            if (!decoder.inside()) {
                i += asciiPrefix(chunk.substr(i));
                if (i == chunk.size())
                    break;
            }
            auto byte = static_cast<unsigned char>(chunk[i++]);
            wide |= byte >= 0x80;
            isUtf8 = decoder.take(byte) != Utf8Decoder::bad;
        }
        bytes.consume(static_cast<std::uint32_t>(chunk.size()));
    }
    const bool utf8 = isUtf8 && wide && !decoder.inside();
    return separators.finish(utf8 ? TextEncoding::utf8 : TextEncoding::latin1);
}

void ExchangeLineReader::skipMark()
{
    markSkipped_ = true;
    unsigned char mark[3];
    if (encoding_ == TextEncoding::utf8WithMark)
        file_.read(mark, 3);
    else if (encoding_ == TextEncoding::utf16le || encoding_ == TextEncoding::utf16be)
        file_.read(mark, 2);
}

void ExchangeLineReader::skipLineFeedAfterReturn()
{
    // For the one-byte sets; UTF-16 looks at its next code unit itself.
    afterReturn_ = false;
    std::string_view bytes = file_.buffered();
    if (!bytes.empty() && bytes[0] == '\n')
        file_.consume(1);
}

ExchangeLineReader::Result ExchangeLineReader::read(std::u16string& text)
{
    if (!markSkipped_)
        skipMark();
    switch (encoding_) {
    case TextEncoding::latin1:
        if (afterReturn_)
            skipLineFeedAfterReturn();
        return readLatin1(text);
    case TextEncoding::utf8:
    case TextEncoding::utf8WithMark:
        if (afterReturn_)
            skipLineFeedAfterReturn();
        return readUtf8(text);
    case TextEncoding::utf16le:
    case TextEncoding::utf16be:
        return readUtf16(text);
    }
    return end;
}

ExchangeLineReader::Result ExchangeLineReader::readLatin1(std::u16string& text)
{
    // The bytes of the line are gathered in the line's own storage, two to a
    // character, and widened in place once the line is complete. A long line
    // so never holds its old and its grown storage side by side: its peak
    // memory stays that of the finished line.
    text.clear();
    if (std::string_view bytes = file_.buffered(); !bytes.empty()) {
        // The usual line, whole in the buffer: widened from there at once.
        if (const std::size_t lineEnd = findLineEnd(bytes); lineEnd != std::string_view::npos) {
            const auto* const source = reinterpret_cast<const unsigned char*>(bytes.data());
            // Each byte as the character of its own code; the few bytes
            // that Windows-1252 gives other characters are mended after.
            appendWidened(text, source, lineEnd);
            if (holdsWindows1252(source, lineEnd)) {
                char16_t* const characters = text.data();
                for (std::size_t i = 0; i < lineEnd; ++i)
                    characters[i] = fromSingleByte(source[i]);
            }
            afterReturn_ = bytes[lineEnd] == '\r';
            file_.consume(static_cast<std::uint32_t>(lineEnd + 1));
            return line;
        }
    }
    std::size_t count = 0;  // the bytes gathered
    for (;;) {
        std::string_view bytes = file_.buffered();
        if (bytes.empty()) {
            if (count == 0) {
                text.clear();
                return end;
            }
            break;
        }
        const std::size_t lineEnd = findLineEnd(bytes);
        const std::string_view piece = bytes.substr(0, lineEnd);

        text.resize((count + piece.size() + 1) / 2);
        char* const gathered = reinterpret_cast<char*>(text.data());
        if (!piece.empty())
            std::memcpy(gathered + count, piece.data(), piece.size());
        count += piece.size();

        if (lineEnd != std::string_view::npos) {
            afterReturn_ = bytes[lineEnd] == '\r';
            file_.consume(static_cast<std::uint32_t>(lineEnd + 1));
            break;
        }
        file_.consume(static_cast<std::uint32_t>(piece.size()));
    }

    // Each byte becomes its character; from the last to the first, so that
    // no byte is overwritten before it is read.
    text.resize(count);
    char16_t* const characters = text.data();
    const unsigned char* const gathered = reinterpret_cast<const unsigned char*>(characters);
    for (std::size_t i = count; i-- > 0;)
        characters[i] = fromSingleByte(gathered[i]);
    return line;
}

ExchangeLineReader::Result ExchangeLineReader::readUtf8(std::u16string& text)
{
    text.clear();
    Utf8Decoder decoder;
    for (;;) {
        std::string_view bytes = file_.buffered();
        if (bytes.empty()) {
            if (decoder.inside())
                return notUtf8;  // cut off at the end of the text
            return text.empty() ? end : line;
        }
        const std::size_t lineEnd = findLineEnd(bytes);
        const std::size_t stop = std::min(lineEnd, bytes.size());
        for (std::size_t i = 0; i < stop; ++i) {
            if (!decoder.inside()) {
                // A run of ASCII bytes goes on at once.
                std::size_t run = asciiPrefix(bytes.substr(i, stop - i));
                const std::size_t size = text.size();
                text.resize(size + run);
                widen(bytes.substr(i, run), text.data() + size);
                i += run;
                if (i == stop)
                    break;
            }
            switch (decoder.take(static_cast<unsigned char>(bytes[i]))) {
            case Utf8Decoder::character:
                appendUtf16(text, decoder.value());
                break;
            case Utf8Decoder::more:
                break;
            case Utf8Decoder::bad:
                file_.consume(static_cast<std::uint32_t>(i));
                return skipRestOfLine();
            }
        }
        if (lineEnd != std::string_view::npos) {
            afterReturn_ = bytes[lineEnd] == '\r';
            file_.consume(static_cast<std::uint32_t>(lineEnd + 1));
            return decoder.inside() ? notUtf8 : line;  // a character cut off by the line end
        }
        file_.consume(static_cast<std::uint32_t>(bytes.size()));
    }
}

ExchangeLineReader::Result ExchangeLineReader::skipRestOfLine()
{
    for (std::string_view bytes; !(bytes = file_.buffered()).empty();) {
        std::size_t lineEnd = findLineEnd(bytes);
        if (lineEnd != std::string_view::npos) {
            afterReturn_ = bytes[lineEnd] == '\r';
            file_.consume(static_cast<std::uint32_t>(lineEnd + 1));
            break;
        }
        file_.consume(static_cast<std::uint32_t>(bytes.size()));
    }
    return notUtf8;
}

ExchangeLineReader::Result ExchangeLineReader::skipRestOfUtf16Line()
{
    const bool little = encoding_ == TextEncoding::utf16le;
    for (unsigned char pair[2]; file_.read(pair, 2) == 2;) {
        char16_t unit = static_cast<char16_t>(little ? pair[0] | (pair[1] << 8) : (pair[0] << 8) | pair[1]);
        if (unit == u'\n' || unit == u'\r') {
            afterReturn_ = unit == u'\r';
            break;
        }
    }
    return notUtf16;
}

ExchangeLineReader::Result ExchangeLineReader::readUtf16(std::u16string& text)
{
    text.clear();
    const bool little = encoding_ == TextEncoding::utf16le;
    auto unitOf = [little](unsigned char first, unsigned char second) {
        return static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
    };
    bool highPending = false;  // the last unit was a high surrogate
    enum Step { more, complete, broken, brokenAtEnd };
    auto take = [&](char16_t unit) {
        if (afterReturn_) {
            afterReturn_ = false;
            if (unit == u'\n')
                return more;
        }
        if (unit == u'\n' || unit == u'\r') {
            afterReturn_ = unit == u'\r';
            return highPending ? brokenAtEnd : complete;
        }
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (highPending != low)
            return broken;
        highPending = unit >= 0xD800 && unit <= 0xDBFF;
        text.push_back(unit);
        return more;
    };
    auto finish = [&](Step step) {
        if (step == broken)
            return skipRestOfUtf16Line();
        return step == complete ? line : notUtf16;
    };
    for (;;) {
        std::string_view bytes = file_.buffered();
        if (bytes.size() < 2) {
            // A pair split across two fills of the buffer, or a last odd byte.
            unsigned char pair[2];
            std::uint32_t got = file_.read(pair, 2);
            if (got == 1 || (got == 0 && highPending))
                return notUtf16;
            if (got == 0)
                return text.empty() ? end : line;
            if (Step step = take(unitOf(pair[0], pair[1])); step != more)
                return finish(step);
            continue;
        }
        const std::size_t pairs = bytes.size() / 2;
        for (std::size_t i = 0; i < pairs; ++i) {
            const Step step = take(unitOf(static_cast<unsigned char>(bytes[2 * i]),
                                          static_cast<unsigned char>(bytes[2 * i + 1])));
            if (step != more) {
                file_.consume(static_cast<std::uint32_t>(2 * i + 2));
                return finish(step);
            }
        }
        file_.consume(static_cast<std::uint32_t>(2 * pairs));
    }
}

}  // namespace qz
