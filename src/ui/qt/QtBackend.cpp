/*
 * Builds the dialog framework's windows with Qt widgets. QtDialog turns a DialogTemplate into
 * widgets, placed in pixels through the font's dialog base units. It sends clicks, Return, Escape,
 * shortcuts and the close box to DialogEvents::command and leaves closing to end(). QtDialogWindow
 * owns at most one QtDialog, from runModal until that call returns; its other methods act on it by
 * control id and do nothing while none exists. QtBackend creates the QApplication when none
 * exists, caches icons by resource id, and offers message boxes, a folder chooser and QSettings
 * storage.
 */
#include "ui/qt/QtBackend.h"
#include "ui/qt/QtTableWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QWindow>
#include <vector>

namespace qz::ui {

namespace {

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The dialog base units of a font, as the Windows dialog manager works them
// out: the average width of the 52 letters, rounded, and the line height.
DialogBaseUnits baseUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 and then adding 1 and halving is letters / 52 rounded half up. For example,
    // 390 pixels gives 15, then 8, where 390 / 52 is 7.5.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect toQRect(const Rect& rect)
{
    // QRect takes a width and a height. Rect's right and bottom are exclusive, so right - left is
    // the width.
    return QRect(rect.left, rect.top, rect.width(), rect.height());
}

}  // namespace

// The Qt window of one dialog: the controls of its template, keyed by id,
// and the keyboard of a Windows dialog (Return, Escape, arrows in a group).
class QtDialog final : public QDialog {
public:
    // The template is kept by reference, so it must outlive the dialog. Every control is created
    // here, in template order, as a child of the dialog.
    QtDialog(const DialogTemplate& dialogTemplate, DialogEvents& events, QWidget* parent)
        : QDialog(parent), template_(dialogTemplate), events_(events)
    {
        // The window gets a title bar, a system menu and a close box, plus a minimize box when the
        // template's style has it. There is no maximize box.
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (dialogTemplate.style & styleMinimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        setWindowFlags(flags);
        setWindowTitle(toQString(dialogTemplate.caption));
        // The desktop's dialog font is the application's (the desktop's own
        // choice of font and size); any other the template's font.
        QFont font = QApplication::font();
        // styleShellFont is two bits, and it counts only when both are set.
        if ((dialogTemplate.style & styleShellFont) != styleShellFont) {
            font = QFont(toQString(dialogTemplate.fontName));
            font.setPointSize(dialogTemplate.pointSize);
        }
        setFont(font);
        DialogBaseUnits base = baseUnits(font);
        // The template's size is that of the client area, so it is mapped from the origin. The
        // fixed size keeps the user from resizing a window whose controls have fixed positions.
        Rect client = mapDialogRect(0, 0, dialogTemplate.width, dialogTemplate.height, base);
        setFixedSize(client.width(), client.height());

        // Radio buttons share one exclusive QButtonGroup until a control of any kind with
        // groupStart appears. The next radio button after it then starts a new group.
        QButtonGroup* radioGroup = nullptr;
        QWidget* previousTabStop = nullptr;
        for (const ControlTemplate& control : dialogTemplate.controls) {
            if (control.groupStart)
                radioGroup = nullptr;
            QWidget* widget = makeControl(control, radioGroup);
            widget->setGeometry(toQRect(
                mapDialogRect(control.x, control.y, control.width, control.height, base)));
            widget->setProperty("controlId", control.id);
            widget->setProperty("groupStart", control.groupStart);
            widget->setProperty("tabStop", control.tabStop);
            // Only addressed controls get their id as object name.
            if (control.id != idStatic)
                widget->setObjectName(QString::number(control.id));
            // controls_ keeps template order, so the index that controlIndex gives for an id is
            // also the widget's index here.
            controls_.push_back(widget);
            // The tab order is the template order of the tab stops, and the first one is kept for
            // focusFirstTabStop.
            if (control.tabStop) {
                if (!initialFocus_)
                    initialFocus_ = widget;
                if (previousTabStop)
                    QWidget::setTabOrder(previousTabStop, widget);
                previousTabStop = widget;
            }
        }
    }

    const DialogTemplate& dialogTemplate() const { return template_; }

    QWidget* control(int id) const
    {
        int index = controlIndex(template_, id);
        return index < 0 ? nullptr : controls_[static_cast<std::size_t>(index)];
    }

    // Whether the dialog manager should give the focus to the first tab stop.
    bool focusFirstTabStop = false;

    // The result of end() when it was called before the modal loop ran.
    bool ended = false;
    int endResult = 0;

    // Qt calls reject for Escape and the close box. Here it only sends the cancel command, and the
    // dialog ends only when the owner calls end().
    void reject() override { events_.command(idCancel, notifyClicked); }

    void setLabelFor(int labelId, int controlId)
    {
        // The buddy makes the label's "&" letter move the focus to the control. Nothing happens
        // when either id is unknown or the first control is not a label.
        auto* label = qobject_cast<QLabel*>(control(labelId));
        if (label && control(controlId))
            label->setBuddy(control(controlId));
    }

    void addShortcut(char16_t letter, int id)
    {
        // Only 'A' to 'Z' are accepted. Qt's key codes for these letters are consecutive, so Key_A
        // plus the offset is the letter's key. The shortcut is a child of the dialog and goes with
        // it.
        if (letter < u'A' || letter > u'Z')
            return;
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + (letter - u'A'))), this);
        connect(shortcut, &QShortcut::activated, this,
                [this, id] { events_.command(id, notifyClicked); });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Runs after the base class has shown the window. When initDialog returned false, the
        // focus is left where Qt puts it.
        if (focusFirstTabStop && initialFocus_)
            initialFocus_->setFocus(Qt::OtherFocusReason);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The close box: the cancel command, which ends the dialog itself.
        event->ignore();
        events_.command(idCancel, notifyClicked);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Buttons are neither default nor auto-default, so Qt presses none on Return. A
            // focused push button is clicked and sends its own id; any other focus gives the OK
            // command.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
                button->click();
            else
                events_.command(idOk, notifyClicked);
            return;
        case Qt::Key_Escape:
            events_.command(idCancel, notifyClicked);
            return;
        default:
            QDialog::keyPressEvent(event);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only plain or keypad keys are handled here; with Ctrl, Alt or Shift the widget
            // handles them. The filter is installed on push and radio buttons only.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                switch (key->key()) {
                case Qt::Key_Up:
                case Qt::Key_Left:
                    // A watched object that is not one of the controls gives false, and the key
                    // goes on to it.
                    return moveInGroup(watched, -1);
                case Qt::Key_Down:
                case Qt::Key_Right:
                    return moveInGroup(watched, +1);
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    // The dialog decides, not the button.
                    keyPressEvent(key);
                    return true;
                default:
                    break;
                }
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    QWidget* makeControl(const ControlTemplate& control, QButtonGroup*& radioGroup)
    {
        QString text = toQString(control.text);
        int id = control.id;
        switch (control.kind) {
        case ControlKind::pushButton: {
            auto* button = new QPushButton(text, this);
            button->setAutoDefault(false);
            button->setDefault(false);
            // A button without a tab stop still takes the focus on a click, but Tab skips it.
            button->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            // The filter gives these buttons the dialog's arrow and Return keys.
            button->installEventFilter(this);
            connect(button, &QPushButton::clicked, this,
                    [this, id] { events_.command(id, notifyClicked); });
            return button;
        }
        case ControlKind::autoRadioButton: {
            auto* button = new QRadioButton(text, this);
            // radioGroup belongs to the caller, so the first radio button after a group start
            // creates the group and later ones join it.
            if (!radioGroup) {
                radioGroup = new QButtonGroup(this);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(button);
            button->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            button->installEventFilter(this);
            connect(button, &QRadioButton::clicked, this,
                    [this, id] { events_.command(id, notifyClicked); });
            return button;
        }
        case ControlKind::staticLeft: {
            auto* label = new QLabel(text, this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            // Labels and group boxes let clicks through to the widgets beneath them, whichever of
            // them was created later.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            return label;
        }
        case ControlKind::groupBox: {
            auto* box = new QGroupBox(text, this);
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setFocusPolicy(Qt::NoFocus);
            return box;
        }
        }
        // A kind outside the enumeration still gets a widget, so controls_ stays aligned with the
        // template.
        return new QWidget(this);
    }

    // The arrow keys of a Windows dialog: the focus moves to the previous or
    // next button of the focused control's group, wrapping around; an
    // automatic radio button that gets the focus this way is selected.
    bool moveInGroup(QObject* watched, int step)
    {
        const auto& controls = template_.controls;
        int count = static_cast<int>(controls.size());
        int at = -1;
        for (int i = 0; i < count; ++i)
            if (controls_[static_cast<std::size_t>(i)] == watched)
                at = i;
        if (at < 0)
            return false;
        // The group runs back to the nearest control with groupStart, or to the first control.
        // Example: with groupStart at 3 and 6 and focus on 5, Down tries i = 6, which passes last
        // = 5 and wraps to 3.
        int first = at;
        while (first > 0 && !controls[static_cast<std::size_t>(first)].groupStart)
            --first;
        int last = at;
        while (last + 1 < count && !controls[static_cast<std::size_t>(last + 1)].groupStart)
            ++last;
        for (int i = at + step;; i += step) {
            if (i < first)
                i = last;
            else if (i > last)
                i = first;
            // Back at the starting control with no other button found, the key is still taken and
            // the focus stays.
            if (i == at)
                return true;
            const ControlTemplate& control = controls[static_cast<std::size_t>(i)];
            // Labels and group boxes inside the group are skipped.
            if (control.kind != ControlKind::pushButton &&
                control.kind != ControlKind::autoRadioButton)
                continue;
            QWidget* target = controls_[static_cast<std::size_t>(i)];
            target->setFocus(Qt::TabFocusReason);
            if (control.kind == ControlKind::autoRadioButton) {
                auto* radio = static_cast<QRadioButton*>(target);
                // click() is used rather than setChecked, so the clicked signal sends the command
                // as a mouse click would. A button that is already selected sends nothing.
                if (!radio->isChecked())
                    radio->click();
            }
            return true;
        }
    }

    const DialogTemplate& template_;
    DialogEvents& events_;
    std::vector<QWidget*> controls_;
    QWidget* initialFocus_ = nullptr;
};

QtDialogWindow::QtDialogWindow() = default;

QtDialogWindow::~QtDialogWindow() = default;

int QtDialogWindow::runModal(const DialogTemplate& dialogTemplate, DialogEvents& events,
                             DialogWindow* parent)
{
    // Returns -1 without building anything when a dialog is already running on this window or the
    // template cannot be built.
    if (dialog_ || !isBuildable(dialogTemplate))
        return -1;
    // The owner must be a QtDialogWindow. Its dialog becomes the Qt parent, which keeps this
    // dialog above it.
    QWidget* parentWidget = parent ? static_cast<QtDialogWindow*>(parent)->widget() : nullptr;
    dialog_ = std::make_unique<QtDialog>(dialogTemplate, events, parentWidget);
    // initDialog runs on the built but hidden dialog, where the setters already work. An end()
    // called inside it is kept in `ended`, so exec never starts.
    dialog_->focusFirstTabStop = events.initDialog();
    int result = dialog_->ended ? dialog_->endResult : dialog_->exec();
    // The widgets are destroyed with the dialog, so the setters do nothing once runModal has
    // returned.
    dialog_.reset();
    return result;
}

void QtDialogWindow::end(int result)
{
    if (!dialog_)
        return;
    // While the dialog is visible, done() ends exec with the result. Before that, the result is
    // stored until runModal reads it.
    if (dialog_->isVisible()) {
        dialog_->done(result);
    } else {
        dialog_->ended = true;
        dialog_->endResult = result;
    }
}

bool QtDialogWindow::isChecked(int id) const
{
    auto* button = dialog_ ? qobject_cast<QAbstractButton*>(dialog_->control(id)) : nullptr;
    return button && button->isChecked();
}

void QtDialogWindow::setChecked(int id, bool checked)
{
    auto* button = dialog_ ? qobject_cast<QAbstractButton*>(dialog_->control(id)) : nullptr;
    // Unknown ids and widgets that cannot be checked are ignored. setChecked emits no clicked
    // signal, so no command follows.
    if (!button || !button->isCheckable())
        return;
    QButtonGroup* group = button->group();
    // An exclusive group would keep its selected button selected.
    bool exclusive = group && group->exclusive();
    // Checking one button of an exclusive group clears the others by itself. Only clearing needs
    // the group made non-exclusive for a moment, which lets a group be left with none selected.
    if (exclusive && !checked)
        group->setExclusive(false);
    button->setChecked(checked);
    if (exclusive && !checked)
        group->setExclusive(true);
}

// The handle is the address of a QIcon cached by QtBackend::loadIcon. A handle of 0, its failure
// value, is ignored, and so is the size.
void QtDialogWindow::setIcon(IconSize, IconHandle icon)
{
    // Qt keeps one icon per window and picks the size it needs from it.
    if (dialog_ && icon != 0)
        dialog_->setWindowIcon(*reinterpret_cast<const QIcon*>(icon));
}

Rect QtDialogWindow::screenRect() const
{
    // Uses the dialog's screen while it exists, otherwise the primary one, and takes the whole
    // screen geometry.
    QScreen* screen = dialog_ ? dialog_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    QRect area = screen->geometry();
    // QRect's right() is one short of left + width. Rect is exclusive, so it is built from the
    // width.
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

Rect QtDialogWindow::windowRect() const
{
    if (!dialog_)
        return {};
    // The frame is known once the native window exists, as on Windows at
    // the dialog's initialisation.
    dialog_->winId();
    QRect client = dialog_->geometry();
    // geometry() leaves out the frame, so its margins are added on every side. No margins are
    // added when there is no native window handle.
    QMargins frame = dialog_->windowHandle() ? dialog_->windowHandle()->frameMargins() : QMargins();
    return {client.left() - frame.left(), client.top() - frame.top(),
            client.left() + client.width() + frame.right(),
            client.top() + client.height() + frame.bottom()};
}

void QtDialogWindow::move(Point topLeft)
{
    if (dialog_)
        dialog_->move(topLeft.x, topLeft.y);
}

void QtDialogWindow::setCaption(std::u16string_view caption)
{
    if (dialog_)
        dialog_->setWindowTitle(toQString(caption));
}

void QtDialogWindow::setControlText(int id, std::u16string_view text)
{
    QWidget* widget = control(id);
    // Only labels and buttons change. A group box is neither, so it keeps its text.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(toQString(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(toQString(text));
}

void QtDialogWindow::addShortcut(char16_t letter, int id)
{
    if (dialog_)
        dialog_->addShortcut(letter, id);
}

void QtDialogWindow::setLabelFor(int labelId, int controlId)
{
    if (dialog_)
        dialog_->setLabelFor(labelId, controlId);
}

void QtDialogWindow::setAccessibleName(int id, std::u16string_view name)
{
    if (QWidget* widget = control(id))
        widget->setAccessibleName(toQString(name));
}

void QtDialogWindow::setToolTip(int id, std::u16string_view text)
{
    QWidget* widget = control(id);
    if (!widget)
        return;
    widget->setToolTip(toQString(text));
    // A label lets the mouse through, but not while it has a tooltip to show.
    if (qobject_cast<QLabel*>(widget))
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, text.empty());
}

bool QtDialogWindow::textFits(int id, std::u16string_view text) const
{
    auto* label = qobject_cast<QLabel*>(control(id));
    if (!label)
        return true;
    // The text is laid out word-wrapped in the label's content width, with a height of 2^20 pixels
    // so that only the width limits it. The text fits when the result is within both sides. A
    // control that is not a label always counts as fitting.
    const QRect room = label->contentsRect();
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                           toQString(text));
    return needed.width() <= room.width() && needed.height() <= room.height();
}

