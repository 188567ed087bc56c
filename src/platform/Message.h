// showMessage: the one way every message of the program reaches the user.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// Message-box type bits, with the values of the Windows MB_* constants.
enum MessageType : unsigned {
    messageOk = 0x0,             // MB_OK
    messageOkCancel = 0x1,       // MB_OKCANCEL
    messageYesNoCancel = 0x3,    // MB_YESNOCANCEL
    messageYesNo = 0x4,          // MB_YESNO
    messageIconStop = 0x10,      // MB_ICONSTOP (MB_ICONHAND)
    messageIconExclamation = 0x30,  // MB_ICONEXCLAMATION
    messageIconMask = 0xF0,      // MB_ICONMASK
    messageButtonMask = 0xF,     // MB_TYPEMASK
    messageSetForeground = 0x10000,  // MB_SETFOREGROUND
};

// The type a message box is shown with: MB_SETFOREGROUND always; the
// exclamation icon when the caller gave no icon and the buttons are OK,
// OK/Cancel, Yes/No/Cancel or Yes/No; otherwise the caller's type unchanged.
unsigned messageBoxType(unsigned type);

// Shows messages. The dialog installs one that shows a modal message box
// with the application title as caption; the command line one that prints
// to standard error; tests one that records the calls.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // `type` has already been through messageBoxType.
    virtual void present(std::u16string_view text, unsigned type) = 0;
};

// Installs `presenter` (nullptr: the default, which prints the text as a
// UTF-8 line on standard error). Gives the one it replaced.
MessagePresenter* installMessagePresenter(MessagePresenter* presenter);

// Shows `text` and returns once the user has seen it.
void showMessage(std::u16string_view text, unsigned type = messageOk);

// Reports the failure being handled; call only inside a catch block. A lack
// of memory shows "Out of memory." with the exclamation icon; a FileError its
// message text (capacity 512) with the stop icon; anything else its own text,
// or "Internal application error.", with the stop icon.
void reportFailure();

}  // namespace qz
