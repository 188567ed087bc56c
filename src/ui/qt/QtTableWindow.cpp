/*
 * Shows the framework's TableModel in a modal Qt dialog and sends what the user does back through
 * TableEvents. QtTableWindow::runModal builds a QtTableDialog, whose ItemModel reads every cell
 * from the TableModel when the view asks for it. Edits, row drops, column clicks and commands go
 * to the events; a refused edit comes back through ItemModel::refused, and CellDelegate reopens
 * the editor on the user's text. Every QtTableWindow call that touches the dialog does nothing, or
 * returns an empty value or -1, unless runModal is running, so the events are the ones that call
 * them. The message, question, text and file prompts work without the dialog too, with no parent.
 */
#include "ui/qt/QtTableWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "ui/qt/QtBackend.h"

namespace qz::ui {

namespace {

// Drags offer only this type and drops need it, so data dragged in from elsewhere is refused.
constexpr const char* rowsMimeType = "application/x-qz7100convert-rows";

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A letter from A to Z means Ctrl with that letter and wins over `special`; otherwise the special
// key is used, and Alt and Shift add to either. For example, letter 'D' with shift gives
// Ctrl+Shift+D. No letter with `none` gives an empty sequence, which callers read as no key.
QKeySequence sequenceOf(const KeyChord& key)
{
    int modifiers = 0;
    if (key.alt)
        modifiers |= Qt::ALT;
    if (key.shift)
        modifiers |= Qt::SHIFT;
    if (key.letter >= u'A' && key.letter <= u'Z')
        return QKeySequence(Qt::CTRL | modifiers | (Qt::Key_A + (key.letter - u'A')));
    switch (key.special) {
    case KeyChord::up: return QKeySequence(modifiers | Qt::Key_Up);
    case KeyChord::down: return QKeySequence(modifiers | Qt::Key_Down);
    case KeyChord::insert: return QKeySequence(modifiers | Qt::Key_Insert);
    case KeyChord::del: return QKeySequence(modifiers | Qt::Key_Delete);
    case KeyChord::f3: return QKeySequence(modifiers | Qt::Key_F3);
    case KeyChord::none: break;
    }
    return {};
}

// The framework's model as Qt's: nothing is copied, every cell is asked
// for when it is drawn.
class ItemModel final : public QAbstractTableModel {
public:
    ItemModel(TableModel& model, TableEvents& events) : model_(model), events_(events) {}

    // Set by QtTableWindow::setReadOnly; while true, flags() offers no editing, dragging or
    // dropping, and dropMimeData refuses every drop.
    bool readOnly = false;
    // A refused edit: its cell and text, and what to do about it.
    std::function<void(const QModelIndex&, const QString&, const QString&)> refused;

