// The Qt 6 table window: a QTableView over a model that asks the
// framework's TableModel for each cell it draws.
#pragma once

#include <memory>

#include "ui/TableWindow.h"

namespace qz::ui {

class QtTableDialog;

// Holds the table dialog only while runModal runs. At other times the calls that touch it do
// nothing, or return an empty result or -1.
class QtTableWindow final : public TableWindow {
public:
    QtTableWindow();
    ~QtTableWindow() override;

    // Blocks until the dialog closes; meanwhile the events may call the other methods.
    void runModal(DialogWindow* owner, TableModel& model, TableEvents& events,
                  std::span<const TableAction> actions) override;
    void close() override;
    void setCaption(std::u16string_view caption) override;
    void setStatus(std::u16string_view text) override;
    void enable(int actionId, bool enabled) override;
    void setReadOnly(bool readOnly) override;
    void reload() override;
    // Ascending; falls back to the current row when nothing is selected.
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
    void tellWithDetails(std::u16string_view text, std::u16string_view details) override;
    std::optional<std::u16string> chooseFile(std::u16string_view title, std::u16string_view kinds,
                                             std::span<const std::u16string> patterns) override;

private:
    // Made by runModal and destroyed when it returns; null otherwise.
    std::unique_ptr<QtTableDialog> dialog_;
};

}  // namespace qz::ui
