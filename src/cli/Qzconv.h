// qzconv: the conversions of the dialog on a PC's command line.
//
//   qzconv export [--numbers point|comma] [--encoding auto|latin1|utf-8]
//                 [--format text|gpx] [--order lat-lon|lon-lat] [--allow-empty] STORE_FILE FILE
//   qzconv import --set addressbook|lastdestinations|tourbook [--numbers point|comma]
//                 [--format text|gpx] [--order lat-lon|lon-lat] [--diff] [--force]
//                 [--allow-empty] FILE STORE_FILE
//   qzconv check --set addressbook|lastdestinations|tourbook [--format text|gpx]
//                [--order lat-lon|lon-lat] [--allow-empty] FILE
//   qzconv diff [--format text|gpx] [--order lat-lon|lon-lat] [--quiet] [--allow-empty]
//               STORE_FILE FILE
//   qzconv --help
//   qzconv --version
//
// The commands and the options are the two tables in Qzconv.cpp; each
// command is one loop from a record source to a record sink
// (convert/Conversion.h), the FILE's format told by the format table
// (convert/Formats.h). Every message that the dialog would show in a message
// box is printed on standard error as one line, in UTF-8 except for the
// bytes of file names that are not UTF-8, which are printed as they are;
// control characters are shown as \xHH. A FILE of "-" is standard input or
// output. Unlike the dialog, qzconv refuses an input that is a store file,
// a STORE_FILE that is not one (unless --force), an input without records
// and the export of a store without records over a file that holds some
// (unless --allow-empty), for every format alike. The exit status comes from
// what the command gives (its Outcome: a fault of the command line is 2) or
// the failure it raised, and is 1 also when standard output (of check,
// --help, --version) cannot be written; diff's is 0, 1 or 2 as diff(1) has it.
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
