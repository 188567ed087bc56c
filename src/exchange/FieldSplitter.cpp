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
    // Each field is the part of the text between two separators, trimmed
    // and unquoted. Only the text up to its first U+0000 counts.
    const char16_t* position = text.data();
    const char16_t* const end = position + text.size();
    auto endsText = [end](const char16_t* c) { return c == end || *c == u'\0'; };

    if (endsText(position))
        return;  // an empty text has no field
    for (;;) {
        if (fields.count_ >= FieldList::keptFields) {
            // The fields past the kept ones are only counted: this one and
            // one after each separator that is left.
            ++fields.count_;
            for (; !endsText(position); ++position)
                fields.count_ += *position == separator;
            return;
        }
        const char16_t* stop = position;
        while (!endsText(stop) && *stop != separator)
            ++stop;
        fields.fields_[fields.count_++] =
            trimmedAndUnquoted({position, static_cast<std::size_t>(stop - position)});
        if (endsText(stop))
            return;
        position = stop + 1;  // a separator at the very end has an empty field after it
    }
}

}  // namespace qz
