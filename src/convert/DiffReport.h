// The wording of the comparison's report (convert/Diff.h lists every line):
// the alignment walk (Diff.cpp) says what it found, these functions make
// the lines. Texts are quoted with escapeControls (platform/Text.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/DestinationRecord.h"

namespace qz::report {

// The prefix of the lines of a tour's stops: "tour "NAME": ", or for the
// stops before the first tour noTourPrefix.
inline constexpr std::u16string_view noTourPrefix = u"before the first tour: ";
std::u16string tourPrefix(std::u16string_view tourName);

// "- tour "NAME" (N stops)", "+ tour ...", "PREFIXmoved from N to M",
// "~ tour "OLD": name "OLD" -> "NEW"".
std::u16string tourRemoved(std::u16string_view name, std::size_t stops);
std::u16string tourAdded(std::u16string_view name, std::size_t stops);
std::u16string tourMoved(std::u16string_view prefix, std::size_t from, std::size_t to);
std::u16string tourRenamed(std::u16string_view was, std::u16string_view is);

// "PREFIX- N "NAME"", "PREFIX+ N "NAME" (C1, C2)", and a move:
// "PREFIXstop N moved to M" or "PREFIX"NAME": record N moved to M".
std::u16string removed(std::u16string_view prefix, std::size_t place, std::u16string_view name);
std::u16string added(std::u16string_view prefix, std::size_t place, const DestinationRecord& record);
std::u16string moved(std::u16string_view prefix, bool stop, std::u16string_view name,
                     std::size_t from, std::size_t to);

// A changed record: its head "PREFIX~ N "NAME": ", then a line for each
// column: COLUMN "OLD" -> "NEW" (a text) or COLUMN OLD -> NEW (a
// coordinate), or what its shape became.
std::u16string changedHead(std::u16string_view prefix, std::size_t place, std::u16string_view name);
std::u16string shapeChanged(std::u16string_view head, bool nowOnlyName);
std::u16string textChanged(std::u16string_view head, std::u16string_view column,
                           std::u16string_view old, std::u16string_view now);
std::u16string coordinateChanged(std::u16string_view head, std::u16string_view column,
                                 std::u16string_view old, std::u16string_view now);

}  // namespace qz::report
