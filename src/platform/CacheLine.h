// The size of a processor's cache line, for the objects that the threads of
// a conversion (platform/BatchPipe.h) change for every record, each thread
// its own. Two such objects side by side, on a stack or in one class, must
// not share a line: each write by one thread would take the line from the
// other core, and both would wait at every record. A class that one of them
// changes as it goes is declared alignas(cacheLine), so that its objects
// begin a line and fill whole lines.
#pragma once

#include <cstddef>

namespace qz {

inline constexpr std::size_t cacheLine = 64;  // x86-64 and the ARM cores built for

}  // namespace qz
