// Reading a text file line by line, in the character set it is written in
// (which exchange/TextLayout.h tells).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/Stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

// The character sets that the import reads.
enum class TextEncoding {
    latin1,           // one byte per character: ISO 8859-1, with the bytes 80 to 9F
                      // as Windows-1252 has them (80 is U+20AC), see SingleByteSet
    utf8,             // UTF-8 without a byte-order mark
    utf8WithMark,     // UTF-8 after the mark EF BB BF
    utf16le,          // UTF-16, little-endian, after the mark FF FE
    utf16be,          // UTF-16, big-endian, after the mark FE FF
    utf16leUnmarked,  // UTF-16, little-endian, without a mark
    utf16beUnmarked,  // UTF-16, big-endian, without a mark
    macRoman,         // one byte per character: Mac OS Roman
};

// The longest line of a text, in bytes of the file without its line end:
// far beyond any line of a data set (whose texts are a few KiB at most), so
// a longer one is refused as soon as it is met, and never held.
inline constexpr std::size_t maxLineBytes = std::size_t(1) << 20;  // 1 MiB

// Where the first line end (CR or LF) stands in `bytes`, or npos. One pass
// over the bytes, eight at a time, looking for both: a text whose lines end
// with CR alone is read as fast as one with LF (a byte of a word is one of
// them when that byte of the word XORed with it is zero).
inline std::size_t findLineEnd(std::string_view bytes)
{
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time where the processor has the instructions for it.
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i returns = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        if (const int ends = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(v, lineFeeds), _mm_cmpeq_epi8(v, returns)));
            ends != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(ends)));
    }
#endif
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const std::uint64_t lf = word ^ (ones * '\n');
        const std::uint64_t cr = word ^ (ones * '\r');
        if ((((lf - ones) & ~lf) | ((cr - ones) & ~cr)) & highs)
            break;
    }
    for (; i < size; ++i)
        if (data[i] == '\n' || data[i] == '\r')
            return i;
    return std::string_view::npos;
}

// The lines of a text in a known character set. Whatever the set, a line
// feed, a carriage return and the pair CR LF each end a line and are not
// part of it, so a line may be empty; a last line without a line end counts
// when it holds at least one character, and a text without any character
// gives no line.
//   - latin1, macRoman: every byte becomes one character (platform/Charset.h).
//   - utf8, utf8WithMark: each character becomes one UTF-16 code unit, or a
//     surrogate pair above U+FFFF. The mark is skipped.
//   - utf16le, utf16be and the two without a mark: the mark is skipped, every
//     following pair of bytes is one code unit; a surrogate must stand in a pair, and the text must not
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
        tooLong,   // the next line is longer than maxLineBytes: told once its
                   // first maxLineBytes + 1 bytes are seen, and the reader
                   // stands inside it (the caller stops there)
        nul,       // the next line holds U+0000: told at the first, and the
                   // reader stands there (the caller stops there)
    };

    // `file` stands at the start of the text (before its mark, if any).
    ExchangeLineReader(BufferedReader& file, TextEncoding encoding)
        : file_(file), encoding_(encoding)
    {
    }

    Result read(std::u16string& text);
    TextEncoding encoding() const { return encoding_; }

private:
    Result readSingleByte(std::u16string& text);
    Result readUtf8(std::u16string& text);
    Result readUtf16(std::u16string& text);
    Result skipRestOfLine();
    Result skipRestOfUtf16Line();
    void skipMark();
    bool littleEndian() const
    {
        return encoding_ == TextEncoding::utf16le || encoding_ == TextEncoding::utf16leUnmarked;
    }
    void skipLineFeedAfterReturn();

    BufferedReader& file_;
    TextEncoding encoding_;
    bool markSkipped_ = false;
    bool afterReturn_ = false;  // the last line ended with CR: a LF next belongs to it
};

}  // namespace qz
