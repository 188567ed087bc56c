// showMessage: the one way every message of the program reaches the user.
// A message is a text and its kind; where it goes is the installed
// presenter's affair: the dialog shows a message box with an OK button and
// the kind's icon, the command line a line on standard error.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// What a message tells the user.
enum class MessageKind {
    warning,  // a command stopped at something it checks: a file it cannot
              // open or write, a text that does not fit, a lack of memory
    error,    // a failure raised while it ran: the file system's (a
              // FileError) or the program's own
};

// Shows messages. The dialog installs one that shows a modal message box
// with the application title as caption; the command line one that prints
// to standard error; tests one that records the calls.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void present(std::u16string_view text, MessageKind kind) = 0;
};

// Installs `presenter` (nullptr: the default, which prints the text as a
// UTF-8 line on standard error). Gives the one it replaced.
MessagePresenter* installMessagePresenter(MessagePresenter* presenter);

// Shows `text` and returns once the user has seen it.
void showMessage(std::u16string_view text, MessageKind kind = MessageKind::warning);

// Reports the failure being handled; call only inside a catch block. A lack
// of memory shows "Out of memory." as a warning; a FileError its message
// text (capacity 512) as an error; anything else its own text, or
// "Internal application error.", as an error.
void reportFailure();

}  // namespace qz
