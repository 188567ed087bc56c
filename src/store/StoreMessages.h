// The texts that the store reader's and the store writer's problems are
// shown with; the export and the import put them into their Outcomes.
#pragma once

#include <string>
#include <string_view>

#include "platform/Message.h"

namespace qz::messages {

// "Can't open File" and "Error Writing File" are platform/Message.h's.
// Store data that is not what the store format says.
inline constexpr std::u16string_view unexpectedFormat = u"Unerwartetes DatenFormat";
inline constexpr std::u16string_view unexpectedType = u"Unerwarteter DatenTyp";

// "Unerwarteter DatenTyp TAG,QUALIFIER": a record's component group that the
// store format does not know.
std::u16string unexpectedComponent(long long tag, long long qualifier);

}  // namespace qz::messages
