// The program's own texts on standard output and standard error: the help,
// the version, summaries and messages. Data (an export to standard output)
// does not come this way: it goes out byte for byte.
#pragma once

#include <cstdio>
#include <string_view>

namespace qz {

// Writes `text`, lines ended by LF, to `stream` (stdout or stderr) at once.
// The text is UTF-8, except that the bytes of a file name that is not UTF-8
// stand as they are (toHostBytes). On POSIX the bytes go out unchanged. On
// Windows a console gets the text as wide characters, so that every
// character shows as it is whatever the console's code page; a file or a
// pipe gets the bytes with CR LF line ends. False when the text did not
// arrive whole (a full disk, a closed stream); errno then tells why on POSIX.
bool printText(std::FILE* stream, std::string_view text);

}  // namespace qz
