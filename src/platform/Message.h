// The messages of the program: their kinds and texts, the Outcome that the
// store writer, the export and the import give instead of showing anything,
// and showMessage, the one way a message reaches the user. Only the edges
// (the dialog, qzconv) show: where a message goes is the installed
// presenter's affair: the dialog shows a message box with an OK button and
// the kind's icon, the command line a line on standard error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileFailure.h"

namespace qz {

// What a message tells the user.
enum class MessageKind {
    warning,  // a command stopped at something it checks: a file it cannot
              // open or write, a text that does not fit, a lack of memory
    error,    // a failure raised while it ran: the file system's (a
              // FileError) or the program's own
};

// The texts of failures that any command can meet. The texts of the store
// format's problems are in store/StoreMessages.h, those of the import in
// convert/Import.cpp (lineFaultText); a file that cannot be opened for reading is told by its
// file-failure text (platform/FileFailure.h).
namespace messages {
inline constexpr std::u16string_view outOfMemory = u"Out of memory.";
inline constexpr std::u16string_view internalError = u"Internal application error.";
}  // namespace messages

// One message for the user.
struct Problem {
    MessageKind kind;
    std::u16string text;
};

// What a command came to: done with nothing to tell, or stopped at a
// problem that the caller is to show. Converts to true when done.
class [[nodiscard]] Outcome {
public:
    Outcome() = default;
    static Outcome stopped(std::u16string text, MessageKind kind = MessageKind::warning)
    {
        Outcome outcome;
        outcome.problem_ = Problem{kind, std::move(text)};
        return outcome;
    }
    static Outcome stopped(std::u16string_view text, MessageKind kind = MessageKind::warning)
    {
        return stopped(std::u16string(text), kind);
    }
    // Stopped at a file: the device's `text` ("Can't open File") and the
    // failure behind it, which file and why (see problemText).
    static Outcome stopped(std::u16string_view text, FileFailure failure,
                           MessageKind kind = MessageKind::warning)
    {
        Outcome outcome = stopped(std::u16string(text), kind);
        outcome.failure_ = std::move(failure);
        return outcome;
    }

    bool ok() const { return !problem_; }
    explicit operator bool() const { return ok(); }
    const std::optional<Problem>& problem() const { return problem_; }
    const std::optional<FileFailure>& failure() const { return failure_; }

private:
    std::optional<Problem> problem_;
    std::optional<FileFailure> failure_;
};

// The text of the outcome's problem as it is shown. On the device, the
// problem's text. On a PC, where a person can act on it, a text that stands
// for a failure at a file goes on with the file and its cause, on a line of
// its own or, `oneLine`, after a colon:
//   "Can't open File:\nC:\navi\Favorites.dat is read-only."
//   "Can't open File: C:\navi\Favorites.dat is read-only."
// (platform/FailureText.cpp words the causes.)
std::u16string problemText(const Outcome& outcome, bool oneLine = false);

// The file and the cause of a failure, as a PC tells them after the
// device's text: "C:\navi\Favorites.dat is read-only.",
// "~/navi/AddressBook.csv is a folder.".
std::u16string fileCauseText(const FileFailure& failure);

// Shows messages. The dialog installs one that shows a modal message box
// with the application title as caption; the command line one that prints
// to standard error; tests one that records the calls.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void present(std::u16string_view text, MessageKind kind) = 0;
    // True when every message is shown as one line (standard error).
    virtual bool oneLine() const { return false; }
};

// Installs `presenter` (nullptr: the default, which prints the text as a
// UTF-8 line on standard error). Gives the one it replaced.
MessagePresenter* installMessagePresenter(MessagePresenter* presenter);

// Shows `text` and returns once the user has seen it.
void showMessage(std::u16string_view text, MessageKind kind = MessageKind::warning);

// Shows the outcome's problem (problemText), if it has one, and gives
// outcome.ok().
bool show(const Outcome& outcome);

// Reports the failure being handled; call only inside a catch block. A lack
// of memory shows "Out of memory." as a warning; a FileError its message
// text (capacity 512) as an error; anything else its own text, or
// "Internal application error.", as an error.
void reportFailure();

}  // namespace qz
