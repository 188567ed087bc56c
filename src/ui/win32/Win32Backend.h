// The Win32 backend of the dialog framework: the system's own dialog manager
// builds each dialog from an in-memory dialog template made from the
// framework's DialogTemplate, and runs it with DialogBoxIndirectParamW.
#pragma once

#include <cstdint>
#include <map>

#include "ui/Backend.h"

namespace qz::ui {

class Win32Backend;

class Win32DialogWindow final : public DialogWindow {
public:
    explicit Win32DialogWindow(Win32Backend& backend);
    ~Win32DialogWindow() override;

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
    // The dialog manager knows no accelerators: a message filter hook sees
    // the keys of the modal loop while runModal runs (Win32Shortcuts).
    void addShortcut(char16_t letter, int id) override;

    // The dialog's window (an HWND) while runModal runs; 0 otherwise.
    std::intptr_t handle() const { return handle_; }

    // The command of Ctrl + `letter`, or 0 when it has none.
    int shortcutCommand(char16_t letter) const;

private:
    friend struct Win32DialogProcedure;

    std::map<char16_t, int> shortcuts_;

    Win32Backend& backend_;
    DialogEvents* events_ = nullptr;
    std::intptr_t handle_ = 0;
};

class Win32Backend final : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;

    std::unique_ptr<DialogWindow> createDialogWindow() override;
    // An owner-data list view (ui/win32/Win32TableWindow.h).
    std::unique_ptr<TableWindow> createTableWindow() override;
    // The icon resource at the system's large icon size (LoadIconW). Its
    // small image is kept alongside for WM_SETICON with ICON_SMALL.
    IconHandle loadIcon(int resourceId) override;
    void messageBox(DialogWindow* owner, std::u16string_view caption, std::u16string_view text,
                    MessageKind kind) override;
    int runMessageLoop() override;
    // IFileOpenDialog with FOS_PICKFOLDERS.
    std::u16string chooseFolder(DialogWindow* owner, std::u16string_view title,
                                std::u16string_view start) override;
    // The string value NAME of HKEY_CURRENT_USER\Software\APPLICATION.
    std::u16string setting(std::u16string_view application, std::u16string_view name) override;
    bool remember(std::u16string_view application, std::u16string_view name,
                  std::u16string_view value) override;

    // The image of a loaded icon for `size`: the small image of its resource
    // for IconSize::small when there is one, otherwise `icon` itself.
    IconHandle iconFor(IconHandle icon, IconSize size) const;

private:
    std::map<IconHandle, IconHandle> smallIcons_;
};

// The MessageBoxW style of a message box of `kind`: MB_OK, the kind's icon
// (MB_ICONEXCLAMATION, MB_ICONSTOP) and MB_SETFOREGROUND.
std::uint32_t messageBoxStyle(MessageKind kind);

}  // namespace qz::ui
