#include "exchange/LineFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "exchange/FieldSplitter.h"
#include "platform/Charset.h"
#include "store/Columns.h"

namespace qz {

namespace {

// Around every text, and between the columns.
constexpr char quote = '"';
constexpr char tab = '\t';

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The longest coordinate text is that of -DBL_MAX: 309 digits, the sign, the
// point and six decimals.
constexpr std::size_t coordinateCapacity = 400;

// Values below this magnitude, times 10^6, are whole numbers below 2^53 once
// rounded: the exact formatting below handles them; larger ones, infinities
// and not-a-number go to std::to_chars.
constexpr double exactFormattingLimit = 8589934592.0;  // 2^33

// The product of a 64-bit and a 32-bit number, as two 64-bit halves.
struct Product {
    std::uint64_t high;
    std::uint64_t low;
};

Product multiply(std::uint64_t a, std::uint32_t b)
{
    std::uint64_t lowPart = (a & 0xFFFFFFFFu) * b;
    std::uint64_t highPart = (a >> 32) * b;
    std::uint64_t low = lowPart + (highPart << 32);
    std::uint64_t carry = low < lowPart ? 1 : 0;
    return {(highPart >> 32) + carry, low};
}

// `product` / 2^shift rounded to the nearest whole number, a tie to the even
// one. The result must fit in 64 bits.
std::uint64_t divideByPowerOfTwo(Product product, int shift)
{
    if (shift == 0)
        return product.low;
    if (shift >= 128)
        return 0;  // the callers' products stay far below 2^127
    // The quotient and the bits shifted out of it, the highest of them (the
    // half) apart from the rest.
    std::uint64_t quotient;
    bool half;
    bool belowHalf;  // any bit below the half
    if (shift < 64) {
        quotient = product.low >> shift | (product.high << 1 << (63 - shift));
        half = (product.low >> (shift - 1) & 1) != 0;
        belowHalf = (product.low & ((std::uint64_t(1) << (shift - 1)) - 1)) != 0;
    } else if (shift == 64) {
        quotient = product.high;
        half = (product.low >> 63) != 0;
        belowHalf = (product.low << 1) != 0;
    } else {
        quotient = product.high >> (shift - 64);
        half = (product.high >> (shift - 65) & 1) != 0;
        belowHalf = (product.high & ((std::uint64_t(1) << (shift - 65)) - 1)) != 0 ||
                    product.low != 0;
    }
    if (half && (belowHalf || (quotient & 1) != 0))
        ++quotient;
    return quotient;
}

// "00", "01", ... "99": the decimals two digits at a time.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes `degrees` in fixed notation with six decimals and gives the end.
// The exact binary value is rounded to millionths, a tie to the even one,
// which is what printf and std::to_chars do.
char* writeCoordinate(char* out, double degrees)
{
    if (!(std::fabs(degrees) < exactFormattingLimit))
        return std::to_chars(out, out + coordinateCapacity, degrees, std::chars_format::fixed, 6).ptr;

    // degrees = mantissa * 2^-shift
    const auto bits = std::bit_cast<std::uint64_t>(degrees);
    const bool negative = (bits >> 63) != 0;
    const int biasedExponent = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    const std::uint64_t mantissa = biasedExponent ? fraction | std::uint64_t(1) << 52 : fraction;
    const int shift = 1075 - (biasedExponent ? biasedExponent : 1);  // > 0 below the limit
    const std::uint64_t millionths = divideByPowerOfTwo(multiply(mantissa, 1000000), shift);

    if (negative)
        *out++ = '-';  // also when the value rounds to zero, as -0.0 does
    out = std::to_chars(out, out + 20, millionths / 1000000).ptr;
    *out++ = '.';
    auto decimals = static_cast<std::uint32_t>(millionths % 1000000);
    for (int i = 4; i >= 0; i -= 2, decimals /= 100)
        std::memcpy(out + i, &digitPairs[2 * (decimals % 100)], 2);
    out += 6;
    return out;
}

// What a character of a text becomes in a line: a quote is doubled, and a
// tab, line feed, carriage return or U+0000, which would split the line or
// its fields on the way back, becomes a blank.
constexpr bool isUnwritable(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\0';
}

// What became of a text's characters in its line (Changes' bits for one text).
enum TextMark : unsigned { blankedMark = 1, replacedMark = 2 };

// A text as UTF-8: at most three bytes per code unit (a pair of surrogates,
// two code units, gives four; a doubled quote two).
char* putTextUtf8(char* out, std::u16string_view text, unsigned& marks)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            if (c == u'"')
                *out++ = '"';
            if (isUnwritable(text[i])) {
                marks |= blankedMark;
                *out++ = ' ';
            } else {
                *out++ = static_cast<char>(c);
            }
            continue;
        }
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            c = fromSurrogates(text[i], text[i + 1]);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            c = 0xFFFD;  // a surrogate without its partner
            marks |= replacedMark;
        }
        out = putUtf8(out, c);
    }
    return out;
}

