// The messages of the program: their kinds, the Outcome with its typed
// Fault that the store writer, the export and the import give instead of
// showing anything, and showMessage, the one way a message reaches the user.
// Only the edges (the dialog, qzconv) word and show: where a message goes is
// the installed presenter's affair: the dialog shows a message box with an OK button and
// the kind's icon, the command line a line on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qz {

// What a message tells the user.
enum class MessageKind {
    warning,  // a command stopped at something it checks: a file it cannot
              // open or write, a text that does not fit, a lack of memory
    error,    // a failure raised while it ran: the file system's (a
              // FileError) or the program's own
};

// The texts of failures that any command can meet; those of every typed
// fault are convert/Wording.h's.
namespace messages {
inline constexpr std::u16string_view outOfMemory = u"Out of memory.";
inline constexpr std::u16string_view internalError = u"Internal application error.";
// A file that cannot be opened for writing (a store file, the text file of
// an export), and a failure while the new store file is written.
inline constexpr std::u16string_view cantOpenFile = u"Can't open File";
inline constexpr std::u16string_view errorWritingFile = u"Error Writing File";
}  // namespace messages

// What stopped a command, as the layer that found it saw it. Nothing below
// the edges words a fault: the dialog and qzconv give it its text
// (convert/Wording.h, the one place that does). The fields a kind uses are
// named at it; the others keep their defaults.
enum class FaultKind : std::uint8_t {
    worded,          // a text made before the fault was typed: detail
    cantRead,        // a file that cannot be opened to read: code (FileCause),
                     // systemError, file
    cantCreate,      // a file that cannot be made to write: code (FileCause),
                     // systemError, file
    writeFailed,     // the new store file could not be written: systemError, file
    storeFormat,     // store data that is not what the store format says
    storeType,       // a record of a type the store format does not know
    storeComponent,  // a component group it does not know: values (tag, qualifier)
    line,            // a refused line of a text: code (LineFault::Kind), line,
                     // column (a coordinate's column, or the line's fields),
                     // values[0] (the line set), detail (the field shown)
    outOfMemory,
    internal,
    // The refusals of a slip of qzconv's command line (the dialog has none):
    storeAsInput,    // the input (file) begins with the store head
    notAStore,       // the target (file) exists, is not empty and is no store file
    noRecords,       // the input (file) holds no records
    emptyExport,     // the store (file) holds no records and the target
                     // (detail) does
    usage,           // a wrong command line: detail (the reason)
    // A merge into a store (file) of the other kind of data set: code 1 when
    // the store holds a tour book, 0 when it holds destinations.
    otherDataSet,
    // A map file refused by its reader: code (MapFault, exchange/MapFault.h
    // names the fields each uses), file, line, column, values, detail.
    mapFile,
    // The export of a store (file) to a map file stopped at a fault of the
    // kind that column holds, with that kind's code, systemError, values
    // and (a file's fault) file; line: the record that did not decode (0:
    // the store's head); detail: the map file that holds the records before
    // it (empty: nothing was written).
    mapExport,
};

struct Fault {
    Fault() = default;
    explicit Fault(FaultKind what) : kind(what) {}

    FaultKind kind = FaultKind::worded;
    int code = 0;                  // the kind's own detail (see FaultKind)
    std::uint64_t line = 0;        // the line, point or record, from 1; 0: none
    std::uint64_t column = 0;      // the column or field, from 1; 0: none
    long long values[2] = {0, 0};  // numbers that the message needs
    std::int32_t systemError = -1; // the system's error code; -1: none
    std::u16string file;           // the file it concerns, as given
    std::u16string detail;         // a text the message shows (or the message)
};

struct FileFailure;

// The fault of a file that could not be opened (cantRead, cantCreate): the
// failure's cause, system error and file name.
Fault fileFault(FaultKind kind, const FileFailure& failure);

// One message for the user.
struct Problem {
    MessageKind kind;
    // The message of a fault that came worded (Outcome::stopped); empty for
    // a typed fault, whose words are convert/Wording.h's.
    std::u16string text;
    Fault fault;
};

