// The records window of a PC: one data set's store file as a table, edited
// in place (edit/RecordEditor.h holds the records, the edits and the
// saving; ui/TableWindow.h is the window). Its words, its buttons and its
// keys are here, the same on every system.
#pragma once

#include <optional>
#include <string>

#include "convert/DataSet.h"
#include "edit/RecordEditor.h"
#include "exchange/DecimalStyle.h"
#include "ui/Backend.h"

namespace qz {

// The commands of the window, each a button and a key.
enum RecordsAction : int {
    actionAdd = 1,  // Insert: a new record (a new stop in the tour book)
    actionNewTour,  // Ctrl+T
    actionDelete,   // Delete
    actionUp,       // Alt+Up
    actionDown,     // Alt+Down
    actionSort,     // Ctrl+R: by the current cell's column, again for the other way
    actionUndo,     // Ctrl+Z
    actionRedo,     // Ctrl+Y
    actionCopy,     // Ctrl+C
    actionPaste,    // Ctrl+V
    actionAddFromFile,  // Alt+F: the records of a file, merged
    actionFind,     // Ctrl+F; F3 finds the next
    actionFindNext,
    actionSave,     // Ctrl+S
    actionClose,    // Escape, the close box
};

// The window's caption: "AddressBook — ~/navi/Favorites.dat", with a "*"
// before it while there are unsaved changes and "(read-only)" after it for
// a damaged store file.
std::u16string recordsCaption(DataSet dataSet, std::u16string_view storePath, bool modified,
                              bool readOnly);

// The reason a cell refuses a value, in words.
std::u16string cellFaultText(const edit::CellFault& fault);

class RecordsWindow final : private ui::TableModel, private ui::TableEvents {
public:
    // The data set's store file at `storePath`, in the dialog's `folder`,
    // coordinates shown in `style`.
    RecordsWindow(ui::Backend& backend, ui::DialogWindow* owner, DataSet dataSet,
                  std::u16string storePath, std::u16string folder, DecimalStyle style);
    ~RecordsWindow();
    RecordsWindow(const RecordsWindow&) = delete;
    RecordsWindow& operator=(const RecordsWindow&) = delete;

    // Opens the store file and runs the window until it closes. A file that
    // is not a store file, or cannot be read, is refused with a message
    // and no window. Gives what was last saved, for the dialog's status
    // line ("AddressBook: 12 records saved to ~/navi/Favorites.dat"), or
    // nothing.
    std::optional<std::u16string> run();

private:
    // TableModel
    int rowCount() const override;
    int columnCount() const override;
    std::u16string columnTitle(int column) const override;
    std::u16string cell(int row, int column) const override;
    bool isHeaderRow(int row) const override;
    bool isEditable(int row, int column) const override;
    // TableEvents
    void windowOpened() override;
    std::optional<std::u16string> cellEdited(int row, int column, std::u16string_view text) override;
    void command(int id) override;
    void columnClicked(int column) override;
    void rowsDropped(const std::vector<int>& rows, int before) override;
    bool closing() override;

    bool save();
    void sort(int column);
    void find(bool ask);
    void addFromFile();
    // After an edit: the rows again, `rows` selected, the caption, the
    // buttons and the status line.
    void changed(const std::vector<std::size_t>& rows, int column);
    void refreshState();
    std::vector<std::size_t> selection() const;
    std::optional<std::size_t> current() const;

    ui::Backend& backend_;
    ui::DialogWindow* owner_;
    DataSet dataSet_;
    std::u16string storePath_;
    std::u16string folder_;
    DecimalStyle style_;
    edit::RecordEditor editor_;
    std::unique_ptr<ui::TableWindow> window_;
    std::u16string status_;  // what the status line says besides the counts
    std::optional<std::u16string> saved_;
    std::u16string findText_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
};

}  // namespace qz
