// A dialog template: the one description of a dialog window from which every
// backend builds it. Positions and sizes are in dialog units, as in a
// Windows dialog resource.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qz::ui {

enum class ControlKind {
    pushButton,       // BUTTON, BS_PUSHBUTTON
    autoRadioButton,  // BUTTON, BS_AUTORADIOBUTTON: a click selects it and clears the others of its group
    staticLeft,       // STATIC, SS_LEFT
    groupBox,         // BUTTON, BS_GROUPBOX
};

// Control ids with a fixed meaning.
inline constexpr int idOk = 1;       // the OK command
inline constexpr int idCancel = 2;   // the cancel command
inline constexpr int idStatic = -1;  // a control that is never addressed

// Notification code of a click (BN_CLICKED).
inline constexpr int notifyClicked = 0;

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::u16string_view text;
    int x, y, width, height;  // dialog units
    bool groupStart;          // WS_GROUP
    bool tabStop;             // WS_TABSTOP
};

struct DialogTemplate {
    int resourceId;
    std::u16string_view caption;
    std::uint32_t style;
    std::uint32_t extendedStyle;
    int x, y, width, height;  // dialog units; the size is that of the client area
    std::u16string_view fontName;
    int pointSize;
    std::span<const ControlTemplate> controls;
};

// Windows window-style bits used by templates.
enum WindowStyle : std::uint32_t {
    styleChild = 0x40000000,     // WS_CHILD
    styleVisible = 0x10000000,   // WS_VISIBLE
    styleGroup = 0x00020000,     // WS_GROUP
    styleTabStop = 0x00010000,   // WS_TABSTOP
    stylePushButton = 0x0,       // BS_PUSHBUTTON
    styleGroupBox = 0x7,         // BS_GROUPBOX
    styleAutoRadioButton = 0x9,  // BS_AUTORADIOBUTTON
    styleStaticLeft = 0x0,       // SS_LEFT
    // Of a dialog:
    styleMinimizeBox = 0x00020000,  // WS_MINIMIZEBOX
    styleShellFont = 0x00000048,    // DS_SHELLFONT: the desktop's dialog font ("MS Shell Dlg 2")
};

// The full window style of a control: visible child, its kind's style, and
// the group and tab-stop bits.
std::uint32_t controlStyle(const ControlTemplate& control);

// The window class of a control's kind: u"BUTTON" or u"STATIC".
std::u16string_view controlClass(ControlKind kind);

// True when a window can be built from the template: it has a size and a
// caption-free check of every control (a known kind, no negative size, no
// addressed id used twice).
bool isBuildable(const DialogTemplate& dialogTemplate);

// The position of the control with `id` in template order, or -1.
int controlIndex(const DialogTemplate& dialogTemplate, int id);

}  // namespace qz::ui
