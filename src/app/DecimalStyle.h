// The decimal separator of the coordinates in the text files.
#pragma once

#include <cstdint>

namespace qz {

// 0: point ("0.0"); 1: comma ("0,0"). Any value other than 0 counts as comma.
using DecimalStyle = std::int32_t;
inline constexpr DecimalStyle decimalPoint = 0;
inline constexpr DecimalStyle decimalComma = 1;

}  // namespace qz
