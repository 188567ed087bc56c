// The Win32 backend of the dialog framework: the system's own dialog manager
// builds each dialog from an in-memory dialog template made from the
// framework's DialogTemplate, and runs it with DialogBoxIndirectParamW.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "ui/Backend.h"

namespace qz::ui {

class Win32Backend;

// The names that a screen reader says for controls instead of their texts:
// annotations of Active Accessibility (IAccPropServices), taken back by
// clear() or when it goes.
class AccessibleNames {
public:
    AccessibleNames() = default;
    ~AccessibleNames() { clear(); }
    AccessibleNames(const AccessibleNames&) = delete;
    AccessibleNames& operator=(const AccessibleNames&) = delete;

    // `control` is an HWND.
    void name(std::intptr_t control, std::u16string_view text);
    void clear();

private:
    std::vector<std::intptr_t> annotated_;
    bool comStarted_ = false;
};

// The shell's chooser (IFileOpenDialog), owned by the window `owner` (an
// HWND, or 0): of a folder, opened on `start` when that is one, or of a
// file to open, showing first those that `patterns` ("*.gpx") match, called
// `kinds`, and all files on request. Nothing when cancelled.
std::optional<std::u16string> chooseFolderOrFile(std::intptr_t owner, std::u16string_view title,
                                                 std::u16string_view start, bool folder,
                                                 std::u16string_view kinds = {},
                                                 std::span<const std::u16string> patterns = {});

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
    // The dialog manager would move the focus to the control after the
    // label in the template: the message filter hook moves it here instead.
    void setLabelFor(int labelId, int controlId) override;
    // An annotation of Active Accessibility (IAccPropServices), removed
    // when the window goes.
    void setAccessibleName(int id, std::u16string_view name) override;
    // A tooltip control of the window's own.
    void setToolTip(int id, std::u16string_view text) override;
    // As DrawTextW wraps it for a left-aligned label (DT_WORDBREAK).
    bool textFits(int id, std::u16string_view text) const override;

    // The dialog's window (an HWND) while runModal runs; 0 otherwise.
    std::intptr_t handle() const { return handle_; }

    // The command of Ctrl + `letter`, or 0 when it has none.
    int shortcutCommand(char16_t letter) const;
    // The control that the label with the mnemonic `letter` (A-Z) names, or 0.
    int labelledControl(char16_t letter) const;

private:
    friend struct Win32DialogProcedure;
    friend struct Win32DpiChange;

    void clearAccessibleNames();

    std::map<char16_t, int> shortcuts_;
    std::map<char16_t, int> labelled_;
    AccessibleNames accessibleNames_;
    std::intptr_t toolTip_ = 0;
    int dpi_ = 96;               // the DPI the window is laid out for
    void* ownFont_ = nullptr;    // a font made for another DPI (an HFONT)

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

// The letter after the first single "&" of a control text, A-Z in upper
// case ("&AddressBook": 'A', "E&xit": 'X'); 0 when there is none.
char16_t mnemonicOf(std::u16string_view text);

// The MessageBoxW style of a message box of `kind`: MB_OK, the kind's icon
// (MB_ICONEXCLAMATION, MB_ICONSTOP) and MB_SETFOREGROUND.
std::uint32_t messageBoxStyle(MessageKind kind);

}  // namespace qz::ui
