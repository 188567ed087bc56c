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
    text = text.substr(0, text.find(u'\0'));
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find(separator, position);
        if (end == std::u16string_view::npos)
            end = text.size();
        fields.append(trimmedAndUnquoted(text.substr(position, end - position)));
        if (end == text.size())
            return;
        position = end + 1;
        if (position == text.size())
            fields.append({});  // the separator was the last character
    }
}

}  // namespace qz
