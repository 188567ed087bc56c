// The running program's own executable, and starting another program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The full path of the running executable; empty when the system does not
// tell it.
std::u16string executablePath();

// Starts the program at `path` as a new process with a normal window and
// does not wait for it; the new process outlives this one. A device path
// (beginning with a backslash) is mapped as File maps it. False when the
// program could not be started.
bool startProcess(std::u16string_view path);

// The arguments the program was started with, after its own name: main's
// argv[1..argc) as host bytes (fromHostBytes) on POSIX, the command line's
// own words on Windows (where argc and argv are not looked at).
std::vector<std::u16string> programArguments(int argc, char** argv);

}  // namespace qz
