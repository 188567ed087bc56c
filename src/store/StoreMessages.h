// The texts that the store reader's and the store writer's problems are
// shown with; the export and the import put them into their Outcomes.
#pragma once

#include <string>
#include <string_view>

namespace qz::messages {

// A store file (or the text file of an export) that cannot be opened for
// writing, and a failure while the new store file is written.
inline constexpr std::u16string_view cantOpenFile = u"Can't open File";
inline constexpr std::u16string_view errorWritingFile = u"Error Writing File";
// Store data that is not what the store format says.
inline constexpr std::u16string_view unexpectedFormat = u"Unerwartetes DatenFormat";
inline constexpr std::u16string_view unexpectedType = u"Unerwarteter DatenTyp";

// "Unerwarteter DatenTyp TAG,QUALIFIER": a record's component group that the
// store format does not know.
std::u16string unexpectedComponent(long long tag, long long qualifier);

}  // namespace qz::messages
