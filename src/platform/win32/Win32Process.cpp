// Process.h on Windows: GetModuleFileNameW and ShellExecuteExW.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/Process.h"

namespace qz {

std::u16string executablePath()
{
    // MAX_PATH is enough on the device; a longer folder on a PC must not cut
    // the file name off, so the buffer grows until the path fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool startProcess(std::u16string_view path)
{
    // The path as it stands: a device path is rooted on the current drive.
    std::u16string file(path);
    SHELLEXECUTEINFOW request;
    ::ZeroMemory(&request, sizeof request);
    request.cbSize = sizeof request;
    // A desktop shell reports a missing file in a box of its own; the
    // device's shell does not, and a failed start must stay unreported.
    request.fMask = SEE_MASK_FLAG_NO_UI;
    request.nShow = SW_SHOWNORMAL;
    request.lpFile = reinterpret_cast<const wchar_t*>(file.c_str());
    return ::ShellExecuteExW(&request) != FALSE;
}

std::vector<std::u16string> programArguments(int, char**)
{
    std::vector<std::u16string> arguments;
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(reinterpret_cast<const char16_t*>(words[i]));
    ::LocalFree(words);
    return arguments;
}

}  // namespace qz
