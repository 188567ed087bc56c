// Cutting one line of a text file into its fields.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

// The white space that is trimmed off both ends of a field (and that a
// coordinate may begin with): U+0009 to U+000D and the blank U+0020. The
// next-line character U+0085 and the no-break space U+00A0 are not white
// space here: they are ordinary characters of a value and are kept.
constexpr bool isFieldSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The first `unit` in [begin, end), or end: as std::find, but eight code
// units at a time with SSE2, else four at a time while none of them is `unit` (a 64-bit word holds four; a
// unit equal to `unit` is a zero lane of the word XOR four copies of it).
inline const char16_t* findUnit(const char16_t* begin, const char16_t* end, char16_t unit)
{
#if defined(__SSE2__)
    // Eight at a time where the processor has the instructions for it.
    const __m128i units = _mm_set1_epi16(static_cast<short>(unit));
    for (; end - begin >= 8; begin += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(v, units)); found != 0)
            return begin + std::countr_zero(static_cast<unsigned>(found)) / 2;
    }
#endif
    constexpr std::uint64_t ones = 0x0001000100010001u;
    constexpr std::uint64_t highs = 0x8000800080008000u;
    const std::uint64_t copies = ones * unit;
    while (end - begin >= 4) {
        std::uint64_t word;
        std::memcpy(&word, begin, sizeof word);
        word ^= copies;
        if (const std::uint64_t found = (word - ones) & ~word & highs; found != 0) {
            // One of these four. With the first unit in the low bits, the
            // lowest lane marked is the first match (a lane above a match
            // may be marked wrongly, never one below it).
            if constexpr (std::endian::native == std::endian::little)
                return begin + std::countr_zero(found) / 16;
            break;  // the loop below tells which
        }
        begin += 4;
    }
    while (begin != end && *begin != unit)
        ++begin;
    return begin;
}

// The first of `unit` or `other` in [begin, end), or end, alike.
inline const char16_t* findEither(const char16_t* begin, const char16_t* end, char16_t unit,
                                  char16_t other)
{
#if defined(__SSE2__)
    const __m128i units = _mm_set1_epi16(static_cast<short>(unit));
    const __m128i others = _mm_set1_epi16(static_cast<short>(other));
    for (; end - begin >= 8; begin += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        if (const int found = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi16(v, units), _mm_cmpeq_epi16(v, others)));
            found != 0)
            return begin + std::countr_zero(static_cast<unsigned>(found)) / 2;
    }
#endif
    constexpr std::uint64_t ones = 0x0001000100010001u;
    constexpr std::uint64_t highs = 0x8000800080008000u;
    const std::uint64_t copies = ones * unit;
    const std::uint64_t otherCopies = ones * other;
    while (end - begin >= 4) {
        std::uint64_t word;
        std::memcpy(&word, begin, sizeof word);
        const std::uint64_t first = word ^ copies;
        const std::uint64_t second = word ^ otherCopies;
        const std::uint64_t found =
            ((first - ones) & ~first & highs) | ((second - ones) & ~second & highs);
        if (found != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return begin + std::countr_zero(found) / 16;
            break;
        }
        begin += 4;
    }
    while (begin != end && *begin != unit && *begin != other)
        ++begin;
    return begin;
}

inline char16_t* findUnit(char16_t* begin, char16_t* end, char16_t unit)
{
    return const_cast<char16_t*>(findUnit(static_cast<const char16_t*>(begin), end, unit));
}

// How the fields of a line are told apart.
struct FieldSyntax {
    char16_t separator = u'\t';
    // False (the tab-separated files): a line is cut at every separator,
    // whatever stands around it, and each field is then unquoted on its own
    // (see splitFields). True (files separated by semicolons or commas, as
    // RFC 4180 has them within a line): a field that begins with a quote
    // runs to its closing quote and may hold the separator.
    bool quotedSeparators = false;
};

// The fields of one line, in order: how many there are, and the first ten of
// them, which are all that a line of a data set holds; the ones after those
// are counted but not kept, so that a line of millions of separators takes
// no more memory than one of ten. The fields are views of the text given to
// splitFields, which must outlive their use. Nothing here allocates.
class FieldList {
public:
    static constexpr std::size_t keptFields = 10;

    void clear()
    {
        count_ = 0;
        filled_ = 0;
        blank_ = true;
    }
    // The number of fields, the ones that were not kept among them.
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The field at `position`, which must be below both size() and keptFields.
    std::u16string_view operator[](std::size_t position) const
    {
        assert(position < count_ && position < keptFields);
        return fields_[position];
    }
    // One more than the position of the last field that holds something
    // once unquoted (a quoted text, or a character other than white space),
    // kept or not; 0 when no field does.
    std::size_t filled() const { return filled_; }
    // True when the fields held nothing but white space: no character and no
    // quote (a spreadsheet's empty row). A quoted empty field is not blank.
    bool blank() const { return blank_; }

private:
    friend bool splitFields(char16_t*, std::size_t, FieldSyntax, FieldList&);

    void add(std::u16string_view field, bool filled)
    {
        if (count_ < keptFields)
            fields_[count_] = field;
        ++count_;
        if (filled)
            filled_ = count_;
    }

    std::array<std::u16string_view, keptFields> fields_{};
    std::size_t count_ = 0;
    std::size_t filled_ = 0;
    bool blank_ = true;
};

// Appends the fields of the `size` characters at `text` to `fields` (which
// it never empties), as views of the text. Unquoting rewrites the text in
// place (a doubled quote becomes one), never beyond a field's own
// characters. A field whose first character other than white space is a
// quote is a quoted field: the white space around it is dropped. Any other
// field keeps its white space: " Sachsen" stays " Sachsen", and a field of
// blanks stays blanks.
//
// Without quotedSeparators, the text is cut at every separator; a quoted
// field that then ends with a quote (two characters at least) loses both,
// and every pair of quotes inside it becomes one quote. A field that only
// begins with a quote loses that one quote; any other field is taken as it
// stands, quotes and all.
//
// With quotedSeparators, a quoted field runs to the quote that closes it,
// holding separators, blanks and pairs of quotes (each one quote) on the
// way; what stands after the closing quote up to the next separator is kept
// as it is, without its trailing blanks. A field without a leading quote
// runs to the next separator. The result is false when the text ends inside
// quotes (the fields up to there are appended).
//
// An empty text gives no field. A separator at the very end gives an empty
// field after it, as spreadsheets mean it: "a<T>" gives a and an empty
// field, "<T>" two empty fields. U+0000 is an ordinary character here.
bool splitFields(char16_t* text, std::size_t size, FieldSyntax syntax, FieldList& fields);

inline bool splitFields(std::u16string& text, FieldSyntax syntax, FieldList& fields)
{
    return splitFields(text.data(), text.size(), syntax, fields);
}

}  // namespace qz
