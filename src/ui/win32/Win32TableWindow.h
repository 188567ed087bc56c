// The Win32 table window: an owner-data list view (LVS_OWNERDATA), which
// asks for the text of each cell it draws, with an edit control laid over
// a cell to edit it in place, the buttons in a column at its right and a
// status line below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/TableWindow.h"

namespace qz::ui {

class Win32TableWindow final : public TableWindow {
public:
    Win32TableWindow();
    ~Win32TableWindow() override;

    void runModal(DialogWindow* owner, TableModel& model, TableEvents& events,
                  std::span<const TableAction> actions) override;
    void close() override;
    void setCaption(std::u16string_view caption) override;
    void setStatus(std::u16string_view text) override;
    void enable(int actionId, bool enabled) override;
    void setReadOnly(bool readOnly) override;
    void reload() override;
    std::vector<int> selectedRows() const override;
    int currentRow() const override;
    int currentColumn() const override;
    void select(const std::vector<int>& rows, int column) override;
    std::u16string clipboardText() const override;
    void setClipboardText(std::u16string_view text) override;
    void tell(std::u16string_view text) override;
    int ask(std::u16string_view text, std::span<const std::u16string_view> buttons) override;
    std::optional<std::u16string> askText(std::u16string_view prompt,
                                          std::u16string_view initial) override;
    // A window of its own: the text, the details in a read-only edit
    // control that scrolls, and OK.
    void tellWithDetails(std::u16string_view text, std::u16string_view details) override;
    // The shell's file chooser (IFileOpenDialog).
    std::optional<std::u16string> chooseFile(std::u16string_view title, std::u16string_view kinds,
                                             std::span<const std::u16string> patterns) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace qz::ui
