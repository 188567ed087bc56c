// The relaunch of the navigation application after the dialog has closed.
#pragma once

#include <string_view>

namespace qz {

// The navigation application, started again when the converter runs as it.
inline constexpr std::u16string_view navigationApplicationPath = u"\\ResidentFlash\\Navigation\\stavo.exe";

// True when the executable title, lower-cased, is "rudezezoda": the converter
// was started in place of the navigation application and must start it
// again. Only the letters A-Z are lower-cased; no other character can make
// the title equal to it.
bool shouldRelaunch(std::u16string_view executableTitle);

}  // namespace qz