QDialog* QtDialogWindow::widget() const
{
    return dialog_.get();
}

QWidget* QtDialogWindow::control(int id) const
{
    return dialog_ ? dialog_->control(id) : nullptr;
}

QtBackend::QtBackend(int& argc, char** argv)
{
    // An existing QApplication is used as it is. QApplication keeps argc by reference, so argc and
    // argv must stay valid for as long as the application created here.
    if (!QApplication::instance())
        application_ = std::make_unique<QApplication>(argc, argv);
}

QtBackend::~QtBackend() = default;

std::unique_ptr<DialogWindow> QtBackend::createDialogWindow()
{
    return std::make_unique<QtDialogWindow>();
}

std::unique_ptr<TableWindow> QtBackend::createTableWindow()
{
    return std::make_unique<QtTableWindow>();
}

IconHandle QtBackend::loadIcon(int resourceId)
{
    auto found = icons_.find(resourceId);
    if (found == icons_.end()) {
        QIcon icon;
        // Each image in the icon file is added, so the QIcon holds every size the file has.
        QImageReader reader(QStringLiteral(":/icons/%1.ico").arg(resourceId));
        for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
            icon.addPixmap(QPixmap::fromImage(image));
            if (!reader.jumpToNextImage())
                break;
        }
        // A missing or unreadable icon gives 0 and is not cached, so a later call tries again.
        if (icon.isNull())
            return 0;
        found = icons_.emplace(resourceId, icon).first;
    }
    // The handle is the cached QIcon's address, which setIcon reads back.
    return reinterpret_cast<IconHandle>(&found->second);
}

