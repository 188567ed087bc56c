// A window with a table of text cells, its buttons and a status line: the
// table control of the dialog framework. The table is virtual: it asks its
// TableModel for the cells it draws, so that a hundred thousand rows open
// as fast as ten. Each backend builds it with its toolkit's own list (Qt's
// model/view, a Win32 owner-data list view); the window above it gives the
// rows, the words and the keys, the same on both.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {

class DialogWindow;

// What the table shows, asked for while it draws.
class TableModel {
public:
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual std::u16string columnTitle(int column) const = 0;
    // The text of a cell as shown, and as the editor of the cell starts.
    virtual std::u16string cell(int row, int column) const = 0;
    // A row that heads the rows below it (a tour): shown in bold.
    virtual bool isHeaderRow(int row) const = 0;
    virtual bool isEditable(int row, int column) const = 0;

protected:
    ~TableModel() = default;
};

// A key that gives a command: a letter with Ctrl, or a special key, with
// Alt and Shift as given.
struct KeyChord {
    enum Special { none, up, down, insert, del, f3 };
    char16_t letter = 0;  // 'A'-'Z' with Ctrl, or 0
    Special special = none;
    bool alt = false;
    bool shift = false;
};

// A command of the window: a button (when `button`) and a key. An "&" in
// the label marks the letter that Alt + it presses the button with, shown
// underlined; `accessibleName`, when given, is what a screen reader says
// for the button instead of its label.
struct TableAction {
    int id;
    std::u16string_view label;
    KeyChord key;
    bool button;
    std::u16string_view accessibleName = {};
};

// What the window tells its owner.
class TableEvents {
public:
    // Once, after the window and its table exist and before it is shown.
    virtual void windowOpened() = 0;
    // A cell's new text from its in-place editor (Enter). Gives the reason
    // why it is refused, or nothing when it was taken; the editor stays
    // open on the refused text then.
    virtual std::optional<std::u16string> cellEdited(int row, int column,
                                                     std::u16string_view text) = 0;
    // An action's button or key.
    virtual void command(int id) = 0;
    // A click on a column's title.
    virtual void columnClicked(int column) = 0;
    // Rows dragged and dropped before the row `before` (rowCount(): at the
    // end), where the toolkit offers it.
    virtual void rowsDropped(const std::vector<int>& rows, int before) = 0;
    // The close box or Escape: true lets the window close.
    virtual bool closing() = 0;

protected:
    ~TableEvents() = default;
};

class TableWindow {
public:
    virtual ~TableWindow() = default;

    // Builds the window, modal to `owner`, and runs it until it closes.
    virtual void runModal(DialogWindow* owner, TableModel& model, TableEvents& events,
                          std::span<const TableAction> actions) = 0;
    // Closes the window without asking its events.
    virtual void close() = 0;

    virtual void setCaption(std::u16string_view caption) = 0;
    virtual void setStatus(std::u16string_view text) = 0;
    virtual void enable(int actionId, bool enabled) = 0;
    // No cell can be edited.
    virtual void setReadOnly(bool readOnly) = 0;

    // The rows changed: their number, their order or their texts.
    virtual void reload() = 0;
    // The selected rows, ascending; the row and column of the current cell
    // (-1 without one).
    virtual std::vector<int> selectedRows() const = 0;
    virtual int currentRow() const = 0;
    virtual int currentColumn() const = 0;
    // Selects the rows, makes the first one's cell in `column` current and
    // scrolls to it.
    virtual void select(const std::vector<int>& rows, int column) = 0;

    virtual std::u16string clipboardText() const = 0;
    virtual void setClipboardText(std::u16string_view text) = 0;

    // A message box with the window's caption and an OK button.
    virtual void tell(std::u16string_view text) = 0;
    // A question with the buttons given (the first is the default, the last
    // is Escape's); gives the index of the one pressed.
    virtual int ask(std::u16string_view text, std::span<const std::u16string_view> buttons) = 0;
    // A line of text to enter, started with `initial`; nothing when cancelled.
    virtual std::optional<std::u16string> askText(std::u16string_view prompt,
                                                  std::u16string_view initial) = 0;
    // A message box with the window's caption, `text` and an OK button, and
    // below the text `details` (lines ending in LF), scrolled when long.
    virtual void tellWithDetails(std::u16string_view text, std::u16string_view details) = 0;
    // The system's chooser of a file to open, with `title` as its caption,
    // showing first the files that `patterns` ("*.gpx") match, called
    // `kinds`, and all files on request. Nothing when cancelled.
    virtual std::optional<std::u16string> chooseFile(std::u16string_view title,
                                                     std::u16string_view kinds,
                                                     std::span<const std::u16string> patterns) = 0;
};

}  // namespace qz::ui
