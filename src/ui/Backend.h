// The window system behind the dialog framework. One implementation is
// linked into the program: qz_ui_qt (Qt 6 Widgets) or qz_ui_win32 (the Win32
// dialog manager). The framework (Application, Dialog) talks only to these
// two interfaces, so the dialogs above it are written once: a dialog is a
// DialogTemplate in dialog units, laid out the same on both systems, and a
// message box is a text of a MessageKind, which each backend shows with its
// own icon (only the Win32 backend knows the MB_* flags).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Message.h"
#include "ui/DialogTemplate.h"
#include "ui/Geometry.h"
#include "ui/TableWindow.h"

namespace qz::ui {

// What a window tells its dialog. Called on the dialog's thread, from
// inside DialogWindow::runModal. Neither lets an exception out.
class DialogEvents {
public:
    // Once, after the window and its controls exist and before it is shown.
    // True: the backend gives the focus to the first control with a tab stop.
    virtual bool initDialog() = 0;
    // A command: a click on a button (code notifyClicked), the OK command
    // (idOk: Return without a focused button, the caption's OK box) or the
    // cancel command (idCancel: Escape, the close box).
    virtual void command(int id, int code) = 0;

protected:
    ~DialogEvents() = default;
};

// An opaque icon handle, from Backend::loadIcon; 0 is no icon.
using IconHandle = std::intptr_t;

enum class IconSize { small = 0, big = 1 };  // ICON_SMALL, ICON_BIG

// One modal dialog window.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    // Builds the window from the template (owned by `parent` when given),
    // calls events.initDialog, shows it and runs its modal loop until
    // end() is called. Gives the result passed to end(), or -1 when the
    // window could not be built. Called once per window.
    virtual int runModal(const DialogTemplate& dialogTemplate, DialogEvents& events,
                         DialogWindow* parent) = 0;
    // Ends the modal loop with `result`; the window is gone when runModal
    // returns. Called from initDialog, the window ends without being shown.
    virtual void end(int result) = 0;

    // The check state of a button control (BM_GETCHECK / BM_SETCHECK).
    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;

    virtual void setIcon(IconSize size, IconHandle icon) = 0;

    // The screen the window is on, the window's outer rectangle, and a move
    // that keeps size, z-order and activation.
    virtual Rect screenRect() const = 0;
    virtual Rect windowRect() const = 0;
    virtual void move(Point topLeft) = 0;

    // The window's caption (SetWindowTextW).
    virtual void setCaption(std::u16string_view caption) = 0;
    // The text of a control, shown as it stands (no mnemonic "&").
    virtual void setControlText(int id, std::u16string_view text) = 0;
    // Ctrl + `letter` (A-Z) in the window gives the command `id` with
    // notifyClicked, as a click on that button would.
    virtual void addShortcut(char16_t letter, int id) = 0;

    // The label `labelId` names the control `controlId`: the letter after
    // the "&" of its text is underlined, and Alt + that letter (or the letter
    // alone while a button has the focus, as in any Windows dialog) moves
    // the focus to that control.
    virtual void setLabelFor(int /*labelId*/, int /*controlId*/) {}
    // The name that a screen reader says for control `id` instead of its
    // text ("AddressBook: -> csv").
    virtual void setAccessibleName(int /*id*/, std::u16string_view /*name*/) {}
    // The text shown while the pointer rests on control `id`; empty: none.
    virtual void setToolTip(int /*id*/, std::u16string_view /*text*/) {}
    // True when `text` fits in control `id` whole: wrapped at the control's
    // width where it has blanks, as the control wraps it, in its font, no
    // wider and no taller than the control.
    virtual bool textFits(int /*id*/, std::u16string_view /*text*/) const { return true; }
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual std::unique_ptr<DialogWindow> createDialogWindow() = 0;
    // A window with a table (ui/TableWindow.h); nullptr where the backend
    // has none.
    virtual std::unique_ptr<TableWindow> createTableWindow() { return nullptr; }

    // The icon resource `resourceId` of the program; 0 when there is none.
    // Loaded once, released with the backend.
    virtual IconHandle loadIcon(int resourceId) = 0;

    // A modal message box with one OK button and the icon of `kind` (the
    // exclamation mark for a warning, the stop sign for an error), owned by
    // `owner` (modal to it) when given. Returns when the user has closed it.
    virtual void messageBox(DialogWindow* owner, std::u16string_view caption,
                            std::u16string_view text, MessageKind kind) = 0;

    // The system's folder chooser, modal to `owner` when given, with
    // `title` as its caption (or its prompt), opened on `start` when that is
    // a folder. Gives the folder picked, or nothing when the user cancelled.
    virtual std::u16string chooseFolder(DialogWindow* owner, std::u16string_view title,
                                        std::u16string_view start) = 0;

    // A text remembered for the user between runs under `name` in the
    // settings of `application` (QSettings on Linux, the registry key
    // HKEY_CURRENT_USER\Software\APPLICATION on Windows); empty when there is
    // none. Remembering gives false when the settings cannot be written.
    virtual std::u16string setting(std::u16string_view application, std::u16string_view name) = 0;
    virtual bool remember(std::u16string_view application, std::u16string_view name,
                          std::u16string_view value) = 0;

    // The message loop of an application whose start routine gave true;
    // gives the exit code.
    virtual int runMessageLoop() = 0;
};

// Made by the backend linked into the program, once, from main's arguments.
std::unique_ptr<Backend> createBackend(int& argc, char** argv);

}  // namespace qz::ui
