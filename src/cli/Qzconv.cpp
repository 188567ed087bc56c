#include "cli/Qzconv.h"
#include "cli/GpxCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "cli/DiffCommand.h"
#include "convert/DataSet.h"
#include "convert/Export.h"
#include "convert/Import.h"
#include "exchange/DecimalStyle.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/FileFailure.h"
#include "platform/Message.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "store/StoreStream.h"

#ifndef QZ_VERSION
#define QZ_VERSION "unknown"
#endif
#ifndef QZ_MANUAL
#define QZ_MANUAL "qzconv(1)"
#endif

namespace qz::cli {

namespace {

// What the options and operands of a command line say.
struct Options {
    DecimalStyle style = DecimalStyle::comma;  // as in the dialog
    std::optional<DataSet> dataSet;
    ExportEncoding encoding = ExportEncoding::automatic;  // as in the dialog
    bool force = false;       // import: replace a file that is not a store file
    bool allowEmpty = false;  // import: a text without records empties the store file
    std::vector<std::u16string> paths;  // host paths, as given
    bool quiet = false;                 // diff: only the summary
    bool diff = false;                  // import: the changes first
    std::optional<ExchangeFormat> format;  // GPX: see GpxCommands.h
    std::optional<CoordinateOrder> order;
};

// The options that take no value, and the one command that takes each.
struct Flag {
    std::string_view name;
    std::string_view command;
    bool Options::*member;
};
constexpr Flag flags[] = {
    {"--force", "import", &Options::force},
    {"--allow-empty", "import", &Options::allowEmpty},
};

// The operand "-": the text file is standard input (import) or standard
// output (export). A file of that name is "./-".
constexpr std::u16string_view standardStream = u"-";

struct Command {
    std::string_view name;
    std::string_view synopsis;  // after "qzconv "
    bool takesDataSet;          // --set is required (and allowed only then)
    bool takesEncoding;         // --encoding is allowed
    std::size_t operands;       // how many files it takes
    int storeOperand;           // the store file's index among them; -1: none
    Outcome (*run)(const Options&);
    // In place of run, for a command with exit statuses of its own.
    int (*runWithStatus)(const Options&) = nullptr;
};

// Raises the failure of a standard stream as the file layer raises its own.
[[noreturn]] void raiseStreamFailure(int error, std::u16string_view name)
{
    FileFailure failure;
    failure.cause = error == ENOSPC ? causeDiskFull : error == EIO ? causeHardIO : causeGeneric;
    failure.systemError = error;
    failure.fileName = name;
    throw FileError(failure);
}

std::optional<std::string>& standardInputCache();

// Standard input, read in the binary mode that main() sets; its bytes from
// standardInputCache() when they were read whole already.
class StandardInput final : public ByteSource {
public:
    std::uint32_t read(void* buffer, std::uint32_t count) override
    {
        if (const std::optional<std::string>& cached = standardInputCache()) {
            const std::size_t got = std::min<std::size_t>(count, cached->size() - offset_);
            std::copy_n(cached->data() + offset_, got, static_cast<char*>(buffer));
            offset_ += got;
            return static_cast<std::uint32_t>(got);
        }
        std::size_t got = std::fread(buffer, 1, count, stdin);
        if (got < count && std::ferror(stdin))
            raiseStreamFailure(errno, u"standard input");
        return static_cast<std::uint32_t>(got);
    }

private:
    std::size_t offset_ = 0;
};

// Standard output: every piece is passed on at once, so that a failure
// (a full disk behind a redirection, a closed pipe) is seen where it happens.
class StandardOutput final : public ByteSink {
public:
    void write(const void* buffer, std::uint32_t count) override
    {
        if (std::fwrite(buffer, 1, count, stdout) != count || std::fflush(stdout) != 0)
            raiseStreamFailure(errno, u"standard output");
    }
};

// Writes the text on the stream at once; false when it did not arrive.
bool print(std::FILE* stream, std::string_view text)
{
    return printText(stream, text);
}

// Prints on standard output; raises its failure (a full disk, a closed
// stream) as the file layer raises its own.
void printOut(std::string_view text)
{
    if (!print(stdout, text))
        raiseStreamFailure(errno, u"standard output");
}

// A text of a message as the terminal gets it: in UTF-8, except for the
// bytes of file names that are not UTF-8, which stay as they are; a control
// character (below U+0020, U+007F to U+009F, or such a byte of a name) is
// shown as \xHH, so that neither a line end nor an escape sequence in a
// text or a name reaches the terminal.
std::string shown(std::u16string_view text)
{
    std::u16string safe;
    safe.reserve(text.size());
    for (char16_t c : text) {
        // U+DC80 to U+DCFF stand for the bytes 80 to FF of a name (platform/Text.h).
        const char16_t code = c >= 0xDC80 && c <= 0xDCFF ? static_cast<char16_t>(c - 0xDC00) : c;
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            constexpr char16_t hex[] = u"0123456789ABCDEF";
            safe += u"\\x";
            safe += hex[code >> 4];
            safe += hex[code & 0xF];
        } else {
            safe += c;
        }
    }
    return toHostBytes(safe);
}

// What the import refuses from the command line, where a mistyped or
// swapped file name is easily given: the dialog's paths are fixed.
ImportRefusals refusalsFor(const Options& options, std::u16string_view textName)
{
    ImportRefusals refusals;
    refusals.storeAsText = std::u16string(textName) + u" is a store file, not a text file; nothing was written.";
    if (!options.force)
        refusals.notAStore = options.paths.back() +
                             u" is not a store file; nothing was written (--force replaces it).";
    if (!options.allowEmpty)
        refusals.noRecords = std::u16string(textName) +
                             u" holds no records; the store file was left as it was (--allow-empty empties it).";
    return refusals;
}

// True when the file at `path` exists and begins with the store head: a
// store file given where a text file belongs.
bool isAStoreFile(std::u16string_view path)
{
    // Only a file on a disk is looked at: opening a pipe or a FIFO to read
    // would wait for its writer, or take bytes meant for somebody else.
#ifdef _WIN32
    const std::filesystem::path host(
        std::wstring(reinterpret_cast<const wchar_t*>(path.data()), path.size()));
#else
    const std::filesystem::path host(toHostBytes(path));
#endif
    std::error_code error;
    if (!std::filesystem::is_regular_file(host, error))
        return false;
    File file;
    if (!file.open(path, modeRead))
        return false;  // missing, or not readable: the export tells what it meets
    char head[storeVersionBytes.size()];
    std::uint32_t got = 0;
    try {
        got = file.read(head, sizeof head);
    } catch (const FileError&) {
        // Whatever cannot be read is no store file to protect.
    }
    file.abort();
    return beginsWithStoreHead(std::string_view(head, got));
}

Outcome runExport(const Options& options)
{
    if (options.paths[1] == standardStream) {
        StandardOutput sink;
        return exportStoreToSink(options.paths[0], sink, options.style, options.encoding);
    }
    // Store file and text file swapped, or two store files: the text would
    // take the place of a store file.
    if (isAStoreFile(options.paths[1]))
        return Outcome::stopped(options.paths[1] +
                                u" is a store file, not a text file; nothing was written.");
    return exportStoreFile(options.paths[0], options.paths[1], options.style, options.encoding);
}

// All of standard input, read once and kept: what GPX is told from, and
// what diff compares. The text import reads it through StandardInput,
// which gives these bytes when they were read already.
std::optional<std::string>& standardInputCache()
{
    static std::optional<std::string> bytes;
    return bytes;
}

const std::string& standardInputBytes()
{
    std::optional<std::string>& bytes = standardInputCache();
    if (!bytes) {
        std::string all;
        std::vector<char> chunk(BufferedReader::defaultCapacity);
        for (;;) {
            std::size_t got = std::fread(chunk.data(), 1, chunk.size(), stdin);
            if (got < chunk.size() && std::ferror(stdin))
                raiseStreamFailure(errno, u"standard input");
            if (got == 0)
                break;
            all.append(chunk.data(), got);
        }
        bytes = std::move(all);
    }
    return *bytes;
}

Outcome runImport(const Options& options)
{
    StoreKind kind = dataSetInfo(*options.dataSet).kind;
    const bool standardInput = options.paths[0] == standardStream;
    const ImportRefusals refusals =
        refusalsFor(options, standardInput ? u"standard input" : options.paths[0]);
    if (options.diff) {
        if (!standardInput)
            return importWithDiff(options.paths[0], nullptr, options.paths[1], kind, refusals);
        const std::string& bytes = standardInputBytes();
        return importWithDiff(options.paths[0], &bytes, options.paths[1], kind, refusals);
    }
    if (standardInput) {
        StandardInput input;
        return importSourceToStoreFile(input, options.paths[1], kind, refusals);
    }
    RecordList records;  // not used: the import streams
    return importToStoreFile(options.paths[0], options.paths[1], kind, options.style, records,
                             refusals);
}

int runDiff(const Options& options)
{
    if (options.paths[1] != standardStream)
        return diffCommand(options.paths[0], options.paths[1], nullptr, options.quiet);
    const std::string* bytes = nullptr;
    try {
        bytes = &standardInputBytes();
    } catch (...) {
        reportFailure();
        return diffTrouble;
    }
    return diffCommand(options.paths[0], options.paths[1], bytes, options.quiet);
}


std::string_view encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::latin1:
        return "ISO 8859-1";
    case TextEncoding::utf8:
        return "UTF-8";
    case TextEncoding::utf8WithMark:
        return "UTF-8 with byte-order mark";
    case TextEncoding::utf16le:
        return "UTF-16 little-endian";
    case TextEncoding::utf16be:
        return "UTF-16 big-endian";
    }
    return "?";
}

