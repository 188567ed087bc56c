// The file cause of a Windows system error code (GetLastError). Plain C++,
// so that the table is checked on every platform.
#pragma once

#include <cstdint>

namespace qz::win32 {

// Every code that the table does not list gives causeGeneric.
int causeForWindowsError(std::int32_t code);

}  // namespace qz::win32