#if defined(__SSE2__)
// A code unit is plain when a one-byte line holds it as it is: U+0020 to
// U+007F but the quote, and U+00A0 to U+00FF.
// Packs `wide`'s code units (eight, or four in its low half) into `bytes`
// and gives a mask of the lanes that are not plain.
inline int notPlain(__m128i wide, __m128i& bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i highBytes = _mm_and_si128(wide, _mm_set1_epi16(static_cast<short>(0xFF00)));
    bytes = _mm_packus_epi16(wide, wide);
    // Below 0x20 and 0x80 to 0x9F are the bytes whose bits 5 and 6 are clear.
    const __m128i control = _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(0x60)), zero);
    const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i high = _mm_packs_epi16(_mm_cmpeq_epi16(highBytes, zero), zero);
    return (_mm_movemask_epi8(_mm_or_si128(control, quotes)) | (~_mm_movemask_epi8(high))) & 0xFF;
}

// Eight code units at `units` as eight bytes at `out` when all are plain;
// false, and nothing written, otherwise.
inline bool putEightPlain(char* out, const char16_t* units)
{
    __m128i bytes;
    if (notPlain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units)), bytes) != 0)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}

// The same for four code units.
inline bool putFourPlain(char* out, const char16_t* units)
{
    __m128i bytes;
    if ((notPlain(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(units)), bytes) & 0x0F) != 0)
        return false;
    const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(out, &four, sizeof four);
    return true;
}
#endif

// A text as ISO 8859-1: one byte per character, read by the rules above,
// and a question mark for a character beyond ISO 8859-1 (a surrogate pair
// is one character). `wide` is set by a code unit beyond ISO 8859-1: above
// U+00FF, or one of U+0080 to U+009F, which a one-byte file read back as
// Windows-1252 would change (80 is U+20AC there).
char* putLatin1(char* out, std::u16string_view text, bool& wide, unsigned& marks)
{
    // Eight code units at a time where the processor has the instructions
    // for it; then four to a word while all four are printable ASCII other
    // than the quote, the usual run of a text: each lane of 16 bits is below
    // 0x80, at least 0x20 (adding 0x60 reaches bit 7) and not 0x22 (its XOR
    // with 0x22 plus 0x7F reaches bit 7). No lane carries into the next.
    // Any other code unit is written on its own, and the runs go on after it.
    constexpr std::uint64_t lanes = 0x0001000100010001ull;
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
        for (; i + 8 <= size && putEightPlain(out, text.data() + i); i += 8)
            out += 8;
        // The last few, through eight (or four) that end with the text and
        // overlap what is written: when all of them are plain, those before
        // `i` were written one byte each and are written again the same.
        if (const std::size_t left = size - i; left > 0 && left < 8) {
            const std::size_t width = size >= 8 ? 8 : left >= 4 ? 4 : 0;
            if (width != 0 && i + width >= size) {
                char* const at = out - (width - left);
                const char16_t* const units = text.data() + size - width;
                if (width == 8 ? putEightPlain(at, units) : putFourPlain(at, units)) {
                    out += left;
                    break;
                }
            }
        }
#endif
        for (; i + 4 <= size; i += 4) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & (0xFF80 * lanes)) != 0 ||
                ((word + 0x60 * lanes) & ((word ^ 0x22 * lanes) + 0x7F * lanes) & (0x80 * lanes)) !=
                    0x80 * lanes)
                break;
            for (std::size_t j = 0; j < 4; ++j)
                out[j] = static_cast<char>(text[i + j]);
            out += 4;
        }
        if (i == size)
            break;
        const char16_t c = text[i++];
        if ((c >= 0x20 && c != u'"' && c < 0x80) || (c >= 0xA0 && c <= 0xFF)) {
            *out++ = static_cast<char>(c);
            continue;
        }
        wide = wide || c > 0xFF || (c >= 0x80 && c <= 0x9F);
        if (c > 0xFF) {
            *out++ = '?';
            marks |= replacedMark;
            if (isHighSurrogate(c) && i < size && isLowSurrogate(text[i]))
                ++i;
            continue;
        }
        if (c == u'"')
            *out++ = '"';
        if (isUnwritable(c)) {
            marks |= blankedMark;
            *out++ = ' ';
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    return out;
}

template <bool utf8>
char* putQuoted(char* out, std::u16string_view text, bool& wide, unsigned& marks)
{
    *out++ = quote;
    if constexpr (utf8)
        out = putTextUtf8(out, text, marks);
    else
        out = putLatin1(out, text, wide, marks);
    *out++ = quote;
    return out;
}

