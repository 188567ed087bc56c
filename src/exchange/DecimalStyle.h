// The decimal separator of the coordinates in the text files.
#pragma once

namespace qz {

enum class DecimalStyle {
    point,  // "0.0"
    comma,  // "0,0"
};

}  // namespace qz
