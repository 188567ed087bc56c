/*
 * Provides the host side of the reliability tests: a temporary device root whose backslash device
 * paths map onto host folders, deterministic tab-separated records for a data set, a count of this
 * process's open descriptors, and child programs run with a time limit. runProgram forks through
 * startProgram, polls the child until it ends, and reports its exit, wall time, peak resident
 * memory and captured standard error. qzconvCopiedTo places a world-runnable copy of the binary in
 * a folder and returns the command words that run it.
 */
#include "reliability/Device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/File.h"

namespace qz::test {

DeviceRoot::DeviceRoot()
{
    // Both folders exist from the start, so store and text files under them can be written without
    // creating parents.
    std::filesystem::create_directories(flash());
    std::filesystem::create_directories(card());
}

namespace {

// "\ResidentFlash\Navigation\Favorites.dat" -> <root>/ResidentFlash/Navigation/Favorites.dat
std::filesystem::path hostPathOf(const std::filesystem::path& root, std::u16string_view devicePath)
{
    std::filesystem::path path = root;
    std::u16string part;
    // substr(1) drops the leading backslash, and each later backslash closes one component:
    // "\A\B.dat" under root r gives r/A/B.dat.
    for (char16_t c : devicePath.substr(1)) {
        if (c == u'\\') {
            path /= part;
            part.clear();
        } else {
            part += c;
        }
    }
    return path / part;
}

}  // namespace

std::filesystem::path DeviceRoot::storeFile(DataSet dataSet) const
{
    return hostPathOf(path(), dataSetInfo(dataSet).storePath);
}

std::filesystem::path DeviceRoot::textFile(DataSet dataSet) const
{
    return hostPathOf(path(), dataSetInfo(dataSet).exchangePath);
}

std::string realisticText(DataSet dataSet, std::size_t count, DecimalStyle style, unsigned seed)
{
    static const char* const places[] = {"M\xFCnchen", "K\xF6ln", "Stra\337burg", "Garmisch",
                                         "Hamburg", "Z\xFCrich", "Innsbruck", "N\xFCrnberg"};
    static const char* const streets[] = {"Hauptstra\337e", "Bahnhofstr.", "Am M\xFChlbach",
                                          "Seeweg", "Marktplatz", "Goethestra\337e"};
    static const char* const notes[] = {"", "", "Mittagessen", "089 123456", "Tor 3, \"hinten\""};
    std::mt19937 random(seed);
    // Each pick consumes one draw, so the fixed order of draws below makes the output depend only
    // on the seed.
    auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    auto coordinate = [&](double low, double high) {
        // The value lies in [low, high) in millionth steps: low 45, high 55 and draw 500000 give
        // "50.000000", or "50,000000" for any style other than point.
        double value = low + (high - low) * (random() % 1000000) / 1000000.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", value);
        std::string result = text;
        if (style != DecimalStyle::point)
            for (char& c : result)
                if (c == '.')
                    c = ',';
        return result;
    };
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };

    std::string file;
    std::size_t stopsLeft = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // For the tour book, a header line opens a tour, and the 1 to 8 drawn stops include the
        // current record: a draw of 3 covers this record and the next two, then a new header
        // follows. Other data sets never leave stopsLeft at zero.
        if (dataSet == DataSet::TourBook && stopsLeft == 0) {
            file += quoted("Tour " + std::to_string(i) + " " + pick(places)) + "\r\n";
            stopsLeft = 1 + random() % 8;
        }
        if (stopsLeft > 0)
            --stopsLeft;
        std::string town = pick(places);
        std::string line = quoted("Ziel " + std::to_string(i) + " " + town);
        auto field = [&line](const std::string& text) {
            line += '\t';
            line += text;
        };
        field(quoted(pick(streets) + " " + std::to_string(1 + random() % 120)));
        // When the draw is divisible by 4, the postal code is empty; otherwise it runs from 10000
        // to 99998.
        field(quoted(random() % 4 ? std::to_string(10000 + random() % 89999) : ""));
        field(quoted(town));
        field(quoted(random() % 3 ? "" : "Bayern"));  // component5
        field(quoted(random() % 5 ? "" : "Ortsteil " + std::to_string(random() % 9)));
        field(coordinate(45.0, 55.0));
        field(coordinate(5.0, 15.0));
        field(quoted(pick(notes)));
        field(quoted(pick(notes)));
        file += line + "\r\n";
    }
    return file;
}

int openDescriptors()
{
    int count = 0;
    // The directory iterator's own descriptor is among the entries; it is present on every call,
    // so counts taken at different times still compare.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

bool isFree(const std::filesystem::path& path)
{
    File file;
    return file.open(path.u16string(), modeRead);
}

pid_t startProgram(const std::vector<std::string>& arguments, std::FILE* err)
{
    pid_t child = fork();
    if (child == 0) {
        // Only the child runs this: standard error goes to err's descriptor, and standard input
        // and output go to /dev/null.
        dup2(fileno(err), 2);
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // execv does no PATH search, so arguments[0] must be a path; if it fails, _exit(127) ends
        // the child without running the parent's exit handlers.
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

ProgramRun runProgram(const std::vector<std::string>& arguments, double timeLimitSeconds)
{
    // The child inherits this file across fork; the parent reads it back only after the child has
    // been reaped.
    std::FILE* err = std::tmpfile();
    if (!err)
        throw std::runtime_error("no temporary file");
    auto start = std::chrono::steady_clock::now();
    pid_t child = startProgram(arguments, err);
    if (child < 0)
        throw std::runtime_error("fork failed");
    ProgramRun run;
    int status = 0;
    rusage usage{};
    for (;;) {
        // Polls every 5 ms. Once the limit passes, the child is killed a single time, and polling
        // continues so that it is reaped and its rusage is filled.
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() > timeLimitSeconds && !run.timedOut) {
            run.timedOut = true;
            kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exited = WIFEXITED(status);
    // A child ended by a signal, including the kill above, gets exited false and status -1.
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    std::rewind(err);
    char buffer[4096];
    std::size_t n;
    // The size check runs before each append, so err can exceed 65536 bytes by up to 4095.
    while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0 && run.err.size() < 65536)
        run.err.append(buffer, n);
    std::fclose(err);
    return run;
}

std::string qzconvPath()
{
    return QZCONV_PATH;
}

std::vector<std::string> qzconvCopiedTo(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    // The folder and the copy get owner rwx plus read and execute for group and others, so another
    // user can enter and run it.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const fs::path copy = folder / "qzconv";
    fs::copy_file(QZCONV_BINARY, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> words;
#ifdef QZCONV_EMULATOR
    // The emulator's words, separated by '|'.
    std::string emulator = QZCONV_EMULATOR;
    // Splits on '|' and skips empty words: "a||b" gives {"a", "b"}. The loop ends once start
    // passes the last '|' or the end.
    for (std::size_t start = 0; start <= emulator.size();) {
        std::size_t end = emulator.find('|', start);
        if (end == std::string::npos)
            end = emulator.size();
        if (end > start)
            words.push_back(emulator.substr(start, end - start));
        start = end + 1;
    }
#endif
    words.push_back(copy.string());
    return words;
}

}  // namespace qz::test
