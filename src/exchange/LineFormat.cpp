#include "exchange/LineFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <system_error>

#include "exchange/FieldSplitter.h"

namespace qz {

namespace {

// Both fit a line of bytes as well as one of UTF-16 code units.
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
    for (int i = 5; i >= 0; --i, decimals /= 10)
        out[i] = static_cast<char>('0' + decimals % 10);
    out += 6;
    return out;
}

// The lines are built through a pointer into a line sized beforehand: a line
// of UTF-16 code units, or a line of bytes that keeps the low 8 bits of
// each code unit.
template <class Unit>
Unit* putText(Unit* out, std::u16string_view text)
{
    for (char16_t c : text) {
        if constexpr (sizeof(Unit) == 1)
            *out++ = static_cast<Unit>(c & 0xFF);
        else
            *out++ = c;
    }
    return out;
}

template <class Unit>
Unit* putQuoted(Unit* out, std::u16string_view text)
{
    *out++ = quote;
    out = putText(out, text);
    *out++ = quote;
    return out;
}

// Writes the coordinate at `out` and gives its end. Under any style but 0
// its point becomes a comma: with six decimals, a finite value has its point
// seventh from the end; infinity and not-a-number have none.
template <class Unit>
Unit* putCoordinate(Unit* out, double degrees, DecimalStyle style)
{
    Unit* end;
    if constexpr (sizeof(Unit) == 1) {
        end = writeCoordinate(out, degrees);
    } else {
        char text[coordinateCapacity];
        end = std::copy(text, writeCoordinate(text, degrees), out);
    }
    if (style != decimalPoint && std::isfinite(degrees))
        end[-7] = ',';
    return end;
}

// Writes the destination line's text (see formatDestinationLine) followed
// by `lineEnd` at the start of `line`, and gives its length. `line` only
// grows: a line kept for line after line is sized for the longest.
template <class Line>
std::size_t buildDestinationLine(Line& line, std::u16string_view name,
                                 std::u16string_view component1, std::u16string_view component2,
                                 std::u16string_view component3, std::u16string_view component5,
                                 std::u16string_view component4, double coordinate1,
                                 double coordinate2, std::u16string_view text0,
                                 std::u16string_view text1, DecimalStyle style,
                                 std::string_view lineEnd)
{
    const std::u16string_view leading[] = {name, component1, component2, component3, component5,
                                           component4};
    // At most: eight quoted texts, nine tabs, two coordinates.
    std::size_t most = 8 * 2 + 9 + 2 * coordinateCapacity + text0.size() + text1.size() +
                       lineEnd.size();
    for (auto text : leading)
        most += text.size();
    if (line.size() < most)
        line.resize(most);

    auto* const begin = line.data();
    auto* out = begin;
    for (auto text : leading) {
        out = putQuoted(out, text);
        *out++ = tab;
    }
    out = putCoordinate(out, coordinate1, style);
    *out++ = tab;
    out = putCoordinate(out, coordinate2, style);
    *out++ = tab;
    out = putQuoted(out, text0);
    *out++ = tab;
    out = putQuoted(out, text1);
    out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    return static_cast<std::size_t>(out - begin);
}

// The same for a tour-header line.
template <class Line>
std::size_t buildTourHeaderLine(Line& line, std::u16string_view name, std::string_view lineEnd)
{
    std::size_t most = name.size() + 2 + lineEnd.size();
    if (line.size() < most)
        line.resize(most);
    auto* const begin = line.data();
    auto* out = putQuoted(begin, name);
    out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    return static_cast<std::size_t>(out - begin);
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

std::u16string formatDestinationLine(std::u16string_view name, std::u16string_view component1,
                                     std::u16string_view component2,
                                     std::u16string_view component3,
                                     std::u16string_view component5,
                                     std::u16string_view component4, double coordinate1,
                                     double coordinate2, std::u16string_view text0,
                                     std::u16string_view text1, DecimalStyle style)
{
    std::u16string line;
    line.resize(buildDestinationLine(line, name, component1, component2, component3, component5,
                                     component4, coordinate1, coordinate2, text0, text1, style, {}));
    return line;
}

std::u16string formatTourHeaderLine(std::u16string_view name)
{
    std::u16string line;
    line.resize(buildTourHeaderLine(line, name, {}));
    return line;
}

void writeExchangeLine(BufferedWriter& exchange, std::u16string_view line)
{
    std::string bytes(line.size() + 2, '\0');
    char* out = putText(bytes.data(), line);
    out[0] = '\r';
    out[1] = '\n';
    writeWhole(exchange, bytes);
}

void ExchangeLineWriter::writeDestinationLine(
    std::u16string_view name, std::u16string_view component1, std::u16string_view component2,
    std::u16string_view component3, std::u16string_view component5,
    std::u16string_view component4, double coordinate1, double coordinate2,
    std::u16string_view text0, std::u16string_view text1, DecimalStyle style)
{
    std::size_t size = buildDestinationLine(line_, name, component1, component2, component3,
                                            component5, component4, coordinate1, coordinate2,
                                            text0, text1, style, "\r\n");
    writeWhole(exchange_, std::string_view(line_).substr(0, size));
}

void ExchangeLineWriter::writeTourHeaderLine(std::u16string_view name)
{
    std::size_t size = buildTourHeaderLine(line_, name, "\r\n");
    writeWhole(exchange_, std::string_view(line_).substr(0, size));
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
    const bool negative = field[0] == u'-';
    if (field[0] == u'+' || field[0] == u'-')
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
