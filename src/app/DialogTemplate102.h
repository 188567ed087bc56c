// Dialog template 102: the converter's dialog, the one table from which
// every backend builds it, and the ids of its controls, which the template
// and the dialog's command table both name from here.
#pragma once

#include "ui/DialogTemplate.h"

namespace qz {

inline constexpr int converterDialogId = 102;
inline constexpr int converterIconId = 128;

// Each data set's row: "-> csv" exports its store file, "csv ->" imports
// its text file.
inline constexpr int exportAddressBookButton = 1000;
inline constexpr int exportLastDestinationsButton = 1001;
inline constexpr int exportTourBookButton = 1002;
inline constexpr int importAddressBookButton = 1003;
inline constexpr int importLastDestinationsButton = 1004;
inline constexpr int importTourBookButton = 1005;

// The "Numbers" radio buttons: "0.0" (point, 0) and "0,0" (comma, 1).
inline constexpr int pointButton = 1007;
inline constexpr int commaButton = 1008;

extern const ui::DialogTemplate converterDialogTemplate;

// On a PC the dialog has a strip below the device's controls: "Folder…",
// which picks the folder the files are in (also Ctrl+O), and a status text
// that says what the last command did. The device's controls keep their
// places and the window its width; the strip comes after them in the tab
// order.
inline constexpr int folderButton = 1009;
inline constexpr int statusText = 1010;
// There the row labels have ids, so that each leads to its row ("&AddressBook":
// Alt+A goes to its "-> csv"), and the buttons have shortcuts too: "&Folder…"
// and "E&xit".
inline constexpr int addressBookLabel = 1011;
inline constexpr int lastDestinationsLabel = 1012;
inline constexpr int tourBookLabel = 1013;
// And beside each row's two buttons "Edit…", which opens the records window
// of its store file (Ctrl+E, Ctrl+L, Ctrl+T).
inline constexpr int editAddressBookButton = 1014;
inline constexpr int editLastDestinationsButton = 1015;
inline constexpr int editTourBookButton = 1016;

extern const ui::DialogTemplate desktopDialogTemplate;

}  // namespace qz
