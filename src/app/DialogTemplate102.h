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

}  // namespace qz
