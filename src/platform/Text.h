// Small text helpers: the program keeps its text in UTF-16; the host's
// paths, standard streams and Qt meet it here.
#pragma once

#include <string>
#include <string_view>

#include "platform/Charset.h"  // appendUtf16, appendUtf8

namespace qz {

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// UTF-8 to UTF-16. A malformed sequence becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);

// Host bytes (a POSIX path, a command-line argument) to UTF-16 without loss:
// every well-formed UTF-8 sequence becomes its character, and every other
// byte b (always 0x80 or above) becomes the unpaired surrogate U+DC00 + b,
// one of U+DC80 to U+DCFF.
std::u16string fromHostBytes(std::string_view bytes);
// The way back: UTF-16 to UTF-8, except that an unpaired U+DC80 to U+DCFF
// becomes its byte again, so toHostBytes(fromHostBytes(b)) == b for any
// bytes b. Other unpaired surrogates become U+FFFD.
std::string toHostBytes(std::u16string_view text);
// A decimal integer, without locale.
std::u16string decimal(long long value);

// Appends `text` to `out` with every control character (below U+0020,
// U+007F to U+009F, and a host name's bytes 80 to 9F, which fromHostBytes
// gives as U+DC80 to U+DC9F) written \xHH, so that no line end or escape
// sequence reaches a terminal. With `quoted`, a backslash and a quote are
// written \\ and \" as well: a quoted text then ends where its quote does.
void escapeControls(std::u16string& out, std::u16string_view text, bool quoted = false);

}  // namespace qz
