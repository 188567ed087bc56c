#include "exchange/FieldSplitter.h"

namespace qz {

namespace {

std::u16string_view trimmedAndUnquoted(std::u16string_view field)
{
    while (!field.empty() && isFieldSpace(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && isFieldSpace(field.back()))
        field.remove_suffix(1);
    if (!field.empty() && field.front() == u'"') {
        field.remove_prefix(1);
        if (!field.empty() && field.back() == u'"')
            field.remove_suffix(1);
    }
    return field;
}

}  // namespace

void splitFields(std::u16string_view text, char16_t separator, FieldList& fields)
{
    // One pass: a field ends at the separator, the text at its end or at its
    // first U+0000.
    auto endsText = [&](std::size_t i) { return i == text.size() || text[i] == u'\0'; };
    if (endsText(0))
        return;
    std::size_t position = 0;
    for (;;) {
        std::size_t end = position;
        while (!endsText(end) && text[end] != separator)
            ++end;
        fields.append(trimmedAndUnquoted(text.substr(position, end - position)));
        if (endsText(end))
            return;
        position = end + 1;
        if (endsText(position)) {
            fields.append({});  // the separator was the last character
            return;
        }
    }
}

}  // namespace qz
