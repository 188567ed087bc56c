#include "app/DialogTemplate102.h"

#include <array>

namespace qz {

namespace {

using ui::ControlKind;

// In template order, which is also the tab order and the order in which the
// "Numbers" group is walked: "0.0", "0,0" and Exit, up to "AddressBook".
constexpr std::array<ui::ControlTemplate, 13> controls = {{
    // id, kind, text, x, y, width, height, group start, tab stop
    {exportAddressBookButton, ControlKind::pushButton, u"-> csv", 77, 7, 38, 24, false, true},
    {importAddressBookButton, ControlKind::pushButton, u"csv ->", 133, 7, 38, 24, false, true},
    {exportLastDestinationsButton, ControlKind::pushButton, u"-> csv", 77, 38, 38, 24, false, true},
    {importLastDestinationsButton, ControlKind::pushButton, u"csv ->", 133, 38, 38, 24, false, true},
    {exportTourBookButton, ControlKind::pushButton, u"-> csv", 77, 69, 38, 24, false, true},
    {importTourBookButton, ControlKind::pushButton, u"csv ->", 133, 69, 38, 24, false, true},
    {pointButton, ControlKind::autoRadioButton, u"0.0", 23, 108, 27, 10, true, false},
    {commaButton, ControlKind::autoRadioButton, u"0,0", 77, 108, 27, 10, false, false},
    {ui::idOk, ControlKind::pushButton, u"Exit", 205, 101, 52, 24, false, true},
    {ui::idStatic, ControlKind::staticLeft, u"AddressBook", 7, 7, 42, 8, true, false},
    {ui::idStatic, ControlKind::staticLeft, u"LastDestinations", 7, 38, 54, 8, true, false},
    {ui::idStatic, ControlKind::staticLeft, u"TourBook", 7, 69, 46, 8, true, false},
    {ui::idStatic, ControlKind::groupBox, u"Numbers", 7, 95, 108, 30, false, false},
}};

}  // namespace

// Popup, visible, caption, system menu, modal frame, own font; the extended
// style holds the caption's OK box.
const ui::DialogTemplate converterDialogTemplate = {
    converterDialogId, u"QZ7100Convert", 0x90C800C0, 0x80040000, 0, 0, 264, 132,
    u"System", 8, controls,
};

namespace {

constexpr ui::ControlTemplate withText(ui::ControlTemplate control, int id,
                                      std::u16string_view text)
{
    control.id = id;
    control.text = text;
    return control;
}

// Where a row's label ends on a PC: 4 dialog units before "-> csv".
constexpr int rowLabelRight = 77 - 4;

// Template 102's controls, then the strip: 7 dialog units below the lowest
// of them, as far from the edges as they are.
constexpr auto desktopControls = [] {
    std::array<ui::ControlTemplate, controls.size() + 5> all{};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        all[i] = controls[i];
        const std::u16string_view text = controls[i].text;
        if (text == u"AddressBook")
            all[i] = withText(all[i], addressBookLabel, u"&AddressBook");
        else if (text == u"LastDestinations")
            all[i] = withText(all[i], lastDestinationsLabel, u"&LastDestinations");
        else if (text == u"TourBook")
            all[i] = withText(all[i], tourBookLabel, u"&TourBook");
        if (all[i].id != controls[i].id && controls[i].kind == ControlKind::staticLeft)
            // The desktop's font may be wider than the one the labels were
            // measured for: a label takes its row up to the first button.
            all[i].width = rowLabelRight - all[i].x;
        else if (controls[i].id == ui::idOk)
            all[i] = withText(all[i], ui::idOk, u"E&xit");
    }
    // id, kind, text, x, y, width, height, group start, tab stop
    all[controls.size()] = {folderButton, ControlKind::pushButton, u"&Folder\u2026", 7, 132, 52, 24,
                            true, true};
    all[controls.size() + 1] = {statusText, ControlKind::staticLeft, u"", 66, 132, 191, 24, true,
                                false};
    // "Edit…" in each row, as far from "csv ->" as that is from "-> csv".
    const int editIds[] = {editAddressBookButton, editLastDestinationsButton, editTourBookButton};
    for (int row = 0; row < 3; ++row)
        all[controls.size() + 2 + static_cast<std::size_t>(row)] = {
            editIds[row], ControlKind::pushButton, u"Edit\u2026", 189, 7 + 31 * row, 38, 24, true,
            true};
    return all;
}();

}  // namespace

// Template 102 as it is, 31 dialog units taller, with the strip, a
// minimise box, and the desktop's dialog font, which scales with the
// display's DPI and is the one of every other dialog on the PC.
const ui::DialogTemplate desktopDialogTemplate = [] {
    ui::DialogTemplate desktop = converterDialogTemplate;
    desktop.height += 31;
    desktop.style |= ui::styleShellFont | ui::styleMinimizeBox;
    desktop.fontName = u"MS Shell Dlg 2";
    desktop.controls = desktopControls;
    return desktop;
}();

}  // namespace qz