// What a command came to: done with nothing to tell, or stopped at a
// problem that the caller is to show. Converts to true when done.
// Every record passes one up through each stage of a conversion, so done is
// a null pointer, a word to make, pass and test; a problem, the rare case,
// lives on the heap.
class [[nodiscard]] Outcome {
public:
    Outcome() noexcept = default;
    Outcome(const Outcome& other) : problem_(copyOf(other.problem_)) {}
    Outcome(Outcome&&) noexcept = default;
    Outcome& operator=(const Outcome& other)
    {
        if (this != &other)
            problem_ = copyOf(other.problem_);
        return *this;
    }
    Outcome& operator=(Outcome&&) noexcept = default;
    ~Outcome() = default;

    // A fault that carries its own words.
    static Outcome stopped(std::u16string text, MessageKind kind = MessageKind::warning)
    {
        Fault fault;
        fault.detail = text;
        Outcome outcome;
        outcome.problem_ = std::make_unique<Problem>(Problem{kind, std::move(text), std::move(fault)});
        return outcome;
    }
    static Outcome stopped(std::u16string_view text, MessageKind kind = MessageKind::warning)
    {
        return stopped(std::u16string(text), kind);
    }
    // A typed fault, worded at the edge.
    static Outcome failed(Fault fault, MessageKind kind = MessageKind::warning)
    {
        Outcome outcome;
        outcome.problem_ = std::make_unique<Problem>(Problem{kind, std::u16string(), std::move(fault)});
        if (outcome.problem_->fault.kind == FaultKind::worded)
            outcome.problem_->text = outcome.problem_->fault.detail;
        return outcome;
    }

    bool ok() const { return !problem_; }
    explicit operator bool() const { return ok(); }
    // The problem; null when done.
    const Problem* problem() const { return problem_.get(); }
    // The fault; null when done.
    const Fault* fault() const { return problem_ ? &problem_->fault : nullptr; }

private:
    static std::unique_ptr<Problem> copyOf(const std::unique_ptr<Problem>& problem)
    {
        return problem ? std::make_unique<Problem>(*problem) : nullptr;
    }

    std::unique_ptr<Problem> problem_;
};

// Shows messages. The dialog installs one that shows a modal message box
// with the application title as caption; the command line one that prints
// to standard error; tests one that records the calls.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void present(std::u16string_view text, MessageKind kind) = 0;
    // True when every message is shown as one line (standard error): a
    // message in two lines ("Can't open File:\n" and the file and cause)
    // then goes on after the colon.
    virtual bool oneLine() const { return false; }
};

// Installs `presenter` (nullptr: the default, which prints the text as a
// UTF-8 line on standard error). Gives the one it replaced.
MessagePresenter* installMessagePresenter(MessagePresenter* presenter);

// Shows `text` and returns once the user has seen it.
void showMessage(std::u16string_view text, MessageKind kind = MessageKind::warning);

// Shows the outcome's fault, if it has one, in the words of the installed
// wording, and gives outcome.ok().
bool show(const Outcome& outcome);

// The words of the faults that any layer meets (worded, cantRead,
// cantCreate, writeFailed, outOfMemory, internal); empty for the others,
// whose words are convert/Wording.h's.
std::u16string fileFaultText(const Fault& fault);

// Turns a fault into its message. convert/Wording.cpp installs the
// program's one wording (describe) when it is linked in; until then
// fileFaultText words what it knows and any other fault shows "Internal
// application error.". Gives the one it replaced.
using FaultWording = std::u16string (*)(const Fault& fault);
FaultWording installFaultWording(FaultWording wording);

// Reports the failure being handled; call only inside a catch block. A lack
// of memory shows "Out of memory." as a warning; a FileError its message
// text (capacity 512) as an error; anything else its own text, or
// "Internal application error.", as an error.
void reportFailure();

}  // namespace qz
