// qzconv started by the shell as a child process, in a folder of the test's
// own: its exit status, standard output and standard error, and the files
// it leaves there.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace qz::test {

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// `text` as one word of a shell command line.
inline std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class QzconvFolder : public ::testing::Test {
protected:
    // The command line that starts qzconv with these arguments.
    static std::string command(const std::vector<std::string>& arguments)
    {
        std::string line = shellQuoted(QZCONV_PATH);
        for (const auto& argument : arguments)
            line += ' ' + shellQuoted(argument);
        return line;
    }

    // Runs qzconv in the folder; `tail` goes on its command line (a
    // redirection, a pipe onwards).
    ProgramRun run(const std::vector<std::string>& arguments, const std::string& tail = "")
    {
        return shell(command(arguments) + tail);
    }

    // Runs a command line with bash in the folder, its standard output and
    // error collected.
    ProgramRun shell(const std::string& commandLine)
    {
        const std::string out = (folder / ".stdout").string();
        const std::string err = (folder / ".stderr").string();
        const std::string script = "cd " + shellQuoted(folder.path().string()) + " && { " +
                                   commandLine + "; } >" + shellQuoted(out) + " 2>" + shellQuoted(err);
        int status = std::system(("bash -c " + shellQuoted(script)).c_str());
        EXPECT_TRUE(WIFEXITED(status)) << script;
        return {WEXITSTATUS(status), readBytes(out), readBytes(err)};
    }

    std::string file(const std::string& name) { return readBytes(folder / name); }
    void file(const std::string& name, const std::string& bytes) { writeBytes(folder / name, bytes); }
    bool exists(const std::string& name) { return std::filesystem::exists(folder / name); }

    TempDir folder;
};

}  // namespace qz::test
