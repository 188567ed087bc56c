/*
 * Decides whether a text that went through a spreadsheet's round trip changed in one of the known
 * ways. looksDamaged compares the text before and after and tries, in a fixed order, added quotes,
 * a lost leading apostrophe, lost leading zeros, a reformatted number and a date or time; the
 * first that matches sets the kind and returns true. The reading helpers share a position passed
 * by reference: digitsAt, timeAt and monthAt move it past what they read even when they then fail,
 * which is why looksLikeDateOrTime puts it back to 0 before reading a date, and every path ends by
 * requiring the whole text to be used.
 */
#include "convert/SpreadsheetDamage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace qz {

namespace {

bool isDigit(char16_t c)
{
    // Only the ASCII digits count: other Unicode digits make a text neither a number nor a date
    // here.
    return c >= u'0' && c <= u'9';
}

bool allDigits(std::u16string_view text)
{
    // An empty text gives false, although all_of alone is true on an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// A decimal number as a spreadsheet writes or reads one: a sign, digits
// with a point or a comma, an exponent.
bool readNumber(std::u16string_view text, double& value, bool& exponent)
{
    // from_chars reads only char, so the accepted characters are copied into an ASCII string with
    // a comma turned into a point: "1,10" becomes "1.10" and reads as 1.1.
    std::string ascii;
    std::size_t at = 0;
    // A sign is taken only as the first character; a sign anywhere else, other than right after
    // the exponent, ends the reading with false.
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ascii += static_cast<char>(text[at++]);
    // At most one separator and one exponent, and no separator after the exponent: "1.2.3" and
    // "1e2.5" are no numbers.
    bool digits = false, separator = false;
    exponent = false;
    for (; at < text.size(); ++at) {
        char16_t c = text[at];
        if (isDigit(c)) {
            digits = true;
            ascii += static_cast<char>(c);
        } else if ((c == u'.' || c == u',') && !separator && !exponent) {
            separator = true;
            ascii += '.';
        } else if ((c == u'e' || c == u'E') && digits && !exponent) {
            exponent = true;
            ascii += 'e';
            if (at + 1 < text.size() && (text[at + 1] == u'+' || text[at + 1] == u'-'))
                ascii += static_cast<char>(text[++at]);
            if (at + 1 >= text.size() || !isDigit(text[at + 1]))
                return false;
        } else {
            return false;
        }
    }
    // A sign or a point alone, such as "-" or ".", holds no digit and is no number; this also
    // leaves ascii non-empty for the next line.
    if (!digits)
        return false;
    // from_chars takes no leading plus, so it is skipped: "+4935112345" reads as 4935112345, the
    // same value as the spreadsheet's form without the plus.
    const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
    auto [end, error] = std::from_chars(begin, ascii.data() + ascii.size(), value);
    // The whole copy must be consumed and the value finite; an exponent that overflows, such as
    // 1e999, fails with result_out_of_range.
    return error == std::errc() && end == ascii.data() + ascii.size() && std::isfinite(value);
}

// Reads 1 to `most` digits; gives their count (0: none).
std::size_t digitsAt(std::u16string_view text, std::size_t& at, std::size_t most)
{
    // Stops at a non-digit, at the text's end or after `most` digits: "20260102" read with most 4
    // gives 4 and leaves at on the 0 after 2026.
    std::size_t start = at;
    while (at < text.size() && at - start < most && isDigit(text[at]))
        ++at;
    return at - start;
}

bool timeAt(std::u16string_view text, std::size_t& at)
{
    // Hours take one or two digits, minutes and the optional seconds exactly two: "8:30" and
    // "08:30:00" pass, "08:3" fails.
    if (!digitsAt(text, at, 2) || at >= text.size() || text[at] != u':')
        return false;
    ++at;
    if (digitsAt(text, at, 2) != 2)
        return false;
    if (at < text.size() && text[at] == u':') {
        ++at;
        if (digitsAt(text, at, 2) != 2)
            return false;
    }
    // An AM or PM marker, with or without a space, is taken only when it is the last two
    // characters: in "08:30:00 AM" mark lands on A at 9 and 9 + 2 is the size 11, so at jumps to
    // the end. Otherwise at stays after the digits and the caller's end check decides.
    std::size_t mark = at;
    if (mark < text.size() && text[mark] == u' ')
        ++mark;
    if (mark + 2 == text.size() &&
        (text[mark] == u'A' || text[mark] == u'P' || text[mark] == u'a' || text[mark] == u'p') &&
        (text[mark + 1] == u'M' || text[mark + 1] == u'm'))
        at = text.size();
    return true;
}

// Three-letter lower-case month abbreviations, including the spellings mär, mai, okt and dez;
// monthAt compares a lowered copy of the text against them.
constexpr std::u16string_view monthNames[] = {u"jan", u"feb", u"mar", u"mär", u"apr", u"may",
                                               u"mai", u"jun", u"jul", u"aug", u"sep", u"oct",
                                               u"okt", u"nov", u"dec", u"dez"};

bool monthAt(std::u16string_view text, std::size_t& at)
{
    // Fewer than three characters left can hold no month.
    if (at + 3 > text.size())
        return false;
    // Only A to Z and Ä are lowered, by adding 0x20, which turns Ä into ä; so "MÄR" and "Mär" both
    // match mär.
    std::u16string name(text.substr(at, 3));
    for (char16_t& c : name)
        if ((c >= u'A' && c <= u'Z') || c == u'Ä')
            c = static_cast<char16_t>(c + 0x20);
    for (auto month : monthNames) {
        if (name == month) {
            at += 3;
            return true;
        }
    }
    return false;
}

bool isDateSeparator(char16_t c)
{
    return c == u'/' || c == u'-' || c == u'.' || c == u' ';
}

// A date, a time, or a date and a time, as a spreadsheet shows them:
// 01/02/26, 2026-01-02, 02.01.2026, 2-Jan, Jan 2, 08:30:00 AM, 02.01.26 08:30.
bool looksLikeDateOrTime(std::u16string_view text)
{
    std::size_t at = 0;
    if (timeAt(text, at) && at == text.size())
        return true;
    // timeAt may have moved at before failing, so the date is read from the start again.
    at = 0;
    bool date = false;
    std::size_t parts = 0;
    bool month = false;
    // Up to three parts, each one to four digits or a month name, joined by single separators:
    // "01/02/26" gives three parts, "2-Jan" and "Jan 2" two with month set.
    while (parts < 3) {
        if (digitsAt(text, at, 4)) {
            ++parts;
        } else if (monthAt(text, at)) {
            ++parts;
            month = true;
        } else {
            break;
        }
        // A separator counts only when a character other than a space follows it; otherwise the
        // loop ends and the text after the parts is checked below.
        if (parts < 3 && at < text.size() && isDateSeparator(text[at]) && at + 1 < text.size() &&
            text[at + 1] != u' ') {
            ++at;
            continue;
        }
        break;
    }
    // Three parts, or two when one is a month name: "01/02" alone is no date here, "2-Jan" is.
    date = parts == 3 || (month && parts == 2);
    if (!date)
        return false;
    if (at < text.size() && text[at] == u'.')
        ++at;  // 02.01.
    if (at == text.size())
        return true;
    // After the date only one space and a time reaching the end may follow: "02.01.26 08:30"
    // passes, "02.01.26x" fails.
    if (text[at] != u' ')
        return false;
    ++at;
    return timeAt(text, at) && at == text.size();
}

// A short text of digits and the separators of dates and times: what a
// spreadsheet takes for a date or a time.
bool couldBeReadAsDate(std::u16string_view text)
{
    // Needs at least one digit and one of / - . or :, and no other character: "1/2" and "08:30"
    // qualify, "1 2", "1,5" and an empty text do not.
    bool digit = false, separator = false;
    for (char16_t c : text) {
        if (isDigit(c))
            digit = true;
        else if (c == u'/' || c == u'-' || c == u'.' || c == u':')
            separator = true;
        else
            return false;
    }
    return digit && separator;
}

}  // namespace

// An unchanged text is never damage, whatever it holds; the checks below run in the order the
// header lists, and the first that matches decides the kind.
bool looksDamaged(std::u16string_view before, std::u16string_view after, Damage& kind)
{
    if (before == after)
        return false;
    // Either form counts: the text between the quotes equal to before as it is, or after each
    // doubled quote is undone; before `say "hi"` against after `"say ""hi"""` matches by the
    // undoubled form.
    if (after.size() >= 2 && after.front() == u'"' && after.back() == u'"') {
        std::u16string_view inner = after.substr(1, after.size() - 2);
        std::u16string undoubled;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            undoubled += inner[i];
            // The second quote of a pair is skipped, so `""` adds one quote to undoubled.
            if (inner[i] == u'"' && i + 1 < inner.size() && inner[i + 1] == u'"')
                ++i;
        }
        if (inner == before || undoubled == before) {
            kind = Damage::gainedQuotes;
            return true;
        }
    }
    // The apostrophe must lead and something must follow it, so a lone "'" that became empty does
    // not count.
    if (before.size() >= 2 && before.front() == u'\'' && after == before.substr(1)) {
        kind = Damage::lostApostrophe;
        return true;
    }
    // kept drops the leading zeros but always keeps the last digit: "01067" keeps "1067", "000"
    // keeps "0"; after may also have ".0" or ",0" added, as in "1067.0". Being checked first, such
    // a change is lostZeros rather than numberReformat.
    if (before.size() >= 2 && before.front() == u'0' && allDigits(before)) {
        std::u16string_view kept = before.substr(std::min(before.find_first_not_of(u'0'),
                                                          before.size() - 1));
        if (after == kept || (after.size() == kept.size() + 2 && after.substr(0, kept.size()) == kept &&
                              (after.substr(kept.size()) == u".0" ||
                               after.substr(kept.size()) == u",0"))) {
            kind = Damage::lostZeros;
            return true;
        }
    }
    double was = 0.0, is = 0.0;
    bool wasExponent = false, isExponent = false;
    // Equal values count, as "1.10" and "1.1"; otherwise only an after written with an exponent,
    // when before had none, within half a percent of before: 4935112345 against 4.94E+09 differs
    // by 4887655, about 0.1 percent, and passes.
    if (readNumber(before, was, wasExponent) && readNumber(after, is, isExponent) &&
        (was == is || (isExponent && !wasExponent && std::fabs(was - is) <= 5e-3 * std::fabs(was)))) {
        kind = Damage::numberReformat;
        return true;
    }
    // Tried last, so a text that also reads as an equal number, such as "1.10" to "1.1", is
    // already numberReformat.
    if (couldBeReadAsDate(before) && looksLikeDateOrTime(after)) {
        kind = Damage::dateOrTime;
        return true;
    }
    return false;
}

}  // namespace qz
