// Process.h on POSIX: /proc/self/exe and posix_spawn.
#include "platform/Process.h"

#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/posix/PosixFileSystem.h"

// posix_spawn takes this environment, so the child inherits this process's variables.
extern char** environ;

namespace qz {

std::u16string executablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink returns a length and writes no terminating zero. A result that fills the buffer
        // may be cut short, so the buffer doubles and the call is retried.
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return fromUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

bool startProcess(std::u16string_view path)
{
    // posix_spawn does no PATH search, and the program path is also argv[0]. Success means only
    // that the child started; it is not waited for.
    std::string program = posix::hostPath(path);
    char* argv[] = {program.data(), nullptr};

    // A session of its own, so that it is not ended with our terminal.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return false;
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    int error = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    return error == 0;
}

std::vector<std::u16string> programArguments(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    // argv[0] is skipped, and the list ends early at a null entry.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i)
        arguments.push_back(fromHostBytes(argv[i]));
    return arguments;
}

}  // namespace qz
