#include "exchange/LineReader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/Charset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace {

// Each byte becomes the character of the same code.
char16_t* widen(std::string_view bytes, char16_t* out)
{
    for (char byte : bytes)
        *out++ = static_cast<unsigned char>(byte);
    return out;
}

// A line of one-byte characters at the start of `bytes`, as the fast path
// of readSingleByte sees it: where its end (CR or LF) stands, npos when not
// in `bytes`, and whether a NUL, a byte of 80 to 9F (which Windows-1252
// gives characters of other codes) or any byte of 80 or above (which Mac OS
// Roman does) stands before it.
struct ScannedLine {
    std::size_t end = std::string_view::npos;
    bool nul = false;
    bool high = false;
    bool nonAscii = false;
};

ScannedLine scanLine(const unsigned char* bytes, std::size_t count)
{
    ScannedLine scanned;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the line ends, NULs and bytes 80 to 9F (top
    // three bits 100) of each as masks.
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    const __m128i topThree = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i eighty = _mm_set1_epi8(static_cast<char>(0x80));
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const auto ends = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, lineFeed), _mm_cmpeq_epi8(v, carriageReturn))));
        auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        auto highs = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, topThree), eighty)));
        auto nonAscii = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (ends != 0) {
            const int at = std::countr_zero(ends);
            const unsigned before = (1u << at) - 1;
            nuls &= before;
            highs &= before;
            nonAscii &= before;
            scanned.end = i + static_cast<std::size_t>(at);
        }
        scanned.nul = scanned.nul || nuls != 0;
        scanned.high = scanned.high || highs != 0;
        scanned.nonAscii = scanned.nonAscii || nonAscii != 0;
        if (ends != 0)
            return scanned;
    }
#endif
    for (; i < count; ++i) {
        const unsigned char byte = bytes[i];
        if (byte == '\n' || byte == '\r') {
            scanned.end = i;
            return scanned;
        }
        scanned.nul = scanned.nul || byte == 0;
        scanned.high = scanned.high || (byte & 0xE0) == 0x80;
        scanned.nonAscii = scanned.nonAscii || byte >= 0x80;
    }
    return scanned;
}

// Each of the `count` bytes at `bytes` as the character of the same code,
// at `out`.
void widenInto(char16_t* out, const unsigned char* bytes, std::size_t count)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < count; ++i)
        out[i] = bytes[i];
}

}  // namespace

void ExchangeLineReader::skipMark()
{
    markSkipped_ = true;
    unsigned char mark[3];
    if (encoding_ == TextEncoding::utf8WithMark)
        file_.read(mark, 3);
    else if (encoding_ == TextEncoding::utf16le || encoding_ == TextEncoding::utf16be)
        file_.read(mark, 2);  // the unmarked UTF-16 starts with its first character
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
    case TextEncoding::macRoman:
        if (afterReturn_)
            skipLineFeedAfterReturn();
        return readSingleByte(text);
    case TextEncoding::utf8:
    case TextEncoding::utf8WithMark:
        if (afterReturn_)
            skipLineFeedAfterReturn();
        return readUtf8(text);
    case TextEncoding::utf16le:
    case TextEncoding::utf16be:
    case TextEncoding::utf16leUnmarked:
    case TextEncoding::utf16beUnmarked:
        return readUtf16(text);
    }
    return end;
}

ExchangeLineReader::Result ExchangeLineReader::readSingleByte(std::u16string& text)
{
    const SingleByteSet set =
        encoding_ == TextEncoding::macRoman ? SingleByteSet::macRoman : SingleByteSet::windows1252;
    // The bytes of the line are gathered in the line's own storage, two to a
    // character, and widened in place once the line is complete. A long line
    // so never holds its old and its grown storage side by side: its peak
    // memory stays that of the finished line.
    text.clear();
    if (std::string_view bytes = file_.buffered(); !bytes.empty()) {
        // The usual line, whole in the buffer: looked at in one pass and
        // widened from there at once; the few bytes that the set gives
        // characters of other codes are mended after.
        const auto* const source = reinterpret_cast<const unsigned char*>(bytes.data());
        if (const ScannedLine scanned = scanLine(source, bytes.size());
            scanned.end != std::string_view::npos && scanned.end <= maxLineBytes && !scanned.nul) {
            text.resize(scanned.end);
            char16_t* const characters = text.data();
            widenInto(characters, source, scanned.end);
            if (set == SingleByteSet::windows1252 ? scanned.high : scanned.nonAscii) {
                for (std::size_t i = 0; i < scanned.end; ++i)
                    characters[i] = fromSingleByte(set, source[i]);
            }
            afterReturn_ = bytes[scanned.end] == '\r';
            file_.consume(static_cast<std::uint32_t>(scanned.end + 1));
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
        if (std::memchr(piece.data(), 0, piece.size()))
            return nul;
        if (count + piece.size() > maxLineBytes)
            return tooLong;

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
        characters[i] = fromSingleByte(set, gathered[i]);
    return line;
}

ExchangeLineReader::Result ExchangeLineReader::readUtf8(std::u16string& text)
{
    text.clear();
    Utf8Decoder decoder;
    std::size_t lineBytes = 0;  // taken before this piece
    for (;;) {
        std::string_view bytes = file_.buffered();
        if (bytes.empty()) {
            if (decoder.inside())
                return notUtf8;  // cut off at the end of the text
            return text.empty() ? end : line;
        }
        const std::size_t lineEnd = findLineEnd(bytes);
        const std::size_t stop = std::min(lineEnd, bytes.size());
        if (std::memchr(bytes.data(), 0, stop))
            return nul;
        if (lineBytes + stop > maxLineBytes)
            return tooLong;
        lineBytes += stop;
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
    const bool little = littleEndian();
    for (unsigned char pair[2]; file_.read(pair, 2) == 2;) {
        const char16_t unit = utf16Unit(pair[0], pair[1], little);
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
    const bool little = littleEndian();
    auto unitOf = [little](unsigned char first, unsigned char second) {
        return utf16Unit(first, second, little);
    };
    bool highPending = false;  // the last unit was a high surrogate
    enum Step { more, complete, broken, brokenAtEnd, overLong, nulUnit };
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
        if (unit == 0)
            return nulUnit;
        if (text.size() >= maxLineBytes / 2)
            return overLong;
        text.push_back(unit);
        return more;
    };
    auto finish = [&](Step step) {
        if (step == broken)
            return skipRestOfUtf16Line();
        if (step == overLong)
            return tooLong;
        if (step == nulUnit)
            return nul;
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
