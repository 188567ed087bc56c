// The qzconv executable: hands its arguments to qz::cli::run, as they are
// on POSIX and as UTF-8 on Windows.
#include <string>
#include <vector>

#include "cli/Qzconv.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/Text.h"

// Windows passes the arguments as UTF-16 only to wmain.
int wmain(int argc, wchar_t** argv)
{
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
