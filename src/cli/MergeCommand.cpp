/*
 * Turns the text given to --within into metres: a fixed-point decimal of 0 or more that fills the
 * whole text, or no value.
 */
#include "cli/MergeCommand.h"

#include <charconv>
#include <cmath>

namespace qz::cli {

std::optional<double> metresNamed(std::string_view text)
{
    double metres = 0.0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, metres, std::chars_format::fixed);
    // A text with anything after the number, such as "50m" or "5e1", leaves `stop` short of the
    // end and gives no value; so does "-1".
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(metres) || metres < 0.0)
        return std::nullopt;
    return metres;
}

}  // namespace qz::cli
