// A modal dialog built from a dialog template: its command table, the data
// exchange between its controls and its fields, and the ordinary behaviour
// of OK (transfer, end with 1) and cancel (end with 2).
#pragma once

#include <memory>
#include <span>

#include "ui/Backend.h"
#include "ui/DialogTemplate.h"

namespace qz::ui {

class Dialog;

using CommandHandler = void (Dialog::*)();

// One row of a command table: the command (control id, notification code)
// and the member function that handles it.
struct CommandEntry {
    int id;
    int code;
    CommandHandler handler;
};

// A derived dialog's handler as a table entry:
//   {1000, notifyClicked, commandHandler(&MyDialog::onExport)}
template <class D>
CommandHandler commandHandler(void (D::*handler)())
{
    return static_cast<CommandHandler>(handler);
}

// One transfer between the controls and the fields of a dialog, in the
// direction given.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool toFields) : dialog_(dialog), toFields_(toFields) {}

    bool toFields() const { return toFields_; }
    bool failed() const { return failed_; }

    // The radio group that begins at the control `firstId`: the walk visits
    // that control and the ones after it in template order, up to the next
    // control that starts a group; radio buttons are numbered 0, 1, ... in
    // walk order and other controls are passed over. To the fields, `value`
    // becomes the number of the selected button (-1 when none is); to the
    // controls, the button numbered `value` is selected and every other one
    // cleared. Fails when `firstId` is not in the template.
    void radio(int firstId, int& value);

private:
    Dialog& dialog_;
    bool toFields_;
    bool failed_ = false;
};

class Dialog : private DialogEvents {
public:
    Dialog(const DialogTemplate& dialogTemplate, Backend& backend, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Builds the window, runs it until it ends and gives its result: what
    // was passed to endDialog, or -1 when the template cannot be built.
    int doModal();
    // Ends the modal loop with `result`.
    void endDialog(int result);

    // Transfers the controls into the fields (toFields) or the fields into
    // the controls. False when the exchange failed.
    bool updateData(bool toFields = true);

    // The open window, or nullptr when the dialog is not running.
    DialogWindow* window() const { return window_.get(); }
    Backend& backend() const { return backend_; }
    const DialogTemplate& dialogTemplate() const { return template_; }

protected:
    // The derived dialog's commands. Commands not in it fall to the
    // framework: idOk to onOk, idCancel to onCancel; others are ignored.
    virtual std::span<const CommandEntry> commandTable() const;
    // Transfers between controls and fields; the base has none.
    virtual void doDataExchange(DataExchange& exchange);
    // The on-open initialisation. The base transfers the fields into the
    // controls and ends the dialog with -1 when that fails. True: the focus
    // goes to the first control with a tab stop.
    virtual bool onInitDialog();
    // The OK command: transfer the controls into the fields, then end with 1
    // (the dialog stays open when the transfer failed).
    virtual void onOk();
    // The cancel command: end with 2.
    virtual void onCancel();

private:
    // onInitDialog; a failure that escapes it is reported and ends the
    // dialog with -1.
    bool initDialog() override;
    // Runs the handler of a command. A failure that the handler does not
    // catch ends it here and is reported (reportFailure); the dialog stays
    // open for the next command.
    void command(int id, int code) override;
    void dispatch(int id, int code);

    const DialogTemplate& template_;
    Backend& backend_;
    Dialog* parent_;
    std::unique_ptr<DialogWindow> window_;
};

}  // namespace qz::ui
