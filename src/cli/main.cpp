// The qzconv executable: hands its arguments to qz::cli::run, as they are
// on POSIX and as UTF-8 on Windows.
#include <string>
#include <vector>

#include "cli/Qzconv.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/Console.h"
#include "platform/Text.h"

namespace {

// Started from Explorer (a double click), the program has a console of its
// own that closes as soon as it ends: it says what it is and waits for a key
// instead of flashing the usage past.
bool startedByDoubleClick(int argc)
{
    DWORD processes[2] = {};
    DWORD mode = 0;
    return argc <= 1 && ::GetConsoleProcessList(processes, 2) == 1 &&
           ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

int explainAndWait()
{
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    std::u16string folder(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(
                                                           path.rfind(L'\\') == std::wstring::npos
                                                               ? 0
                                                               : path.rfind(L'\\')));
    qz::printText(stdout, qz::cli::doubleClickText(qz::toUtf8(folder)));
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) && read == 1)
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
    return qz::cli::exitUsage;
}

}  // namespace

// Windows passes the arguments as UTF-16 only to wmain.
int wmain(int argc, wchar_t** argv)
{
    if (startedByDoubleClick(argc))
        return explainAndWait();
    // The text file "-" is standard input or output, byte for byte.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::u16string argument;
        for (const wchar_t* c = argv[i]; *c; ++c)
            argument += static_cast<char16_t>(*c);
        arguments.push_back(qz::toUtf8(argument));
    }
    return qz::cli::run(arguments);
}
#else
int main(int argc, char** argv)
{
    return qz::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
