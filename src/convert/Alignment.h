// Aligns two sequences as diff(1) aligns the lines of two files: a longest
// common subsequence, found on the elements' hashes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qz {

// For each element of `a`, the index of the element of `b` that it stays as,
// or -1 when it is not kept; the kept indices rise. The common prefix and
// suffix are kept as they are; what lies between is aligned by Myers' O(ND)
// method, exactly as long as that stays cheap. A long stretch that differs
// in many places is first anchored on the elements that occur once on both
// sides (in the order that keeps most of them), and a search that grows too
// expensive splits where it got furthest, as diff(1) does: time stays near
// linear in the length of the sequences, at the price of a common
// subsequence that may then be a little shorter than the longest.
std::vector<std::int32_t> alignSequences(std::span<const std::uint64_t> a,
                                         std::span<const std::uint64_t> b);

}  // namespace qz
