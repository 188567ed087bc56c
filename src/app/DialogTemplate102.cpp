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

}  // namespace qz
