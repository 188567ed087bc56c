// Small text helpers: the program keeps its text in UTF-16; the host's
// paths, standard streams and Qt meet it here.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// UTF-8 to UTF-16. A malformed sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);
// A decimal integer, without locale.
std::u16string decimal(long long value);

}  // namespace qz
