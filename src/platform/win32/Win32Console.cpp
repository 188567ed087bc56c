// Console.h on Windows: WriteConsoleW to a console, WriteFile with CR LF
// line ends to anything else. Both write to the stream's handle directly,
// after the C runtime's buffer, so that its text mode (which would add a CR
// of its own) never sees these texts.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <string>

#include "platform/Console.h"
#include "platform/Text.h"

namespace qz {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

bool writeConsole(HANDLE console, std::string_view text)
{
    // The round trip of toHostBytes: a file name's stray bytes come back as
    // the characters the name had.
    const std::u16string wide = fromHostBytes(text);
    const auto* next = reinterpret_cast<const wchar_t*>(wide.data());
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        auto piece = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
        if (!::WriteConsoleW(console, next, piece, &written, nullptr) || written == 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

bool writeFile(HANDLE file, std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            bytes += '\r';
        bytes += text[i];
    }
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        auto piece = static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20));
        if (!::WriteFile(file, next, piece, &written, nullptr) || written == 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

}  // namespace

bool printText(std::FILE* stream, std::string_view text)
{
    std::fflush(stream);
    auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return false;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode))
        return writeConsole(handle, text);
    return writeFile(handle, text);
}

}  // namespace qz