    // A flat table: only the invisible root has children, so any valid parent has no rows or
    // columns.
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : model_.rowCount();
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : model_.columnCount();
    }
    // Display and edit both read the cell, so the editor opens on the cell's current text; the
    // TableModel's header rows are drawn bold.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return toQString(model_.cell(index.row(), index.column()));
        case Qt::FontRole:
            if (model_.isHeaderRow(index.row())) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        default:
            return {};
        }
    }
    // Columns show the model's titles; rows show 1-based numbers, so section 0 is labelled 1.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return toQString(model_.columnTitle(section));
        return section + 1;
    }
    // An invalid index is the empty area below the rows: it takes drops only, which lets rows be
    // dropped after the last one.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index);
        if (index.isValid() && !readOnly && model_.isEditable(index.row(), index.column()))
            flags |= Qt::ItemIsEditable;
        if (!readOnly)
            flags |= index.isValid() ? Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
                                     : Qt::ItemIsDropEnabled;
        return flags;
    }

    // Rows dragged within the table: their numbers travel, and the drop
    // moves them through the events once the drop has ended.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {QString::fromLatin1(rowsMimeType)}; }
    // The indexes name every selected cell, so a row appears once per column and is kept once. Row
    // 3 selected across four columns gives the bytes "3 ", and rows 3 and 5 give "3 5 ".
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QList<int> rows;
        for (const QModelIndex& index : indexes)
            if (!rows.contains(index.row()))
                rows.push_back(index.row());
        QByteArray bytes;
        for (int row : rows)
            bytes += QByteArray::number(row) + ' ';
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(rowsMimeType), bytes);
        return data;
    }
    // The insertion point: between rows `row` is set; on a cell it is -1 and that cell's row is
    // used; on the empty area both are unset and the rows go to the end. The events are called on
    // the next turn of the event loop, after the view's drag has finished.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                      const QModelIndex& parent) override
    {
        if (readOnly || action != Qt::MoveAction || !data->hasFormat(QString::fromLatin1(rowsMimeType)))
            return false;
        std::vector<int> rows;
        for (const QByteArray& number : data->data(QString::fromLatin1(rowsMimeType)).split(' '))
            if (!number.isEmpty())
                rows.push_back(number.toInt());
        const int before = row >= 0 ? row : (parent.isValid() ? parent.row() : model_.rowCount());
        QTimer::singleShot(0, this, [this, rows, before] { events_.rowsDropped(rows, before); });
        return false;  // the rows are moved by the events, not taken out by the view
    }
    // Text equal to the cell's does nothing and returns false, so leaving the editor unchanged
    // never reaches the events. Otherwise cellEdited decides: a returned reason means refusal, and
    // it goes to `refused` with the typed text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        const QString text = value.toString();
        if (text == data(index, Qt::EditRole).toString())
            return false;
        const std::u16string units = text.toStdU16String();
        if (auto reason = events_.cellEdited(index.row(), index.column(), units)) {
            if (refused)
                refused(index, text, toQString(*reason));
            return false;
        }
        return true;
    }
    // Nothing is held here, so a reset with nothing between makes the view ask again for the
    // counts and every shown cell; the selection and current index are lost with it.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TableModel& model_;
    TableEvents& events_;
};

// The in-place editor, which opens again on a refused text.
class CellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Set only around the view's edit() call in the refusal handler, which fills the new editor at
    // once; the editor for that cell then shows the refused text instead of the model's.
    QPersistentModelIndex pendingIndex;
    QString pendingText;

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (pendingIndex.isValid() && index == pendingIndex) {
            if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                line->setText(pendingText);
                return;
            }
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
};

}  // namespace

