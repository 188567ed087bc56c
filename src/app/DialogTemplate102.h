// Dialog template 102: the converter's dialog, the one table from which
// every backend builds it.
#pragma once

#include "ui/DialogTemplate.h"

namespace qz {

inline constexpr int converterDialogId = 102;
inline constexpr int converterIconId = 128;

// The "Numbers" radio buttons: "0.0" (point, 0) and "0,0" (comma, 1).
inline constexpr int pointButton = 1007;
inline constexpr int commaButton = 1008;

extern const ui::DialogTemplate converterDialogTemplate;

}  // namespace qz