// Writes the coordinate at `out` and gives its end. Under any style but 0
// its point becomes a comma: with six decimals, a finite value has its point
// seventh from the end; infinity and not-a-number have none.
char* putCoordinate(char* out, double degrees, DecimalStyle style)
{
    char* end = writeCoordinate(out, degrees);
    if (style != DecimalStyle::point && std::isfinite(degrees))
        end[-7] = ',';
    return end;
}

using Field = DestinationRecord::TextField;

// The texts of a destination line before its coordinates (columns 0 to 5)
// and after them (columns 8 and 9).
// (store/Columns.h).
constexpr auto leadingColumns = textFieldsOfColumns<0, columnOf(coordinate1Field)>();
constexpr auto trailingColumns = textFieldsOfColumns<columnOf(coordinate2Field) + 1, recordColumnCount>();

// The most bytes that the record's line can take (buildLine writes no more).
template <bool utf8>
std::size_t lineCapacity(const DestinationRecordView& record)
{
    constexpr std::size_t bytesPerUnit = utf8 ? 3 : 2;  // a doubled quote is two
    const DestinationRecord::Texts& texts = record.texts;
    if (record.isTourHeader())
        return bytesPerUnit * texts[DestinationRecord::name].size() + 4;
    // At most: eight quoted texts, nine tabs, two coordinates, CR LF.
    static_assert(DestinationRecord::textFieldCount == 8);
    const std::size_t units = texts[0].size() + texts[1].size() + texts[2].size() + texts[3].size() +
                              texts[4].size() + texts[5].size() + texts[6].size() + texts[7].size();
    return 8 * 2 + 9 + 2 * coordinateCapacity + 2 + bytesPerUnit * units;
}

// Writes the record's line with its CR LF at `line`, which has room for
// lineCapacity(), and gives its size. In ISO 8859-1, `wide` is set by a
// text that does not fit.
template <bool utf8>
std::size_t buildLine(char* line, const DestinationRecordView& record, DecimalStyle style,
                      bool& wide, ExchangeLineWriter::Changes& changes)
{
    const DestinationRecord::Texts& texts = record.texts;
    // Each text's marks, gathered into the changes' bits.
    auto put = [&](char* out, Field field) {
        unsigned marks = 0;
        out = putQuoted<utf8>(out, texts[field], wide, marks);
        if (marks != 0) {
            const auto bit = static_cast<std::uint8_t>(1u << field);
            if (marks & blankedMark)
                changes.blanked |= bit;
            if (marks & replacedMark)
                changes.replaced |= bit;
        }
        return out;
    };
    char* out = line;
    if (record.isTourHeader()) {
        out = put(out, DestinationRecord::name);
        *out++ = '\r';
        *out++ = '\n';
        return static_cast<std::size_t>(out - line);
    }
    for (Field field : leadingColumns) {
        out = put(out, field);
        *out++ = tab;
    }
    out = putCoordinate(out, record.coordinate1, style);
    *out++ = tab;
    out = putCoordinate(out, record.coordinate2, style);
    for (Field field : trailingColumns) {
        *out++ = tab;
        out = put(out, field);
    }
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - line);
}

// Hands the bytes to `exchange` in one piece; only a line beyond 4 GiB
// would need more.
void writeWhole(BufferedWriter& exchange, std::string_view bytes)
{
    constexpr std::size_t largest = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t done = 0; done < bytes.size();) {
        std::size_t piece = std::min(bytes.size() - done, largest);
        exchange.write(bytes.data() + done, static_cast<std::uint32_t>(piece));
        done += piece;
    }
}

}  // namespace

std::u16string formatCoordinate(double degrees)
{
    char text[coordinateCapacity];
    return std::u16string(text, writeCoordinate(text, degrees));
}

bool ExchangeLineWriter::write(const DestinationRecordView& record, Changes* changes)
{
    const bool utf8 = encoding_ == ExportEncoding::utf8;
    const std::size_t most = utf8 ? lineCapacity<true>(record) : lineCapacity<false>(record);
    // The line is made in place in the writer's buffer when that can hold
    // the longest the line can be (a buffer of the usual size can, for texts
    // of a store's length), else in line_ and copied from there.
    char* room = most <= std::numeric_limits<std::uint32_t>::max()
                     ? exchange_.room(static_cast<std::uint32_t>(most))
                     : nullptr;
    if (!room) {
        if (line_.size() < most)
            line_.resize(most);
    }
    char* const line = room ? room : line_.data();
    bool wide = false;
    Changes found;
    const std::size_t size = utf8 ? buildLine<true>(line, record, style_, wide, found)
                                  : buildLine<false>(line, record, style_, wide, found);
    if (changes)
        *changes = found;
    if (encoding_ == ExportEncoding::automatic && wide)
        return false;  // not taken, in either place
    if (room)
        exchange_.commit(static_cast<std::uint32_t>(size));
    else
        writeWhole(exchange_, std::string_view(line, size));
    return true;
}