// The window itself: the table, a column of buttons and a status line. Closing it asks
// TableEvents::closing unless closeNow was called.
class QtTableDialog final : public QDialog {
public:
    QtTableDialog(QWidget* parent, TableModel& model, TableEvents& events,
                  std::span<const TableAction> actions)
        : QDialog(parent), events_(events), model_(model, events)
    {
        // Adds minimize and maximize buttons, which a QDialog lacks by default.
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        setObjectName(QStringLiteral("records"));
        // The table, its buttons in a column at its right, the status line
        // below both.
        auto* layout = new QVBoxLayout(this);
        auto* row = new QHBoxLayout;
        layout->addLayout(row, 1);
        view_ = new QTableView(this);
        view_->setObjectName(QStringLiteral("table"));
        view_->setModel(&model_);
        view_->setItemDelegate(&delegate_);
        view_->setSelectionBehavior(QAbstractItemView::SelectRows);
        view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view_->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
        view_->setWordWrap(false);
        view_->setTabKeyNavigation(false);
        view_->setDragEnabled(true);
        view_->setAcceptDrops(true);
        view_->setDragDropMode(QAbstractItemView::InternalMove);
        view_->setDefaultDropAction(Qt::MoveAction);
        view_->setDropIndicatorShown(true);
        view_->setDragDropOverwriteMode(false);
        // Rows of one height and no measuring of contents: a hundred
        // thousand rows cost what the visible ones cost.
        const QFontMetrics metrics(view_->font());
        view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Six pixels of padding over the font's height: with a 16-pixel font, each row is 22
        // pixels.
        view_->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
        view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        view_->horizontalHeader()->setHighlightSections(false);
        view_->horizontalHeader()->setSectionsClickable(true);
        // Each column starts at its title plus three letters, but no less than 24 letters for the
        // first and 12 for the others. With 'x' 7 pixels wide and a 50-pixel title, a later column
        // gets max(71, 84) = 84.
        const int letter = metrics.horizontalAdvance(QLatin1Char('x'));
        for (int column = 0; column < model.columnCount(); ++column) {
            const int title = metrics.horizontalAdvance(toQString(model.columnTitle(column)));
            const int wide = column == 0 ? 24 : 12;
            view_->setColumnWidth(column, std::max(title + 3 * letter, wide * letter));
        }
        connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this](int column) { events_.columnClicked(column); });
        row->addWidget(view_, 1);

        auto* buttons = new QVBoxLayout;
        for (const TableAction& action : actions) {
            const int id = action.id;
            if (action.button) {
                auto* button = new QPushButton(toQString(action.label), this);
                // With auto-default off, no button becomes the dialog's default, so Return cannot
                // press one.
                button->setAutoDefault(false);
                button->setObjectName(QStringLiteral("action%1").arg(id));
                if (!action.accessibleName.empty())
                    button->setAccessibleName(toQString(action.accessibleName));
                // Its key, or Alt and the letter after the "&" of its label.
                QKeySequence key = sequenceOf(action.key);
                if (key.isEmpty())
                    key = QKeySequence::mnemonic(toQString(action.label));
                if (!key.isEmpty())
                    button->setToolTip(key.toString(QKeySequence::NativeText));
                connect(button, &QPushButton::clicked, this, [this, id] { events_.command(id); });
                buttons->addWidget(button);
                buttons_[id] = button;
            }
            // Every action with a key gets a window-wide shortcut, whether it has a button or not.
            // One with a button fires only while the button is enabled, so enable() governs both;
            // one without a button always fires.
            QKeySequence key = sequenceOf(action.key);
            if (!key.isEmpty()) {
                auto* shortcut = new QShortcut(key, this);
                shortcut->setContext(Qt::WindowShortcut);
                connect(shortcut, &QShortcut::activated, this, [this, id] {
                    if (!buttons_.contains(id) || buttons_[id]->isEnabled())
                        events_.command(id);
                });
            }
        }
        buttons->addStretch(1);
        row->addLayout(buttons);
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        status_->setTextFormat(Qt::PlainText);
        layout->addWidget(status_);

        // This runs from inside setData while the editor commits, hence the deferral. The
        // persistent index turns invalid if the row goes meanwhile, and then only the message is
        // shown.
        model_.refused = [this](const QModelIndex& index, const QString& text,
                                const QString& reason) {
            // Told once the editor has closed, then opened again on the text.
            QPersistentModelIndex cell(index);
            QTimer::singleShot(0, this, [this, cell, text, reason] {
                status_->setText(reason);
                QMessageBox box(QMessageBox::Warning, windowTitle(), reason, QMessageBox::Ok, this);
                box.setTextFormat(Qt::PlainText);
                box.exec();
                activateWindow();
                if (!cell.isValid())
                    return;
                delegate_.pendingIndex = cell;
                delegate_.pendingText = text;
                view_->setCurrentIndex(cell);
                view_->edit(cell);
                // Cleared right away so that later editors on the same cell show the model's text.
                delegate_.pendingIndex = QPersistentModelIndex();
            });
        };

        // Every column in view where the screen allows.
        QRect screen = parent ? parent->screen()->availableGeometry()
                              : QGuiApplication::primaryScreen()->availableGeometry();
        // Wide enough for every column plus room for the buttons, at least 640 and at most nine
        // tenths of the screen; 28 rows high, at most eight tenths. With 22-pixel rows the height
        // is 616.
        const int wanted = view_->horizontalHeader()->length() + 12 * letter + 160;
        resize(std::min(std::max(wanted, 640), screen.width() * 9 / 10),
               std::min(28 * (metrics.height() + 6), screen.height() * 8 / 10));
    }

    // Sets closing_ first, so reject() no longer asks the events from then on.
    void closeNow()
    {
        closing_ = true;
        done(0);
    }

    // Escape and the window's close button both land here; the dialog stays open when the events'
    // closing() returns false.
    void reject() override
    {
        if (closing_ || events_.closing())
            closeNow();
    }

    // Ignored, so the window closes only when reject() allows it.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        reject();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Return belongs to the table (the editor's commit), never to a button.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            return;
        QDialog::keyPressEvent(event);
    }

    QTableView* view_ = nullptr;
    QLabel* status_ = nullptr;
    std::map<int, QPushButton*> buttons_;
    TableEvents& events_;
    ItemModel model_;
    CellDelegate delegate_;
    bool closing_ = false;
};

