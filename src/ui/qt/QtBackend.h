// The Qt 6 Widgets backend of the dialog framework.
#pragma once

#include <QIcon>
#include <QList>
#include <map>
#include <memory>

#include "ui/Backend.h"

class QApplication;
class QDialog;
class QWidget;

namespace qz::ui {

class QtDialog;

class QtDialogWindow final : public DialogWindow {
public:
    QtDialogWindow();
    ~QtDialogWindow() override;

    int runModal(const DialogTemplate& dialogTemplate, DialogEvents& events,
                 DialogWindow* parent) override;
    void end(int result) override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool checked) override;
    void setIcon(IconSize size, IconHandle icon) override;
    Rect screenRect() const override;
    Rect windowRect() const override;
    void move(Point topLeft) override;
    void setCaption(std::u16string_view caption) override;
    void setControlText(int id, std::u16string_view text) override;
    void addShortcut(char16_t letter, int id) override;
    // The label's buddy: Qt's own mnemonic.
    void setLabelFor(int labelId, int controlId) override;
    void setAccessibleName(int id, std::u16string_view name) override;
    void setToolTip(int id, std::u16string_view text) override;
    // As QLabel wraps it (at blanks), in its font.
    bool textFits(int id, std::u16string_view text) const override;

    // The window while runModal runs; nullptr otherwise.
    QDialog* widget() const;
    // The control with `id`, or nullptr.
    QWidget* control(int id) const;

private:
    std::unique_ptr<QtDialog> dialog_;
};

class QtBackend final : public Backend {
public:
    // Makes the QApplication unless one exists already (as in tests).
    QtBackend(int& argc, char** argv);
    ~QtBackend() override;

    std::unique_ptr<DialogWindow> createDialogWindow() override;
    std::unique_ptr<TableWindow> createTableWindow() override;
    // Icon N is the Qt resource ":/icons/N.ico", every image in it.
    IconHandle loadIcon(int resourceId) override;
    void messageBox(DialogWindow* owner, std::u16string_view caption, std::u16string_view text,
                    MessageKind kind) override;
    int runMessageLoop() override;
    // Qt's folder dialog (the desktop's own where Qt has one).
    std::u16string chooseFolder(DialogWindow* owner, std::u16string_view title,
                                std::u16string_view start) override;
    // QSettings(APPLICATION, APPLICATION): on Linux the file
    // ~/.config/APPLICATION/APPLICATION.conf (under $XDG_CONFIG_HOME).
    std::u16string setting(std::u16string_view application, std::u16string_view name) override;
    bool remember(std::u16string_view application, std::u16string_view name,
                  std::u16string_view value) override;

private:
    std::unique_ptr<QApplication> application_;
    std::map<int, QIcon> icons_;
};

}  // namespace qz::ui
