// The qzconv executable: hands its arguments, as UTF-8, to qz::cli::run.
#include <string>
#include <vector>

#include "cli/Qzconv.h"

#ifdef _WIN32
#include "platform/Text.h"

// Windows passes the arguments as UTF-16 only to wmain.
int wmain(int argc, wchar_t** argv)
{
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