QtTableWindow::QtTableWindow() = default;

QtTableWindow::~QtTableWindow() = default;

// Blocks until the dialog closes. The owner is taken to be a QtDialogWindow, and its running
// window becomes the parent. The first row is selected and focused before windowOpened, so the
// events see a current row. Afterwards the dialog is destroyed and every other call falls back to
// its no-dialog result.
void QtTableWindow::runModal(DialogWindow* owner, TableModel& model, TableEvents& events,
                             std::span<const TableAction> actions)
{
    QWidget* parent = owner ? static_cast<QtDialogWindow*>(owner)->widget() : nullptr;
    dialog_ = std::make_unique<QtTableDialog>(parent, model, events, actions);
    dialog_->view_->setFocus();
    if (model.rowCount() > 0)
        select({0}, 0);
    events.windowOpened();
    dialog_->exec();
    dialog_.reset();
}

// Closes without asking TableEvents::closing.
void QtTableWindow::close()
{
    if (dialog_)
        dialog_->closeNow();
}

void QtTableWindow::setCaption(std::u16string_view caption)
{
    if (dialog_)
        dialog_->setWindowTitle(toQString(caption));
}

void QtTableWindow::setStatus(std::u16string_view text)
{
    if (dialog_)
        dialog_->status_->setText(toQString(text));
}

// Only actions shown as buttons can be enabled; other ids are ignored. A disabled button's key
// shortcut is ignored as well.
void QtTableWindow::enable(int actionId, bool enabled)
{
    if (!dialog_)
        return;
    auto found = dialog_->buttons_.find(actionId);
    if (found != dialog_->buttons_.end())
        found->second->setEnabled(enabled);
}

// Read by flags() and dropMimeData each time they run.
void QtTableWindow::setReadOnly(bool readOnly)
{
    if (dialog_)
        dialog_->model_.readOnly = readOnly;
}

void QtTableWindow::reload()
{
    if (dialog_)
        dialog_->model_.reload();
}

// Rows with every cell selected, in ascending order. With none, the current row alone, or nothing
// when there is no current row either.
std::vector<int> QtTableWindow::selectedRows() const
{
    std::vector<int> rows;
    if (!dialog_)
        return rows;
    for (const QModelIndex& index : dialog_->view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && currentRow() >= 0)
        rows.push_back(currentRow());
    return rows;
}

// Also -1 when the view has no current index.
int QtTableWindow::currentRow() const
{
    return dialog_ ? dialog_->view_->currentIndex().row() : -1;
}

int QtTableWindow::currentColumn() const
{
    return dialog_ ? dialog_->view_->currentIndex().column() : -1;
}

// Rows that follow one another become one range across all columns: {2, 3, 4, 7} gives rows 2 to 4
// and row 7. Rows are merged only when given in ascending order, though any order still selects
// them. An empty list leaves the selection as it is. The current cell is in the first row at
// `column`, or 0 when it is negative; it is set without touching the selection, which then
// replaces the old one and is scrolled into view.
void QtTableWindow::select(const std::vector<int>& rows, int column)
{
    if (!dialog_)
        return;
    QTableView* view = dialog_->view_;
    QAbstractItemModel* model = view->model();
    QItemSelection selection;
    const int last = model->columnCount() - 1;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(model->index(rows[i], 0), model->index(rows[j], last));
        i = j + 1;
    }
    if (rows.empty())
        return;
    const QModelIndex current = model->index(rows.front(), std::max(column, 0));
    view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(current);
}