void QtBackend::messageBox(DialogWindow* owner, std::u16string_view caption,
                           std::u16string_view text, MessageKind kind)
{
    // An error shows the critical icon and any other kind the warning one. The text is plain, so
    // markup shows as typed.
    QMessageBox::Icon icon = kind == MessageKind::error ? QMessageBox::Critical : QMessageBox::Warning;
    QWidget* parent = owner ? static_cast<QtDialogWindow*>(owner)->widget() : nullptr;
    QMessageBox box(icon, toQString(caption), toQString(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // With an owner, the box is modal to that window only.
    if (parent)
        box.setWindowModality(Qt::WindowModal);
    box.exec();
}

int QtBackend::runMessageLoop()
{
    return QApplication::exec();
}

std::u16string QtBackend::chooseFolder(DialogWindow* owner, std::u16string_view title,
                                       std::u16string_view start)
{
    QWidget* parent = owner ? static_cast<QtDialogWindow*>(owner)->widget() : nullptr;
    QString folder = QFileDialog::getExistingDirectory(parent, toQString(title), toQString(start),
                                                       QFileDialog::ShowDirsOnly);
    // The result is empty when the user cancels.
    return folder.toStdU16String();
}

std::u16string QtBackend::setting(std::u16string_view application, std::u16string_view name)
{
    // The application name serves as both the organisation and the application name. A name that
    // was never stored gives an empty string.
    QSettings settings(toQString(application), toQString(application));
    return settings.value(toQString(name)).toString().toStdU16String();
}

bool QtBackend::remember(std::u16string_view application, std::u16string_view name,
                         std::u16string_view value)
{
    QSettings settings(toQString(application), toQString(application));
    settings.setValue(toQString(name), toQString(value));
    // sync() writes at once, so the returned status reports whether the value was stored.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::unique_ptr<Backend> createBackend(int& argc, char** argv)
{
    return std::make_unique<QtBackend>(argc, argv);
}

}  // namespace qz::ui
