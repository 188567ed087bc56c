#include "cli/Qzconv.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "app/DataSet.h"
#include "app/DecimalStyle.h"
#include "convert/Export.h"
#include "convert/Import.h"
#include "platform/Message.h"
#include "platform/Text.h"

namespace qz::cli {

namespace {

// What the options and operands of a command line say.
struct Options {
    DecimalStyle style = decimalComma;  // as in the dialog
    std::optional<DataSet> dataSet;
    std::vector<std::u16string> paths;  // host paths, as given
};

struct Command {
    std::string_view name;
    std::string_view synopsis;  // after "qzconv "
    bool takesDataSet;          // --set is required (and allowed only then)
    void (*run)(const Options&);  // nullptr: not part of this build
};

void runExport(const Options& options)
{
    exportStoreFile(options.paths[0], options.paths[1], options.style);
}

void runImport(const Options& options)
{
    RecordList records;
    importToStoreFile(options.paths[0], options.paths[1], dataSetInfo(*options.dataSet).kind,
                      options.style, records);
}

constexpr Command commands[] = {
    {"export", "export [--numbers point|comma] STORE_FILE TEXT_FILE", false, runExport},
    {"import",
     "import --set addressbook|lastdestinations|tourbook [--numbers point|comma] TEXT_FILE "
     "STORE_FILE",
     true, runImport},
};

constexpr std::string_view helpText =
    "Copies a data set of the QZ7100 navigation device between its store file and a\n"
    "tab-separated text file, in either direction, as the device's converter does.\n"
    "\n"
    "Commands:\n"
    "  export   Reads the store file and writes the text file anew: one line per\n"
    "           record. A text file that exists already is only replaced once the\n"
    "           store file has been opened and its head read.\n"
    "  import   Reads the text file and writes the store file anew from its lines.\n"
    "           It reads UTF-8, UTF-16 with a byte-order mark, or else ISO 8859-1,\n"
    "           and coordinates with a point or a comma, whatever --numbers says.\n"
    "\n"
    "Options:\n"
    "  --numbers point|comma\n"
    "           The decimal separator of the coordinates in the text file: point\n"
    "           (\"0.0\") or comma (\"0,0\"). The default is comma.\n"
    "  --set addressbook|lastdestinations|tourbook\n"
    "           The data set that the store file holds (import only).\n"
    "  --help   Shows this text.\n"
    "\n"
    "The paths are used as given. Every problem is printed on standard error, one\n"
    "line each.\n"
    "\n"
    "Exit status: 0 when no problem was reported, 1 when one was, 2 when the command\n"
    "line was wrong.\n";

void print(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void printSynopsis(std::FILE* stream)
{
    std::string text = "Usage:\n";
    for (const Command& command : commands)
        text += "  qzconv " + std::string(command.synopsis) + "\n";
    text += "  qzconv --help\n";
    print(stream, text);
}

// A wrong command line: the reason, then the usage.
int usageError(std::string_view reason)
{
    print(stderr, "qzconv: " + std::string(reason) + "\n");
    printSynopsis(stderr);
    print(stderr, "Try 'qzconv --help' for more information.\n");
    return exitUsage;
}

int help()
{
    printSynopsis(stdout);
    print(stdout, "\n");
    print(stdout, helpText);
    return exitSuccess;
}

// Prints every message as one line on standard error and counts them, for
// as long as it lives.
class ErrorStreamPresenter final : public MessagePresenter {
public:
    ErrorStreamPresenter() : previous_(installMessagePresenter(this)) {}
    ~ErrorStreamPresenter() override { installMessagePresenter(previous_); }
    ErrorStreamPresenter(const ErrorStreamPresenter&) = delete;
    ErrorStreamPresenter& operator=(const ErrorStreamPresenter&) = delete;

    void present(std::u16string_view text, unsigned) override
    {
        ++shown;
        std::string line = toUtf8(text);
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';  // a path may hold a line end; the message stays one line
        line += '\n';
        print(stderr, line);
    }

    int shown = 0;

private:
    MessagePresenter* previous_;
};

const Command* findCommand(std::string_view name)
{
    for (const Command& command : commands)
        if (command.name == name)
            return &command;
    return nullptr;
}

std::optional<DecimalStyle> styleNamed(std::string_view name)
{
    if (name == "point")
        return decimalPoint;
    if (name == "comma")
        return decimalComma;
    return std::nullopt;
}

std::optional<DataSet> dataSetNamed(std::string_view name)
{
    if (name == "addressbook")
        return DataSet::AddressBook;
    if (name == "lastdestinations")
        return DataSet::LastDestinations;
    if (name == "tourbook")
        return DataSet::TourBook;
    return std::nullopt;
}

bool isUtf8(const std::string& text)
{
    return toUtf8(fromUtf8(text)) == text;
}

}  // namespace

int run(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return usageError("no command given");
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")
        return help();
    const Command* command = findCommand(arguments[0]);
    if (!command)
        return usageError("unknown command '" + arguments[0] + "'");

    Options options;
    bool onlyPaths = false;
    std::span<const std::string> rest(arguments.begin() + 1, arguments.end());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string_view argument = rest[i];
        if (onlyPaths || argument.size() < 2 || argument[0] != '-') {
            if (!isUtf8(rest[i]))
                return usageError("the path '" + rest[i] + "' is not valid UTF-8");
            options.paths.push_back(fromUtf8(argument));
            continue;
        }
        if (argument == "--") {
            onlyPaths = true;
            continue;
        }
        if (argument == "--help" || argument == "-h")
            return help();

        // --name VALUE or --name=VALUE
        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (name != "--numbers" && name != "--set")
            return usageError("unknown option '" + std::string(name) + "'");
        if (!value) {
            if (i + 1 == rest.size())
                return usageError("option '" + std::string(name) + "' needs a value");
            value = rest[++i];
        }
        if (name == "--numbers") {
            auto style = styleNamed(*value);
            if (!style)
                return usageError("--numbers takes point or comma, not '" + std::string(*value) + "'");
            options.style = *style;
        } else {
            if (!command->takesDataSet)
                return usageError("--set is not an option of " + std::string(command->name));
            auto dataSet = dataSetNamed(*value);
            if (!dataSet)
                return usageError("--set takes addressbook, lastdestinations or tourbook, not '" +
                                  std::string(*value) + "'");
            options.dataSet = dataSet;
        }
    }
    if (command->takesDataSet && !options.dataSet)
        return usageError(std::string(command->name) + " needs --set");
    if (options.paths.size() != 2)
        return usageError(std::string(command->name) + " takes two files, not " +
                          std::to_string(options.paths.size()));
    if (!command->run)
        return usageError(std::string(command->name) + " is not available in this build yet");

    ErrorStreamPresenter presenter;
    try {
        command->run(options);
    } catch (...) {
        // The command's files are closed by now; what stays is to tell why
        // it ended.
        reportFailure();
    }
    return presenter.shown > 0 ? exitMessage : exitSuccess;
}

}  // namespace qz::cli