std::u16string QtTableWindow::clipboardText() const
{
    return QGuiApplication::clipboard()->text().toStdU16String();
}

void QtTableWindow::setClipboardText(std::u16string_view text)
{
    QGuiApplication::clipboard()->setText(toQString(text));
}

// A warning with the dialog's title; without the dialog it has no parent and an empty title. The
// dialog is activated again afterwards so the keyboard returns to it.
void QtTableWindow::tell(std::u16string_view text)
{
    QWidget* parent = dialog_.get();
    QMessageBox box(QMessageBox::Warning, parent ? parent->windowTitle() : QString(),
                    toQString(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (parent)
        parent->activateWindow();
}

// The first button accepts and is the default, the last rejects and answers Escape, and those
// between are destructive. Returns the clicked button's index, or the last one's when no button
// matches. With three buttons that fallback is 2; with none the result is -1.
int QtTableWindow::ask(std::u16string_view text, std::span<const std::u16string_view> buttons)
{
    QWidget* parent = dialog_.get();
    QMessageBox box(QMessageBox::Question, parent ? parent->windowTitle() : QString(),
                    toQString(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> made;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QMessageBox::ButtonRole role = i == 0                      ? QMessageBox::AcceptRole
                                       : i + 1 == buttons.size()   ? QMessageBox::RejectRole
                                                                   : QMessageBox::DestructiveRole;
        made.push_back(box.addButton(toQString(buttons[i]), role));
    }
    if (!made.empty()) {
        box.setDefaultButton(made.front());
        box.setEscapeButton(made.back());
    }
    box.exec();
    if (parent)
        parent->activateWindow();
    auto found = std::find(made.begin(), made.end(), box.clickedButton());
    return found == made.end() ? static_cast<int>(made.size()) - 1
                               : static_cast<int>(found - made.begin());
}

// Returns nullopt when the user cancels; an accepted empty text gives an empty string.
std::optional<std::u16string> QtTableWindow::askText(std::u16string_view prompt,
                                                     std::u16string_view initial)
{
    QWidget* parent = dialog_.get();
    bool ok = false;
    QString text = QInputDialog::getText(parent, parent ? parent->windowTitle() : QString(),
                                         toQString(prompt), QLineEdit::Normal, toQString(initial),
                                         &ok);
    if (parent)
        parent->activateWindow();
    if (!ok)
        return std::nullopt;
    return text.toStdU16String();
}

// The details sit behind the box's details button, as plain text.
void QtTableWindow::tellWithDetails(std::u16string_view text, std::u16string_view details)
{
    QWidget* parent = dialog_.get();
    QMessageBox box(QMessageBox::Information, parent ? parent->windowTitle() : QString(),
                    toQString(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(toQString(details));
    box.exec();
    if (parent)
        parent->activateWindow();
}

// The filter lists the given patterns under `kinds`, then all files: kinds "Text" with "*.txt" and
// "*.csv" gives "Text (*.txt *.csv);;All files (*)". An empty path means the user cancelled, and
// gives nullopt.
std::optional<std::u16string> QtTableWindow::chooseFile(std::u16string_view title,
                                                        std::u16string_view kinds,
                                                        std::span<const std::u16string> patterns)
{
    QWidget* parent = dialog_.get();
    QStringList shown;
    for (const std::u16string& pattern : patterns)
        shown << toQString(pattern);
    const QString filter = toQString(kinds) + QStringLiteral(" (") + shown.join(QLatin1Char(' ')) +
                           QStringLiteral(");;All files (*)");
    const QString path = QFileDialog::getOpenFileName(parent, toQString(title), QString(), filter);
    if (parent)
        parent->activateWindow();
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdU16String();
}

}  // namespace qz::ui
