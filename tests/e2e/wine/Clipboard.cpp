// Puts a file's text (UTF-8) on the Windows clipboard, as a spreadsheet's
// Ctrl+C does, and ends; the system keeps the text. clipboard.exe FILE
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                            nullptr, 0);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (static_cast<SIZE_T>(units) + 1) * sizeof(wchar_t));
    if (memory == nullptr)
        return 1;
    auto* text = static_cast<wchar_t*>(::GlobalLock(memory));
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text, units);
    text[units] = L'\0';
    ::GlobalUnlock(memory);
    if (!::OpenClipboard(nullptr))
        return 1;
    ::EmptyClipboard();
    const bool set = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    ::CloseClipboard();
    std::puts(set ? "ready" : "failed");
    return set ? 0 : 1;
}
