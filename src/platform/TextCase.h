// Case folding for comparing names: "Zuhause", "ZUHAUSE" and "zuhause" fold
// to the same text. Each character is replaced by its lower-case form as the
// host's Unicode tables have it (the C library's C.UTF-8 locale on POSIX,
// the invariant locale on Windows), whatever the user's locale says. It is
// for comparing only: the folded text is never shown or stored.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// The text with every character in lower case; characters without a
// lower-case form, and unpaired surrogates, stay as they are.
std::u16string foldCase(std::u16string_view text);

}  // namespace qz
