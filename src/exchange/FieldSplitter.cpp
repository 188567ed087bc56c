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
    // The text goes into the list's buffer once; each field is the part of
    // it between two separators, trimmed and unquoted. Only the text up to
    // its first U+0000 counts.
    const std::size_t base = fields.text_.size();
    fields.text_.append(text);
    const char16_t* const begin = fields.text_.data() + base;
    const char16_t* const end = begin + text.size();
    auto endsText = [end](const char16_t* c) { return c == end || *c == u'\0'; };
    auto add = [&](const char16_t* from, const char16_t* to) {
        std::u16string_view field = trimmedAndUnquoted({from, static_cast<std::size_t>(to - from)});
        std::size_t fieldBegin = base + static_cast<std::size_t>(field.data() - begin);
        fields.bounds_.push_back({fieldBegin, fieldBegin + field.size()});
    };

    if (endsText(begin))
        return;  // an empty text has no field
    for (const char16_t* position = begin;;) {
        const char16_t* stop = position;
        while (!endsText(stop) && *stop != separator)
            ++stop;
        add(position, stop);
        if (endsText(stop))
            return;
        position = stop + 1;
        if (endsText(position)) {
            add(position, position);  // the separator was the last character
            return;
        }
    }
}

}  // namespace qz
