// What a spreadsheet does to a text when it opens a text file with its own
// idea of the columns' types and saves it again: the kinds of change that
// the report of convert/Diff.h counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qz {

// What a spreadsheet does to a text that it takes for a number or a date.
enum class Damage : std::uint8_t {
    lostZeros,       // 01067 -> 1067 (or 1067.0)
    dateOrTime,      // 1/2 -> 01/02/26, 08:30 -> 08:30:00 AM
    numberReformat,  // 1.10 -> 1.1, 1067 -> 1067.0, +4935112345 -> 4935112345
    lostApostrophe,  // 's Beisl -> s Beisl
    gainedQuotes,    // Hauptstraße 12 -> "Hauptstraße 12"
};
inline constexpr std::size_t damageKinds = 5;

// The damage kind that a text's change from `before` to `after` looks
// like, if any, looked for in this order:
//   - gainedQuotes: `after` is `before` between quotes, its own quotes
//     perhaps doubled;
//   - lostApostrophe: `after` is `before` without its leading apostrophe;
//   - lostZeros: `before` is digits with leading zeros, `after` the same
//     digits without them, perhaps with ".0" or ",0" added;
//   - numberReformat: both are decimal numbers (a sign, a point or a comma,
//     an exponent) of the same value, or `after` is `before` rounded into
//     an exponent (4935112345 -> 4.94E+09);
//   - dateOrTime: `before` is digits with / - . or : between them, `after`
//     a date, a time or both as spreadsheets show them (01/02/26,
//     2026-01-02, 02.01.2026, 2-Jan, 08:30:00 AM).
bool looksDamaged(std::u16string_view before, std::u16string_view after, Damage& kind);

}  // namespace qz