namespace {

// A decimal number whose digits, read as a whole number, stay below 2^53,
// with at most 22 decimals: both that whole number and the power of ten are
// exact doubles.
struct ExactDecimal {
    // The largest whole number that takes one more digit and stays exact.
    static constexpr std::uint64_t largestBeforeDigit = ((std::uint64_t(1) << 53) - 9) / 10;
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

    void addDigit(char16_t digit)
    {
        if (whole > largestBeforeDigit)
            tooLong = true;
        else
            whole = whole * 10 + static_cast<std::uint64_t>(digit - u'0');
    }
    bool isExact() const { return !tooLong && decimals < std::size(powersOfTen); }
    double value() const { return static_cast<double>(whole) / powersOfTen[decimals]; }

    std::uint64_t whole = 0;
    std::size_t decimals = 0;
    bool tooLong = false;
};

// The number in `number` (digits with at most one separator, '.' or ',',
// then an optional exponent with digits; no sign), with the sign given,
// correctly rounded through std::from_chars; a magnitude beyond the doubles
// gives infinity or zero with the sign.
double convertNumber(std::u16string_view number, bool negative)
{
    // As ASCII with a point for from_chars, which takes no '+'. Where the
    // first significant digit stands (its power of ten, before the exponent)
    // tells an overflow from an underflow.
    std::string text = negative ? "-" : "";
    text.reserve(number.size() + 1);
    long long integerDigits = 0;  // significant digits before the separator
    long long fractionZeros = 0;  // zeros after the separator before the first other digit
    bool significant = false;
    bool fraction = false;
    std::size_t i = 0;
    for (; i < number.size() && number[i] != u'e' && number[i] != u'E'; ++i) {
        char16_t c = number[i];
        if (c == u'.' || c == u',') {
            text += '.';
            fraction = true;
            continue;
        }
        text += static_cast<char>(c);
        if (!significant && c == u'0') {
            fractionZeros += fraction ? 1 : 0;
        } else {
            significant = true;
            integerDigits += fraction ? 0 : 1;
        }
    }
    long long exponent = 0;
    if (i < number.size()) {
        text += 'e';
        std::size_t j = i + 1;
        bool negativeExponent = number[j] == u'-';
        if (negativeExponent)
            text += '-';
        if (number[j] == u'+' || number[j] == u'-')
            ++j;
        for (; j < number.size(); ++j) {
            text += static_cast<char>(number[j]);
            exponent = std::min(exponent * 10 + (number[j] - u'0'), 1'000'000'000LL);
        }
        if (negativeExponent)
            exponent = -exponent;
    }

    double value = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        long long leading = (integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1)) + exponent;
        double magnitude = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        value = negative ? -magnitude : magnitude;
    }
    return value;
}

bool isSeparator(char16_t c)
{
    return c == u'.' || c == u',';
}

}  // namespace

bool parseCoordinate(std::u16string_view field, double& degrees)
{
    if (field.empty()) {
        degrees = 0.0;
        return true;
    }
    const std::size_t size = field.size();
    std::size_t i = 0;
    // A spreadsheet may write its minus sign as U+2212.
    const bool negative = field[0] == u'-' || field[0] == u'\u2212';
    if (field[0] == u'+' || negative)
        ++i;

    // Digits with at most one separator, at least one digit in all; on the
    // way, all digits as one whole number while it stays exact.
    const std::size_t begin = i;
    std::size_t digits = 0;
    ExactDecimal exact;
    for (; i < size && isDigit(field[i]); ++i, ++digits)
        exact.addDigit(field[i]);
    if (i < size && isSeparator(field[i])) {
        for (++i; i < size && isDigit(field[i]); ++i, ++digits) {
            exact.addDigit(field[i]);
            ++exact.decimals;
        }
    }
    if (digits == 0)
        return false;

    // An optional exponent with at least one digit, and then nothing else.
    const std::size_t mantissaEnd = i;
    if (i < size && (field[i] == u'e' || field[i] == u'E')) {
        ++i;
        if (i < size && (field[i] == u'+' || field[i] == u'-'))
            ++i;
        const std::size_t exponentDigits = i;
        while (i < size && isDigit(field[i]))
            ++i;
        if (i == exponentDigits)
            return false;
    }
    if (i != size)
        return false;

    // The usual coordinate, a few digits with a separator and no exponent,
    // is exactly whole / 10^decimals: one correctly rounded division gives
    // the double nearest to it, the same that from_chars finds.
    double value;
    if (mantissaEnd == size && exact.isExact()) {
        value = exact.value();
        value = negative ? -value : value;
    } else {
        value = convertNumber(field.substr(begin), negative);
    }
    if (!(value >= -180.0 && value <= 180.0))
        return false;
    degrees = value;
    return true;
}

}  // namespace qz
