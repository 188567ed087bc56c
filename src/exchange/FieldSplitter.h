// Cutting one line of a text file into its fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The white space that is trimmed off both ends of a field (and that a
// coordinate may begin with): U+0009 to U+000D and the blank U+0020. The
// next-line character U+0085 and the no-break space U+00A0 are not white
// space here: they are ordinary characters of a value and are kept.
constexpr bool isFieldSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The fields of one line, in order. The fields share one buffer, so that
// reusing a list for line after line allocates nothing once it has grown;
// splitFields copies the line into it once and marks where each field lies.
class FieldList {
public:
    void clear()
    {
        text_.clear();
        bounds_.clear();
    }
    void append(std::u16string_view field)
    {
        std::size_t begin = text_.size();
        text_.append(field);
        bounds_.push_back({begin, text_.size()});
    }
    std::size_t size() const { return bounds_.size(); }
    bool empty() const { return bounds_.empty(); }
    std::u16string_view operator[](std::size_t position) const
    {
        const Bounds& field = bounds_[position];
        return std::u16string_view(text_).substr(field.begin, field.end - field.begin);
    }

private:
    friend void splitFields(std::u16string_view, char16_t, FieldList&);

    struct Bounds {
        std::size_t begin;
        std::size_t end;
    };
    std::u16string text_;
    std::vector<Bounds> bounds_;
};

// Appends the fields of `text` to `fields` (which it never empties). Only the
// text up to its first U+0000 is split. It is cut at every `separator`; each
// field is trimmed of white space at both ends, and then, if it begins with a
// quote, loses that quote and, if what remains ends with a quote, that one
// too. Nothing else is unquoted: inner and doubled quotes stay.
//
// An empty text gives no field. A separator at the very end gives an empty
// field after it, as spreadsheets mean it: "a<T>" gives a and an empty
// field, "<T>" two empty fields.
void splitFields(std::u16string_view text, char16_t separator, FieldList& fields);

}  // namespace qz
