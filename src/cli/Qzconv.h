// qzconv: the conversions of the dialog on a PC's command line.
//
//   qzconv export [--numbers point|comma] [--encoding auto|latin1|utf-8] STORE_FILE TEXT_FILE
//   qzconv import --set addressbook|lastdestinations|tourbook [--numbers point|comma]
//                 [--force] [--allow-empty] TEXT_FILE STORE_FILE
//   qzconv check --set addressbook|lastdestinations|tourbook [--numbers point|comma] TEXT_FILE
//   qzconv --help
//   qzconv --version
//
// The commands and their synopses are the table in Qzconv.cpp. Every message
// that the dialog would show in a message box is printed on standard error
// as one line, in UTF-8 except for the bytes of file names that are not
// UTF-8, which are printed as they are; control characters are shown as
// \xHH. A TEXT_FILE of "-" is standard input or output. Unlike the dialog,
// the import refuses a text file that is a store file, a STORE_FILE that is
// not one (unless --force) and a text without records (unless
// --allow-empty). The exit status comes from what the command gives (its
// Outcome) or the failure it raised, and is 1 also when standard output
// (of check, --help, --version) cannot be written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::cli {

enum ExitStatus : int {
    exitSuccess = 0,   // the command was done; nothing was printed
    exitMessage = 1,   // it stopped at a problem or failure, which was printed
    exitUsage = 2,     // the command line was wrong; the usage was printed
};

// What qzconv says when it is started without arguments in a console of its
// own (a double click in Explorer), before it waits for a key: that it is a
// command-line program, and how to open a command prompt in
// `programFolder` (UTF-8), its own folder.
std::string doubleClickText(std::string_view programFolder);

// Runs the command line (the arguments after the program's name: the host's
// bytes on POSIX, UTF-8 on Windows) and gives the exit status.
int run(const std::vector<std::string>& arguments);

}  // namespace qz::cli
