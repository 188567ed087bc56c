/*
 * Carries a dialog from its template through a backend window. doModal builds the window and runs
 * it. The window calls initDialog and command back, and these route to the overridable handlers.
 * updateData moves values between controls and fields, where radio() does the work for one radio
 * group.
 */
#include "ui/Dialog.h"

#include "platform/Message.h"

namespace qz::ui {

void DataExchange::radio(int firstId, int& value)
{
    const DialogTemplate& dialogTemplate = dialog_.dialogTemplate();
    DialogWindow* window = dialog_.window();
    int first = controlIndex(dialogTemplate, firstId);
    if (first < 0 || window == nullptr) {
        failed_ = true;
        return;
    }
    // The field is reset first, so it stays -1 when the walk finds no checked button.
    if (toFields_)
        value = -1;
    int number = 0;
    const auto& controls = dialogTemplate.controls;
    for (std::size_t i = static_cast<std::size_t>(first); i < controls.size(); ++i) {
        const ControlTemplate& control = controls[i];
        // The first control may itself start a group; only a later group start ends the walk. Take
        // radio A (group start), a static, radio B, then radio C (group start): A is numbered 0, B
        // is numbered 1, and the walk stops before C.
        if (i != static_cast<std::size_t>(first) && control.groupStart)
            break;
        if (control.kind != ControlKind::autoRadioButton)
            continue;
        if (toFields_) {
            if (window->isChecked(control.id))
                value = number;
        } else {
            window->setChecked(control.id, number == value);
        }
        ++number;
    }
}

Dialog::Dialog(const DialogTemplate& dialogTemplate, Backend& backend, Dialog* parent)
    : template_(dialogTemplate), backend_(backend), parent_(parent)
{
}

Dialog::~Dialog() = default;

int Dialog::doModal()
{
    // A second doModal while the window is open gives -1 and builds no second window.
    if (window_ || !isBuildable(template_))
        return -1;
    window_ = backend_.createDialogWindow();
    if (!window_)
        return -1;
    DialogWindow* parentWindow = parent_ ? parent_->window() : nullptr;
    int result = window_->runModal(template_, *this, parentWindow);
    // The reset leaves window() as nullptr again, so updateData gives false and endDialog does
    // nothing until the next doModal.
    window_.reset();
    return result;
}

void Dialog::endDialog(int result)
{
    if (window_)
        window_->end(result);
}

bool Dialog::updateData(bool toFields)
{
    if (!window_)
        return false;
    DataExchange exchange(*this, toFields);
    doDataExchange(exchange);
    return !exchange.failed();
}

std::span<const CommandEntry> Dialog::commandTable() const
{
    return {};
}

void Dialog::doDataExchange(DataExchange&) {}

bool Dialog::onInitDialog()
{
    if (!updateData(false)) {
        endDialog(-1);
        return false;
    }
    return true;
}

void Dialog::onOk()
{
    if (updateData(true))
        endDialog(idOk);
}

void Dialog::onCancel()
{
    endDialog(idCancel);
}

bool Dialog::initDialog()
{
    try {
        return onInitDialog();
    } catch (...) {
        reportFailure();
        endDialog(-1);
        return false;
    }
}

void Dialog::command(int id, int code)
{
    try {
        dispatch(id, code);
    } catch (...) {
        reportFailure();
    }
}

void Dialog::dispatch(int id, int code)
{
    for (const CommandEntry& entry : commandTable()) {
        if (entry.id == id && entry.code == code) {
            (this->*entry.handler)();
            return;
        }
    }
    // Only table entries see notification codes other than notifyClicked; the framework's OK and
    // cancel answer clicks alone.
    if (code != notifyClicked)
        return;
    if (id == idOk)
        onOk();
    else if (id == idCancel)
        onCancel();
}

}  // namespace qz::ui
