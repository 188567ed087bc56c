#include "exchange/FieldSplitter.h"

#include <algorithm>

namespace qz {

namespace {

constexpr char16_t quote = u'"';

// Makes every pair of quotes in [begin, end) one quote, moving the rest of
// the text forward; gives the new end.
char16_t* undoubleQuotes(char16_t* begin, char16_t* end)
{
    char16_t* in = findUnit(begin, end, quote);
    char16_t* out = in;
    while (in != end) {
        char16_t c = *in++;
        *out++ = c;
        if (c == quote && in != end && *in == quote)
            ++in;
    }
    return out;
}

// The first character of [begin, end) that is not white space, or end.
char16_t* skipSpace(char16_t* begin, char16_t* end)
{
    while (begin != end && isFieldSpace(*begin))
        ++begin;
    return begin;
}

// A field of a tab-separated line: a quoted one trimmed, then unquoted; any
// other as it stands. `filled` tells whether it holds anything but white
// space once unquoted.
std::u16string_view plainField(char16_t* begin, char16_t* end, bool& blank, bool& filled)
{
    char16_t* const first = skipSpace(begin, end);
    filled = false;
    if (first == end)
        return {begin, static_cast<std::size_t>(end - begin)};  // blanks, kept as they are
    blank = false;
    if (*first != quote) {
        filled = true;
        return {begin, static_cast<std::size_t>(end - begin)};
    }
    begin = first + 1;
    while (isFieldSpace(end[-1]))
        --end;
    if (begin != end && end[-1] == quote)
        end = undoubleQuotes(begin, end - 1);
    filled = begin != end;
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

bool splitFields(char16_t* text, std::size_t size, FieldSyntax syntax, FieldList& fields)
{
    char16_t* position = text;
    char16_t* const end = text + size;
    const char16_t separator = syntax.separator;
    if (position == end)
        return true;  // an empty text has no field

    if (!syntax.quotedSeparators) {
        for (;;) {
            if (position != end && *position == quote) {
                // The usual quoted field, "text" and the separator or the
                // end right after it, with no quote inside: what plainField
                // makes of it, found in one pass.
                const char16_t* found = findEither(position + 1, end, quote, separator);
                if (found != end && *found == quote && (found + 1 == end || found[1] == separator)) {
                    fields.blank_ = false;
                    fields.add({position + 1, static_cast<std::size_t>(found - position - 1)},
                               found != position + 1);
                    if (found + 1 == end)
                        return true;
                    position = const_cast<char16_t*>(found) + 2;
                    continue;
                }
            }
            char16_t* stop = findUnit(position, end, separator);
            bool filled = false;
            const std::u16string_view field = plainField(position, stop, fields.blank_, filled);
            fields.add(field, filled);
            if (stop == end)
                return true;
            position = stop + 1;  // a separator at the very end has an empty field after it
        }
    }

    for (;;) {
        char16_t* first = position;
        while (first != end && *first != separator && isFieldSpace(*first))
            ++first;
        if (first == end || *first != quote) {
            // Unquoted: up to the separator, as it stands.
            char16_t* const stop = findUnit(position, end, separator);
            const bool filled = first != stop;
            fields.blank_ = fields.blank_ && !filled;
            fields.add({position, static_cast<std::size_t>(stop - position)}, filled);
            if (stop == end)
                return true;
            position = stop + 1;
            continue;
        }
        position = first;
        char16_t* const begin = position;
        char16_t* out = position;
        fields.blank_ = false;
        ++position;
        for (;;) {
            if (position == end) {
                fields.add({begin, static_cast<std::size_t>(out - begin)}, out != begin);
                return false;
            }
            char16_t c = *position++;
            if (c == quote) {
                if (position == end || *position != quote)
                    break;
                ++position;
            }
            *out++ = c;
        }
        char16_t* const kept = out;  // the end of what trimming must not take
        while (position != end && *position != separator)
            *out++ = *position++;
        while (out != kept && isFieldSpace(out[-1]))
            --out;
        fields.add({begin, static_cast<std::size_t>(out - begin)}, out != begin);
        if (position == end)
            return true;
        ++position;
    }
}

}  // namespace qz