// Reads the text file as the import would and says what it holds.
Outcome runCheck(const Options& options)
{
    StoreKind kind = dataSetInfo(*options.dataSet).kind;
    // The import's own loop, into a sink that only counts.
    RecordCounter records;
    TextLayout layout;
    ImportRefusals refusals;  // check refuses only what it cannot read as a text
    const bool standardInput = options.paths[0] == standardStream;
    refusals.storeAsText =
        refusalsFor(options, standardInput ? u"standard input" : options.paths[0]).storeAsText;
    StandardInput input;
    Outcome read = standardInput
                       ? importExchangeSource(input, kind, records, refusals, &layout)
                       : importExchangeFileTo(options.paths[0], kind, records, refusals, &layout);
    const TextEncoding encoding = layout.encoding;
    if (!read)
        return read;
    std::string line;
    if (kind == StoreKind::tourBookRecords) {
        const std::uint64_t tours = records.count.tourHeaders, stops = records.count.stops();
        line = std::to_string(tours) + (tours == 1 ? " tour, " : " tours, ") + std::to_string(stops) +
               (stops == 1 ? " stop" : " stops");
    } else {
        line = std::to_string(records.count.records) + (records.count.records == 1 ? " record" : " records");
    }
    line += "; read as ";
    line += encodingName(encoding);
    line += ", separated by ";
    switch (layout.separator) {
    case u'\t':
        line += layout.cellLines ? "tabs, each line in one spreadsheet cell" : "tabs";
        break;
    case u';':
        line += "semicolons";
        break;
    case u',':
        line += "commas";
        break;
    default:
        line += '"' + toUtf8(std::u16string(1, layout.separator)) + '"';
    }
    line += '\n';
    printOut(line);
    return read;
}

