#include "exchange/LineFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "exchange/FieldSplitter.h"

namespace qz {

namespace {

constexpr char16_t quote = u'"';
constexpr char16_t tab = u'\t';

void appendQuoted(std::u16string& line, std::u16string_view text)
{
    line += quote;
    line += text;
    line += quote;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace

std::u16string formatCoordinate(double degrees)
{
    // The longest text is that of -DBL_MAX: 309 digits, the sign, the point
    // and six decimals.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, degrees, std::chars_format::fixed, 6);
    return std::u16string(text, result.ptr);
}

std::u16string formatDestinationLine(std::u16string_view name, std::u16string_view component1,
                                     std::u16string_view component2,
                                     std::u16string_view component3,
                                     std::u16string_view component5,
                                     std::u16string_view component4, double coordinate1,
                                     double coordinate2, std::u16string_view text0,
                                     std::u16string_view text1, DecimalStyle style)
{
    std::u16string pair = formatCoordinate(coordinate1);
    pair += tab;
    pair += formatCoordinate(coordinate2);
    if (style != decimalPoint)
        std::replace(pair.begin(), pair.end(), u'.', u',');

    std::u16string line;
    line.reserve(name.size() + component1.size() + component2.size() + component3.size() +
                 component5.size() + component4.size() + text0.size() + text1.size() +
                 pair.size() + 25);
    for (std::u16string_view text : {name, component1, component2, component3, component5, component4}) {
        appendQuoted(line, text);
        line += tab;
    }
    line += pair;
    line += tab;
    appendQuoted(line, text0);
    line += tab;
    appendQuoted(line, text1);
    return line;
}

std::u16string formatTourHeaderLine(std::u16string_view name)
{
    std::u16string line;
    appendQuoted(line, name);
    return line;
}

void writeExchangeLine(BufferedWriter& exchange, std::u16string_view line)
{
    std::string bytes(line.size() + 2, '\0');
    for (std::size_t i = 0; i < line.size(); ++i)
        bytes[i] = static_cast<char>(line[i] & 0xFF);
    bytes[line.size()] = '\r';
    bytes[line.size() + 1] = '\n';

    // One write per line; only a line beyond 4 GiB would need more.
    constexpr std::size_t largest = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t done = 0; done < bytes.size();) {
        std::size_t piece = std::min(bytes.size() - done, largest);
        exchange.write(bytes.data() + done, static_cast<std::uint32_t>(piece));
        done += piece;
    }
}

double parseCoordinate(std::u16string_view field, DecimalStyle style)
{
    auto at = [&](std::size_t i) -> char16_t {
        if (i >= field.size())
            return 0;
        if (style != decimalPoint && field[i] == u',')
            return u'.';
        return field[i];
    };

    std::size_t i = 0;
    while (i < field.size() && isFieldSpace(field[i]))
        ++i;

    // The number, copied as ASCII for from_chars (which takes no '+').
    std::string number;
    if (at(i) == u'+' || at(i) == u'-') {
        if (at(i) == u'-')
            number += '-';
        ++i;
    }
    // Where the first significant digit stands (its power of ten, before the
    // exponent), to tell an overflow from an underflow.
    long long integerDigits = 0;     // significant digits before the point
    long long fractionZeros = 0;     // zeros after the point before the first other digit
    bool significant = false;
    std::size_t digits = 0;
    for (; isDigit(at(i)); ++i, ++digits) {
        significant = significant || at(i) != u'0';
        if (significant)
            ++integerDigits;
        number += static_cast<char>(at(i));
    }
    if (at(i) == u'.') {
        number += '.';
        for (++i; isDigit(at(i)); ++i, ++digits) {
            if (!significant && at(i) == u'0')
                ++fractionZeros;
            significant = significant || at(i) != u'0';
            number += static_cast<char>(at(i));
        }
    }
    if (digits == 0)
        return 0.0;

    long long exponent = 0;
    if (at(i) == u'e' || at(i) == u'E') {
        std::size_t j = i + 1;
        bool negative = at(j) == u'-';
        if (at(j) == u'+' || at(j) == u'-')
            ++j;
        if (isDigit(at(j))) {
            number += 'e';
            if (negative)
                number += '-';
            for (; isDigit(at(j)); ++j) {
                number += static_cast<char>(at(j));
                exponent = std::min(exponent * 10 + (at(j) - u'0'), 1'000'000'000LL);
            }
            if (negative)
                exponent = -exponent;
        }
    }

    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        long long leading = (integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1)) + exponent;
        double magnitude = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        value = number.front() == '-' ? -magnitude : magnitude;
    }
    return value;
}

}  // namespace qz
