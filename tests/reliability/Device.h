// Helpers of the reliability tests: a device folder to run the dialog's
// commands in, realistic data sets, and programs run as child processes
// with their time and memory measured.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "convert/DataSet.h"
#include "exchange/DecimalStyle.h"
#include "support/TestSupport.h"

// Set in a build with AddressSanitizer, whose programs are slower and larger.
#if defined(__SANITIZE_ADDRESS__)
#define QZ_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_WITH_ASAN 1
#endif
#endif

namespace qz::test {

// A fresh folder that is the current directory, and so the device's root
// for the device paths, with the flash folder and the memory card's folder.
class DeviceRoot {
public:
    DeviceRoot();
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path flash() const { return dir_ / "ResidentFlash" / "Navigation"; }
    std::filesystem::path card() const { return dir_ / "sdmmc disk"; }
    // The host paths of a data set's two files.
    std::filesystem::path storeFile(DataSet dataSet) const;
    std::filesystem::path textFile(DataSet dataSet) const;

private:
    TempDir dir_{true};
};

// A text file as the export writes it: `count` destinations with German
// names (bytes above 7F among them), some components empty, coordinates
// under `style`; for the tour book, tours of 1 to 8 stops. The same `seed`
// gives the same bytes.
std::string realisticText(DataSet dataSet, std::size_t count, DecimalStyle style,
                          unsigned seed = 1);

// The file descriptors this process holds open.
int openDescriptors();

// True when nobody holds the file open: it opens for exclusive use.
bool isFree(const std::filesystem::path& path);

// A program run as a child process in the current directory.
struct ProgramRun {
    bool exited = false;     // ended by itself; `status` is its exit status
    int status = -1;
    bool timedOut = false;   // killed after the time limit
    std::string err;         // standard error
    long peakKilobytes = 0;  // peak resident memory
    double seconds = 0;
};
ProgramRun runProgram(const std::vector<std::string>& arguments, double timeLimitSeconds);
// Starts the program (arguments[0], a path) in the background with nothing
// on standard input and output and its standard error into `err`; gives the
// child's process id, or -1 when no process could be made.
pid_t startProgram(const std::vector<std::string>& arguments, std::FILE* err);

// The qzconv of this build.
std::string qzconvPath();

// The words that run a copy of qzconv placed in `folder` (made readable and
// enterable by everybody), for a test that runs it as another user: the
// build tree may sit where only its owner may enter. Under an emulator, the
// emulator's words come first.
std::vector<std::string> qzconvCopiedTo(const std::filesystem::path& folder);

}  // namespace qz::test