// To add a command: its line here, its text in helpText and the manual page
// (doc/qzconv.1), and its options where run() reads them.
constexpr Command commands[] = {
    {"export", "export [--numbers point|comma] [--encoding auto|latin1|utf-8] STORE_FILE TEXT_FILE",
     false, true, 2, 0, runExport},
    {"import",
     "import --set addressbook|lastdestinations|tourbook [--numbers point|comma] [--force] "
     "[--allow-empty] TEXT_FILE STORE_FILE",
     true, false, 2, 1, runImport},
    {"check", "check --set addressbook|lastdestinations|tourbook [--numbers point|comma] TEXT_FILE",
     true, false, 1, -1, runCheck},
    {"diff", "diff [--numbers point|comma] [--quiet] STORE_FILE TEXT_FILE", false, false, 2, 0,
     nullptr, runDiff},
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
    "           The store file is replaced only once the whole text has been read.\n"
    "           It refuses a text file that is a store file, a STORE_FILE that is\n"
    "           not one (and not empty), and a text without records.\n"
    "           It reads UTF-8, UTF-16 with a byte-order mark, or else ISO 8859-1,\n"
    "           and coordinates with a point or a comma, whatever --numbers says.\n"
    "  check    Reads the text file as import would and writes nothing; prints how\n"
    "           many records it holds (a tour book: tours and stops) and the\n"
    "           character set it was read in, or the message import would show.\n"
    "  diff     Reads the store file as export would and the text file as import\n"
    "           would, and prints what an import of the text would change: one\n"
    "           line per change, a summary, and a warning when texts look changed\n"
    "           by a spreadsheet. Exit status 0: no change, 1: changes, 2: trouble.\n"
    "\n"
    "Options:\n"
    "  --numbers point|comma\n"
    "           The decimal separator of the coordinates in the text file: point\n"
    "           (\"0.0\") or comma (\"0,0\"). The default is comma.\n"
    "  --set addressbook|lastdestinations|tourbook\n"
    "           The data set that the store file holds (import and check).\n"
    "  --quiet  diff prints only the summary (and the warning).\n"
    "  --diff   import prints what it changes, as diff does, on standard error\n"
    "           before it replaces the store file.\n"
    "  --encoding auto|latin1|utf-8\n"
    "           The character set that export writes. auto (the default): ISO\n"
    "           8859-1, or UTF-8 with a byte-order mark when a text has a character\n"
    "           beyond it; latin1: always one byte per character, cutting what does\n"
    "           not fit; utf-8: always UTF-8 with a byte-order mark.\n"
    "  --force  Import: replace a STORE_FILE that is not a store file.\n"
    "  --allow-empty\n"
    "           Import: a text without records empties the store file.\n"
#ifdef _WIN32
    "  --help, /?\n"
    "           Shows this text.\n"
#else
    "  --help   Shows this text.\n"
#endif
    "  --version\n"
    "           Shows the program's name and version.\n"
    "\n"
    "Each option may be given once, as \"--name VALUE\" or \"--name=VALUE\"; after\n"
    "\"--\" every argument is a file.\n"
    "\n"
#ifdef _WIN32
    "Files: the paths are used as given, relative to the current folder or whole\n"
    "(\"D:\\Navi backup\\Favorites.dat\", in quotes when they hold a blank). A\n"
    "TEXT_FILE of \"-\" is standard input (import) or standard output (export);\n"
    "write \".\\-\" for a file of that name. Every file is read once: a pipe or\n"
    "\"-\" is kept in memory while it is read.\n"
#else
    "Files: the paths are used as given, byte for byte, also names that are not\n"
    "UTF-8. A TEXT_FILE of \"-\" is standard input (import) or standard output\n"
    "(export); write \"./-\" for a file of that name. Every file is read once:\n"
    "a pipe, \"-\" or a FIFO is kept in memory while it is read.\n"
#endif
    "\n"
    "Every problem is printed on standard error, one line each. Exit status: 0 when\n"
    "no problem was reported, 1 when one was, 2 when the command line was wrong.\n"
    "See " QZ_MANUAL " for the text file format and every message.\n";

// "/?", the help of Windows' own commands, on Windows.
bool isWindowsHelp(std::string_view argument)
{
#ifdef _WIN32
    return argument == "/?";
#else
    (void)argument;
    return false;
#endif
}

std::string synopsis()
{
    std::string text = "Usage:\n";
    for (const Command& command : commands)
        text += "  qzconv " + std::string(command.synopsis) + "\n";
    for (std::string_view line : gpxSynopsis)
        text += "  qzconv " + std::string(line) + "\n";
    text += "  qzconv --help\n";
    text += "  qzconv --version\n";
    return text;
}

// A wrong command line: the reason (the arguments in it shown as in
// messages), then the usage.
int usageError(std::string_view reason)
{
    print(stderr, "qzconv: " + shown(fromHostBytes(reason)) + "\n" + synopsis() +
                      "Try 'qzconv --help' for more information.\n");
    return exitUsage;
}

// Prints what --help or --version shows; status 1 when it did not arrive.
int printed(std::string_view text)
{
    if (print(stdout, text))
        return exitSuccess;
    try {
        raiseStreamFailure(errno, u"standard output");
    } catch (...) {
        reportFailure();
    }
    return exitMessage;
}

int version()
{
    return printed("qzconv (QZ7100Convert) " QZ_VERSION "\n");
}

int help()
{
    return printed(synopsis() + "\n" + std::string(helpText) + std::string(gpxHelpText));
}

// Prints every message as one line on standard error, for as long as it
// lives.
class ErrorStreamPresenter final : public MessagePresenter {
public:
    ErrorStreamPresenter() : previous_(installMessagePresenter(this)) {}
    ~ErrorStreamPresenter() override { installMessagePresenter(previous_); }
    ErrorStreamPresenter(const ErrorStreamPresenter&) = delete;
    ErrorStreamPresenter& operator=(const ErrorStreamPresenter&) = delete;

    void present(std::u16string_view text, MessageKind) override
    {
        print(stderr, shown(text) + "\n");
    }
    bool oneLine() const override { return true; }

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
        return DecimalStyle::point;
    if (name == "comma")
        return DecimalStyle::comma;
    return std::nullopt;
}

std::optional<ExportEncoding> encodingNamed(std::string_view name)
{
    if (name == "auto")
        return ExportEncoding::automatic;
    if (name == "latin1")
        return ExportEncoding::latin1;
    if (name == "utf-8")
        return ExportEncoding::utf8;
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

}  // namespace

std::string doubleClickText(std::string_view programFolder)
{
    return "qzconv is a command-line program: it converts the files named after it\n"
           "in a command prompt, and does nothing on its own.\n"
           "\n"
           "To open a command prompt: press the Windows key, type cmd and press Enter.\n"
           "Then type these two lines:\n"
           "\n"
           "  cd /d \"" +
           std::string(programFolder) +
           "\"\n"
           "  qzconv /?\n"
           "\n"
           "The second shows every command. For the dialog, open QZ7100Convert.exe.\n"
           "\n"
           "Press any key to close this window.\n";
}

int run(const std::vector<std::string>& arguments)
{
    ErrorStreamPresenter presenter;
    if (arguments.empty())
        return usageError("no command given");
    // --help and --version stand alone: anything after them is a mistake.
    auto alone = [&](std::size_t at, int (*show)()) {
        if (at + 1 < arguments.size())
            return usageError("'" + arguments[at + 1] + "' after " + arguments[at]);
        return show();
    };
    if (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help" ||
        isWindowsHelp(arguments[0]))
        return alone(0, help);
    if (arguments[0] == "--version")
        return alone(0, version);
    const Command* command = findCommand(arguments[0]);
    if (!command)
        return usageError("unknown command '" + arguments[0] + "'");

    Options options;
    bool onlyPaths = false;
    std::vector<std::string_view> given;  // the options seen so far
    std::span<const std::string> rest(arguments.begin() + 1, arguments.end());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string_view argument = rest[i];
        if (!onlyPaths && isWindowsHelp(argument))
            return alone(i + 1, help);
        if (onlyPaths || argument.size() < 2 || argument[0] != '-') {
            options.paths.push_back(fromHostBytes(argument));
            continue;
        }
        if (argument == "--") {
            onlyPaths = true;
            continue;
        }
        if (argument == "--help" || argument == "-h")
            return alone(i + 1, help);
        if (argument == "--version")
            return alone(i + 1, version);
        if (auto flag = std::find_if(std::begin(flags), std::end(flags),
                                     [&](const Flag& f) { return f.name == argument; });
            flag != std::end(flags)) {
            if (flag->command != command->name)
                return usageError(std::string(flag->name) + " is not an option of " +
                                  std::string(command->name));
            if (options.*flag->member)
                return usageError("option '" + std::string(flag->name) + "' is given more than once");
            options.*flag->member = true;
            continue;
        }

        // --name VALUE or --name=VALUE
        std::string_view name = argument;
        std::optional<std::string_view> value;
        if (auto equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
        }
        if (name == "--quiet" || name == "--diff") {
            const std::string_view owner = name == "--quiet" ? "diff" : "import";
            if (command->name != owner || value)
                return usageError(std::string(name) + " is an option of " + std::string(owner) +
                                  " and takes no value");
            if (std::find(given.begin(), given.end(), name) != given.end())
                return usageError("option '" + std::string(name) + "' is given more than once");
            given.push_back(name);
            (name == "--quiet" ? options.quiet : options.diff) = true;
            continue;
        }
        if (name != "--numbers" && name != "--set" && name != "--encoding" && name != "--format" &&
            name != "--order")
            return usageError("unknown option '" + std::string(name) + "'");
        if (std::find(given.begin(), given.end(), name) != given.end())
            return usageError("option '" + std::string(name) + "' is given more than once");
        given.push_back(name);
        if (!value) {
            if (i + 1 == rest.size())
                return usageError("option '" + std::string(name) + "' needs a value");
            value = rest[++i];
        }
        if (name == "--format" || name == "--order") {
            auto format = formatNamed(*value);
            auto order = orderNamed(*value);
            if (name == "--format" && !format)
                return usageError("--format takes text or gpx, not '" + std::string(*value) + "'");
            if (name == "--order" && !order)
                return usageError("--order takes lat-lon or lon-lat, not '" + std::string(*value) +
                                  "'");
            if (name == "--format")
                options.format = format;
            else
                options.order = order;
        } else if (name == "--numbers") {
            auto style = styleNamed(*value);
            if (!style)
                return usageError("--numbers takes point or comma, not '" + std::string(*value) + "'");
            options.style = *style;
        } else if (name == "--encoding") {
            if (!command->takesEncoding)
                return usageError("--encoding is not an option of " + std::string(command->name));
            auto encoding = encodingNamed(*value);
            if (!encoding)
                return usageError("--encoding takes auto, latin1 or utf-8, not '" +
                                  std::string(*value) + "'");
            options.encoding = *encoding;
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
    if (options.paths.size() != command->operands)
        return usageError(std::string(command->name) + " takes " +
                          (command->operands == 1 ? std::string("one file") : "two files") +
                          ", not " + std::to_string(options.paths.size()));
    if (command->storeOperand >= 0 && options.paths[command->storeOperand] == standardStream)
        return usageError("'-' stands for the text file only; write './-' for a store file of "
                          "that name");

    try {
        StandardOutput standardOutput;
        GpxRequest gpx{command->name, options.order, options.dataSet, options.paths,
                       standardOutput, standardInputBytes};
        if (command->name != "diff" && usesGpx(gpx, options.format))
            return runGpxCommand(gpx);
        if (command->runWithStatus)
            return command->runWithStatus(options);
        return show(command->run(options)) ? exitSuccess : exitMessage;
    } catch (...) {
        // The command's files are closed by now; what stays is to tell why
        // it ended.
        reportFailure();
        return exitMessage;
    }
}

}  // namespace qz::cli
