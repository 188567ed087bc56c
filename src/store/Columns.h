// The columns of a record, in the order of a destination line of the text
// file: the one table of the record's fields that the line writer, the line
// parser, the GPX writer and reader and the diff go by. A column's name is
// what the diff report and the GPX extension call it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "store/DestinationRecord.h"

namespace qz {

struct RecordColumn {
    std::string_view name;
    int field;  // a DestinationRecord::TextField, or a coordinate (below)
};

inline constexpr int coordinate1Field = -1;
inline constexpr int coordinate2Field = -2;

inline constexpr RecordColumn recordColumns[] = {
    {"name", DestinationRecord::name},
    {"component1", DestinationRecord::component1},
    {"component2", DestinationRecord::component2},
    {"component3", DestinationRecord::component3},
    {"component5", DestinationRecord::component5},
    {"component4", DestinationRecord::component4},
    {"coordinate1", coordinate1Field},
    {"coordinate2", coordinate2Field},
    {"text0", DestinationRecord::text0},
    {"text1", DestinationRecord::text1},
};
inline constexpr std::size_t recordColumnCount = std::size(recordColumns);

// The column of a field (a text field or a coordinate).
constexpr std::size_t columnOf(int field)
{
    for (std::size_t i = 0; i < recordColumnCount; ++i)
        if (recordColumns[i].field == field)
            return i;
    return recordColumnCount;
}

// The text fields of the columns [first, last), in column order.
template <std::size_t first, std::size_t last>
constexpr std::array<DestinationRecord::TextField, last - first> textFieldsOfColumns()
{
    std::array<DestinationRecord::TextField, last - first> fields{};
    for (std::size_t i = first; i < last; ++i)
        fields[i - first] = static_cast<DestinationRecord::TextField>(recordColumns[i].field);
    return fields;
}

// The texts besides the name (every column but the name and the
// coordinates), in column order, or with `byName` in the order of their
// names (component1 to component5, text0, text1).
constexpr std::array<RecordColumn, DestinationRecord::textFieldCount - 1> otherTexts(bool byName)
{
    std::array<RecordColumn, DestinationRecord::textFieldCount - 1> texts{};
    std::size_t n = 0;
    for (const RecordColumn& column : recordColumns)
        if (column.field > 0)
            texts[n++] = column;
    if (byName)
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = i; j > 0 && texts[j].name < texts[j - 1].name; --j) {
                RecordColumn swap = texts[j];
                texts[j] = texts[j - 1];
                texts[j - 1] = swap;
            }
    return texts;
}

}  // namespace qz
