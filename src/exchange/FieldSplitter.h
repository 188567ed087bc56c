// Cutting one line of a text file into its fields.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <string_view>

namespace qz {

// The white space that is trimmed off both ends of a field (and that a
// coordinate may begin with): U+0009 to U+000D and the blank U+0020. The
// next-line character U+0085 and the no-break space U+00A0 are not white
// space here: they are ordinary characters of a value and are kept.
constexpr bool isFieldSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The fields of one line, in order: how many there are, and the first ten of
// them, which are all that a line of a data set holds; the ones after those
// are counted but not kept, so that a line of millions of separators takes
// no more memory than one of ten. The fields are views of the text given to
// splitFields, which must outlive their use. Nothing here allocates.
class FieldList {
public:
    static constexpr std::size_t keptFields = 10;

    void clear() { count_ = 0; }
    // The number of fields, the ones that were not kept among them.
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The field at `position`, which must be below both size() and keptFields.
    std::u16string_view operator[](std::size_t position) const
    {
        assert(position < count_ && position < keptFields);
        return fields_[position];
    }

private:
    friend void splitFields(std::u16string_view, char16_t, FieldList&);

    std::array<std::u16string_view, keptFields> fields_{};
    std::size_t count_ = 0;
};

// Appends the fields of `text` to `fields` (which it never empties), as views
// of `text`. Only the text up to its first U+0000 is split. It is cut at
// every `separator`; each field is trimmed of white space at both ends, and
// then, if it begins with a quote, loses that quote and, if what remains ends
// with a quote, that one too. Nothing else is unquoted: inner and doubled
// quotes stay.
//
// An empty text gives no field. A separator at the very end gives an empty
// field after it, as spreadsheets mean it: "a<T>" gives a and an empty
// field, "<T>" two empty fields.
void splitFields(std::u16string_view text, char16_t separator, FieldList& fields);

}  // namespace qz
